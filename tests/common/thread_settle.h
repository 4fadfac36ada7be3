// Which threads of the test program are starting or ending, and waiting for
// them to be through.
#pragma once

#include <windows.h>

#include <vector>

namespace testutil {

// The threads of this process, other than the caller, that are starting (not
// yet through their thread-attach notifications) or ending (through their
// thread-detach ones), by id.
std::vector<DWORD> ThreadsStartingOrEnding();

// Waits until no other thread of the process is starting or ending; false
// when one still is after |timeout_ms| (0: look once).
bool WaitForThreadsSettled(DWORD timeout_ms);

}  // namespace testutil
