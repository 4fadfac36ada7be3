#include <gtest/gtest.h>

#include <cstdio>

#include "thread_settle.h"

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Under Wine a thread still starting when the process ends can take the
  // whole process down with a segmentation fault. GoogleTest starts a
  // watcher thread the first time a thread uses its per-thread state (a
  // SCOPED_TRACE, a failure), often just before the end.
  if (!testutil::WaitForThreadsSettled(5000))
    std::fprintf(stderr, "test main: a thread was still starting or ending at exit\n");
  return result;
}
