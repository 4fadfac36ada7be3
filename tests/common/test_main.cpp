#include <gtest/gtest.h>

#include <cstdio>

#include "crash_report.h"
#include "thread_settle.h"

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  unit.listeners().Append(testutil::InstallCrashReport());
  const int result = RUN_ALL_TESTS();
  // Under Wine a thread still starting when the process ends can take the
  // whole process down with a segmentation fault. GoogleTest starts a
  // watcher thread the first time a thread uses its per-thread state (a
  // SCOPED_TRACE, a failure), often just before the end.
  if (!testutil::WaitForThreadsSettled(5000))
    std::fprintf(stderr, "test main: a thread was still starting or ending at exit\n");
  // The run's wrapper (cmake/wine-test) passes the program only on this
  // line: a program that crashed or ended early never writes it.
  if (unit.test_to_run_count() == 0) {
    std::printf("test main: ran to its end, but no test ran\n");
  } else if (result == 0 && unit.Passed()) {
    std::printf("test main: ran to its end, all %d tests passed\n", unit.test_to_run_count());
  } else {
    std::printf("test main: ran to its end, %d of %d tests failed\n", unit.failed_test_count(),
                unit.test_to_run_count());
  }
  std::fflush(stdout);
  return result;
}
