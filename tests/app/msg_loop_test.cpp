// The program's message loop over a stand-in for the runtime's work function:
// this program defines CefDoMessageLoopWork itself and counts the calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>
#include <vector>

#include "app/msg_loop_cef.h"

namespace {

int g_work_calls = 0;
// Runs inside the n-th call (1-based) when set.
std::vector<std::function<void()>> g_on_work;

}  // namespace

void CefDoMessageLoopWork() {
  ++g_work_calls;
  const size_t n = static_cast<size_t>(g_work_calls);
  if (n <= g_on_work.size() && g_on_work[n - 1]) g_on_work[n - 1]();
}

namespace {

// Counts the kit's idle passes, which follow the work call in one step.
struct CountingIdle : SOUI::IIdleHandler {
  int calls = 0;
  std::vector<int> work_seen;  // work calls made when each pass ran
  BOOL OnIdle() override {
    ++calls;
    work_seen.push_back(g_work_calls);
    return FALSE;
  }
};

// Posts |msg| to |thread| after |ms| from another thread.
std::thread PostLater(DWORD thread, UINT msg, DWORD ms) {
  return std::thread([=] {
    Sleep(ms);
    PostThreadMessageW(thread, msg, 0, 0);
  });
}

class MsgLoopCefTest : public testing::Test {
 protected:
  void SetUp() override {
    g_work_calls = 0;
    g_on_work.clear();
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    g_on_work.clear();
  }
  std::vector<std::thread> threads_;
};

TEST_F(MsgLoopCefTest, OneWorkCallPerEmptyQueueNoneWhileWaiting) {
  const DWORD self = GetCurrentThreadId();
  // First empty queue: a message arrives 150 ms later while the loop waits;
  // second empty queue: the quit message arrives 150 ms later.
  g_on_work = {[&] { threads_.push_back(PostLater(self, WM_APP, 150)); },
               [&] { threads_.push_back(PostLater(self, WM_QUIT, 150)); }};
  SOUI::SMsgLoopCef loop;
  CountingIdle idle;
  loop.AddIdleHandler(&idle);
  EXPECT_EQ(0, loop.Run());
  EXPECT_EQ(2, g_work_calls);
  // Each idle pass ran right after its work call, in the same step.
  EXPECT_EQ((std::vector<int>{1, 2}), idle.work_seen);
}

TEST_F(MsgLoopCefTest, MessagesWaitingTogetherGiveOneIdleStepAfterThem) {
  const DWORD self = GetCurrentThreadId();
  for (int i = 0; i < 5; ++i) PostThreadMessageW(self, WM_APP + i, 0, 0);
  g_on_work = {[&] { threads_.push_back(PostLater(self, WM_QUIT, 100)); }};
  SOUI::SMsgLoopCef loop;
  EXPECT_EQ(0, loop.Run());
  // The five queued messages ran first; then the queue was empty once.
  EXPECT_EQ(1, g_work_calls);
}

TEST_F(MsgLoopCefTest, NoIdleStepAfterAMouseMove) {
  const DWORD self = GetCurrentThreadId();
  g_on_work = {[&] {
    // A mouse move wakes the loop but starts no idle pass of its own.
    threads_.push_back(PostLater(self, WM_MOUSEMOVE, 50));
    threads_.push_back(PostLater(self, WM_QUIT, 250));
  }};
  SOUI::SMsgLoopCef loop;
  EXPECT_EQ(0, loop.Run());
  EXPECT_EQ(1, g_work_calls);
}

TEST_F(MsgLoopCefTest, QuitCodeIsTheLoopsResult) {
  g_on_work = {[] { PostQuitMessage(1); }};
  SOUI::SMsgLoopCef loop;
  EXPECT_EQ(1, loop.Run());
  EXPECT_FALSE(loop.IsRunning());
}

TEST(MsgLoopFactory, MakesCefLoopsAndIgnoresANullOne) {
  SOUI::CAutoRefPtr<SOUI::SMsgLoopFactory> factory;
  factory.Attach(new SOUI::SMsgLoopFactory());
  SOUI::SMessageLoop* loop = factory->CreateMsgLoop();
  ASSERT_NE(nullptr, loop);
  EXPECT_NE(nullptr, dynamic_cast<SOUI::SMsgLoopCef*>(loop));
  factory->DestroyMsgLoop(loop);
  factory->DestroyMsgLoop(nullptr);
}

}  // namespace
