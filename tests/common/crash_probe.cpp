// A test program whose tests end the wrong ways, for the check that the
// run fails each of them at once (crash_check.sh). Every case is disabled:
// the check runs them one at a time.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <thread>

namespace {

// Each frame hands its own to the next, so no frame can be reused; the
// way out is never taken.
__attribute__((noinline)) int Deeper(volatile char* caller) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(caller[0] + 1);
  if (frame[0] == 0 && caller[1] == 1) return 0;
  return Deeper(frame) + frame[1];
}

void WriteThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

TEST(CrashProbe, DISABLED_Passes) { SUCCEED(); }

TEST(CrashProbe, DISABLED_Fails) { ADD_FAILURE() << "a failing test"; }

TEST(CrashProbe, DISABLED_StackOverflow) { volatile char start[2] = {0, 0};
  EXPECT_NE(Deeper(start), 0); }

TEST(CrashProbe, DISABLED_NullPointer) { WriteThroughNull(); }

TEST(CrashProbe, DISABLED_NullPointerInAThread) {
  std::thread thread(WriteThroughNull);
  thread.join();
}

TEST(CrashProbe, DISABLED_UncaughtExceptionInAThread) {
  std::thread thread([] { throw std::runtime_error("thrown where nobody catches it"); });
  thread.join();
}

// Ends the process with a code that reads as success, as a crash under Wine
// sometimes did.
TEST(CrashProbe, DISABLED_EndsEarlyWithZero) { ExitProcess(0); }
