// The engine's work waiting for the UI thread: in order, one task for it
// all, and bounded however long the UI thread is away.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/chromium_inbox.h"
#include "src/chromium_page.h"

namespace {

using cef_internal::EngineInbox;
namespace json = cef_internal::json;

// An inbox whose UI queue is a list the test runs by hand.
class Inbox : public testing::Test {
 protected:
  Inbox()
      : inbox_([this](std::function<void()> fn) {
          if (!queue_open_) return false;
          queue_.push_back(std::move(fn));
          return true;
        }) {}

  // An item that records its name when it runs.
  EngineInbox::Item Named(const std::string& name, size_t bytes = 100, const std::string& key = "",
                          bool optional = false) {
    EngineInbox::Item item;
    item.run = [this, name]() { ran_.push_back(name); };
    item.bytes = bytes;
    item.key = key;
    item.optional = optional;
    return item;
  }

  // Runs what the UI queue holds, as the runtime's work does.
  void RunQueue() {
    std::vector<std::function<void()>> queue;
    queue.swap(queue_);
    for (auto& fn : queue) fn();
  }

  bool queue_open_ = true;
  std::vector<std::function<void()>> queue_;
  std::vector<std::string> ran_;
  EngineInbox inbox_;
};

// Events and answers run in the order they came, all from one task.
TEST_F(Inbox, EverythingRunsInOrderFromOneTask) {
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(inbox_.Put(Named(name)));
  EXPECT_EQ(queue_.size(), 1u);
  RunQueue();
  EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(inbox_.waiting(), 0u);
  EXPECT_TRUE(inbox_.Put(Named("d")));
  EXPECT_EQ(queue_.size(), 1u) << "a new task once the last one ran";
  RunQueue();
  EXPECT_EQ(ran_.back(), "d");
}

// An item of a key takes the place of the one waiting, going last; one put
// after the UI thread ran is not lost.
TEST_F(Inbox, AKeysNewestItemAloneWaitsInItsOwnPlace) {
  inbox_.Put(Named("title 1", 100, "title page"));
  inbox_.Put(Named("load"));
  inbox_.Put(Named("title 2", 100, "title page"));
  inbox_.Put(Named("other title", 100, "title other"));
  inbox_.Put(Named("title 3", 100, "title page"));
  EXPECT_EQ(inbox_.waiting(), 300u);
  RunQueue();
  EXPECT_EQ(ran_, (std::vector<std::string>{"load", "other title", "title 3"}));
  inbox_.Put(Named("title 4", 100, "title page"));
  RunQueue();
  EXPECT_EQ(ran_.back(), "title 4");
}

// Optional items are left out while too much waits; nothing else is, and
// once the UI thread has run they are taken again.
TEST_F(Inbox, OptionalItemsAreLeftOutWhileTooMuchWaits) {
  const size_t kBig = EngineInbox::kOptionalBytes / 2;
  EXPECT_TRUE(inbox_.Put(Named("console 1", kBig, "", true)));
  EXPECT_TRUE(inbox_.Put(Named("console 2", kBig, "", true)));
  EXPECT_TRUE(inbox_.Put(Named("load", 100)));
  EXPECT_FALSE(inbox_.Put(Named("console 3", 10, "", true)));
  EXPECT_TRUE(inbox_.Put(Named("answer", 100)));
  RunQueue();
  EXPECT_EQ(ran_, (std::vector<std::string>{"console 1", "console 2", "load", "answer"}));
  EXPECT_TRUE(inbox_.Put(Named("console 4", 10, "", true)));
}

// Past the hold bound the connection's reader waits until the UI thread has
// run what waits; released, it waits no more until renewed.
TEST_F(Inbox, TheReaderWaitsWhileTooMuchWaits) {
  inbox_.Put(Named("small"));
  inbox_.Hold();  // returns at once
  inbox_.Put(Named("big", EngineInbox::kHoldBytes));
  std::atomic<bool> held{true};
  std::thread reader([&]() {
    inbox_.Hold();
    held = false;
  });
  Sleep(200);
  EXPECT_TRUE(held) << "the reader goes on while too much waits";
  RunQueue();
  reader.join();
  EXPECT_EQ(ran_, (std::vector<std::string>{"small", "big"}));

  inbox_.Put(Named("big again", EngineInbox::kHoldBytes + 1));
  std::thread waiting([&]() { inbox_.Hold(); });
  Sleep(100);
  inbox_.Release();  // the UI thread waits for the reader itself
  waiting.join();
  inbox_.Hold();  // returns at once
  inbox_.Renew();
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread renewed([&]() {
    inbox_.Hold();
    done.set_value();
  });
  EXPECT_EQ(returned.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  RunQueue();
  renewed.join();
}

// A task the UI queue lets go unrun (the runtime ended) takes what waits
// along, as the queue's own tasks go; the next item asks for a new task.
TEST_F(Inbox, WhatWaitsGoesWithATaskThatNeverRan) {
  inbox_.Put(Named("a", EngineInbox::kHoldBytes + 1));
  inbox_.Put(Named("b"));
  queue_.clear();
  EXPECT_EQ(inbox_.waiting(), 0u);
  inbox_.Hold();  // nothing to wait for
  EXPECT_TRUE(inbox_.Put(Named("c")));
  ASSERT_EQ(queue_.size(), 1u);
  RunQueue();
  EXPECT_EQ(ran_, std::vector<std::string>{"c"});

  queue_open_ = false;
  EXPECT_FALSE(inbox_.Put(Named("d")));
  EXPECT_EQ(inbox_.waiting(), 0u);
  queue_open_ = true;
  EXPECT_TRUE(inbox_.Put(Named("e")));
  RunQueue();
  EXPECT_EQ(ran_.back(), "e");

  // An inbox gone before its task (the runtime's end): the task, run or
  // let go, touches nothing.
  std::vector<std::function<void()>> tasks;
  {
    EngineInbox gone([&](std::function<void()> fn) {
      tasks.push_back(std::move(fn));
      return true;
    });
    gone.Put(Named("f"));
    gone.Put(Named("g"));
  }
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  tasks.clear();
  EXPECT_EQ(ran_.back(), "e");
}

// A piece of work that can't be held drops itself; the ones after it run.
TEST_F(Inbox, AFailingItemDropsOnlyItself) {
  EngineInbox::Item failing;
  failing.run = []() { throw std::bad_alloc(); };
  inbox_.Put(std::move(failing));
  inbox_.Put(Named("after"));
  RunQueue();
  EXPECT_EQ(ran_, std::vector<std::string>{"after"});
}

// Which of the engine's events may be left out or replaced: only what the
// runtime itself reads of its own pages, and targets' descriptions.
TEST(EngineEvents, OnlyReportsOfConsequenceToNoOneWaitOptionally) {
  const json::Value title = {{"name", std::string(cef_internal::kPageBinding)}, {"payload", "title:clock 12"}};
  const json::Value focus = {{"name", std::string(cef_internal::kPageBinding)}, {"payload", "focus:1,1"}};
  const json::Value other = {{"name", "__other"}, {"payload", "title:x"}};
  const json::Value info = {{"targetInfo", {{"targetId", "T1"}, {"title", "x"}}}};
  const struct {
    const char* method;
    json::Value params;
    const char* session;
    bool page;
    const char* key;
    bool optional;
  } kCases[] = {
      {"Runtime.consoleAPICalled", json::Value::object(), "S", true, "", true},
      {"Runtime.exceptionThrown", json::Value::object(), "S", true, "", true},
      {"Network.dataReceived", json::Value::object(), "S", true, "", true},
      {"Runtime.consoleAPICalled", json::Value::object(), "D", false, "", false},
      {"Runtime.bindingCalled", title, "S", true, "title S", false},
      {"Runtime.bindingCalled", title, "D", false, "", false},
      {"Runtime.bindingCalled", focus, "S", true, "", false},
      {"Runtime.bindingCalled", other, "S", true, "", false},
      {"Target.targetInfoChanged", info, "", false, "target T1", false},
      {"Target.targetInfoChanged", info, "D", false, "", false},
      {"Page.loadEventFired", json::Value::object(), "S", true, "", false},
      {"Fetch.requestPaused", json::Value::object(), "S", true, "", false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::string(k.method) + " " + k.session);
    EngineInbox::Item item = cef_internal::EventItem(k.method, k.params, k.session, k.page);
    EXPECT_EQ(item.key, k.key);
    EXPECT_EQ(item.optional, k.optional);
  }
  const json::Value big = {{"args", {{{"value", std::string(1 << 20, 'x')}}}}};
  EXPECT_GT(cef_internal::EventItem("Runtime.consoleAPICalled", big, "S", true).bytes, 1u << 20)
      << "an item counts what it holds";
}

// Events of any shape the engine may send are sized and sorted without
// fault, and only read.
TEST(EngineEvents, MutatedEventsProperty) {
  std::mt19937 rng(20260117);
  const char* const kMethods[] = {"Runtime.bindingCalled", "Target.targetInfoChanged",
                                  "Runtime.consoleAPICalled", "Page.frameNavigated"};
  const char* const kKeys[] = {"name", "payload", "targetInfo", "targetId", "args", "value"};
  std::function<json::Value(int)> random_value = [&](int depth) -> json::Value {
    switch (rng() % (depth > 4 ? 4 : 7)) {
      case 0:
        return json::Value();
      case 1:
        return static_cast<int>(rng());
      case 2:
        return rng() % 2 ? cef_internal::kPageBinding : "title:";
      case 3:
        return std::string(rng() % 64, static_cast<char>(rng()));
      case 4: {
        json::Value a = json::Value::array();
        for (int i = rng() % 4; i > 0; --i) a.push_back(random_value(depth + 1));
        return a;
      }
      default: {
        json::Value o = json::Value::object();
        for (int i = rng() % 4; i > 0; --i) o[kKeys[rng() % 6]] = random_value(depth + 1);
        return o;
      }
    }
  };
  DWORD start = GetTickCount();
  for (int round = 0; round < 20000 && GetTickCount() - start < 2000; ++round) {
    const json::Value params = random_value(0);
    const json::Value given = params;
    const std::string session = rng() % 3 ? "S" : "";
    EngineInbox::Item item =
        cef_internal::EventItem(kMethods[rng() % 4], params, session, rng() % 2 != 0);
    ASSERT_EQ(params, given) << "the event is only read";
    ASSERT_GT(item.bytes, 0u);
  }
}

}  // namespace
