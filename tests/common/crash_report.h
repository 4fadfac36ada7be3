// A test program that crashes ends at once with a line naming the crash and
// the test that was running, instead of waiting for a debugger or ending
// with a code that reads as success.
#pragma once

#include <gtest/gtest.h>

namespace testutil {

// The exit code of a program ended by a crash.
const unsigned kCrashExitCode = 70;

// Installs the handlers for the whole process (every thread): unhandled
// exceptions, stack overflows, uncaught C++ exceptions and abort. Returns a
// listener that keeps the running test's name for the report; the caller
// hands it to GoogleTest's listeners, which own it.
::testing::TestEventListener* InstallCrashReport();

}  // namespace testutil
