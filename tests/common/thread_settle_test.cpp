#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/process_util.h"
#include "base/scoped_handle.h"
#include "test_util.h"
#include "thread_settle.h"

namespace {

using ::testing::Contains;
using ::testing::Not;

// A thread that says when it is inside, then waits to be let go.
struct Sleeper {
  base::ScopedHandle go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  base::ScopedHandle inside{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  base::ScopedHandle thread;
  DWORD id = 0;

  // Created suspended: it can't start until resumed.
  bool Create() {
    thread.reset(CreateThread(nullptr, 0, Main, this, CREATE_SUSPENDED, &id));
    return go && inside && thread;
  }
  static DWORD WINAPI Main(void* param) {
    auto* s = static_cast<Sleeper*>(param);
    SetEvent(s->inside.get());
    WaitForSingleObject(s->go.get(), INFINITE);
    return 0;
  }
};

// Resumes |thread| from a thread of its own a while later.
DWORD WINAPI ResumeLater(void* thread) {
  Sleep(200);
  ResumeThread(thread);
  return 0;
}

void NoteAtExit() {
  testutil::WriteBytes(L"exit.txt",
                       testutil::ThreadsStartingOrEnding().empty() ? "settled" : "unsettled");
}

}  // namespace

// The test main waits on this before the program ends: a thread counts until
// it is under way, and again once it is on its way out.
TEST(ThreadSettle, AThreadCountsWhileStartingAndEnding) {
  Sleeper s;
  ASSERT_TRUE(s.Create());
  EXPECT_THAT(testutil::ThreadsStartingOrEnding(), Contains(s.id));
  EXPECT_FALSE(testutil::WaitForThreadsSettled(0));

  base::ScopedHandle waker(CreateThread(nullptr, 0, ResumeLater, s.thread.get(), 0, nullptr));
  ASSERT_TRUE(waker);
  EXPECT_TRUE(testutil::WaitForThreadsSettled(10000));
  EXPECT_THAT(testutil::ThreadsStartingOrEnding(), Not(Contains(s.id)));
  EXPECT_EQ(WaitForSingleObject(s.inside.get(), 10000), WAIT_OBJECT_0);
  EXPECT_THAT(testutil::ThreadsStartingOrEnding(), Not(Contains(s.id)));

  SetEvent(s.go.get());
  EXPECT_EQ(WaitForSingleObject(s.thread.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(waker.get(), 10000), WAIT_OBJECT_0);
  EXPECT_THAT(testutil::ThreadsStartingOrEnding(), Not(Contains(s.id)));
}

// Run on its own by the next test: a thread starts only once the tests are
// over; the program notes at its exit whether any thread was still starting.
TEST(ThreadSettle, DISABLED_LeavesAThreadStarting) {
  static Sleeper s;  // never let go: the process's end ends it
  static base::ScopedHandle waker;
  ASSERT_TRUE(s.Create());
  waker.reset(CreateThread(nullptr, 0, ResumeLater, s.thread.get(), 0, nullptr));
  ASSERT_TRUE(waker);
  std::atexit(NoteAtExit);
}

TEST(ThreadSettle, TheProgramEndsWithNoThreadStarting) {
  testutil::TempDir dir;
  wchar_t exe[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  const std::wstring command = L"\"" + std::wstring(exe) +
                               L"\" --gtest_filter=ThreadSettle.DISABLED_LeavesAThreadStarting"
                               L" --gtest_also_run_disabled_tests --gtest_brief=1";
  ASSERT_TRUE(base::RunCommandLine(command, dir.path(), true, true));
  EXPECT_EQ(testutil::ReadBytes(dir / L"exit.txt"), "settled");
}
