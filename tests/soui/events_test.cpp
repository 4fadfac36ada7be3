// Event sets, the notify center across threads, and the message loop.
#include "kit_fixture.h"

#include <atomic>
#include <thread>

using namespace SOUI;

namespace {

class EventPing : public TplEventArgs<EventPing> {
  SOUI_EVENT_CLASS(EventPing, 10100002, L"on_ping_finished")
 public:
  explicit EventPing(IObject* sender) : TplEventArgs(sender) { ++Live(); }
  ~EventPing() override { --Live(); }
  static std::atomic<int>& Live() {
    static std::atomic<int> n{0};
    return n;
  }
  int value = 0;
};

// A window-like sender with the configuration window's id.
class Sender : public SHostWnd {
 public:
  int GetID() const override { return 0x4000; }
};

struct Receiver : TAutoEventMapReg<Receiver> {
  std::vector<std::pair<int, DWORD>> got;  // value, thread
  std::vector<int> senders;
  bool _HandleEvent(EventArgs* e) {
    if (e->GetID() != EventPing::EventID) return false;
    got.push_back({static_cast<EventPing*>(e)->value, GetCurrentThreadId()});
    senders.push_back(e->idFrom);
    return true;
  }
};

}  // namespace

TEST(KitEvents, TemplateGivesIdNameAndClassTest) {
  EventPing e(nullptr);
  EXPECT_EQ(e.GetID(), 10100002);
  EXPECT_STREQ(e.GetName(), L"on_ping_finished");
  EXPECT_TRUE(e.IsClass(L"on_ping_finished"));
  EXPECT_TRUE(e.IsClass(L"eventargs"));
  EXPECT_FALSE(e.IsClass(L"on_command"));
  EXPECT_EQ(e.idFrom, 0);
  EventCmd cmd(nullptr);
  EXPECT_EQ(cmd.GetID(), 10000);
  EXPECT_STREQ(EventScroll::GetClassName(), L"on_scroll");
  EXPECT_EQ(static_cast<int>(EventRENotify::EventID), 16000);
  EXPECT_EQ(static_cast<int>(EventCBSelChange::EventID), 19000);
  EXPECT_STREQ(EventCBSelChange::GetClassName(), L"on_combobox_sel_change");
}

TEST(KitEvents, SetFiresRegisteredIdsToSubscribersInOrder) {
  SEventSet set;
  std::vector<int> order;
  EXPECT_EQ(set.SubscribeEvent(EVT_CMD, [](EventArgs*) { return true; }), 0);  // unregistered
  set.AddEvent(EVT_CMD, L"on_command");
  int c1 = 0;
  c1 = set.SubscribeEvent(EVT_CMD, [&](EventArgs*) {
    order.push_back(1);
    set.UnsubscribeEvent(EVT_CMD, c1);  // a subscriber may leave while called
    return false;
  });
  set.SubscribeEvent(EVT_CMD, [&](EventArgs*) {
    order.push_back(2);
    return true;
  });
  EventCmd evt(nullptr);
  set.FireEvent(evt);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(evt.handled, 1u);
  order.clear();
  set.FireEvent(evt);
  EXPECT_EQ(order, (std::vector<int>{2}));
  set.RemoveEvent(EVT_CMD);
  order.clear();
  set.FireEvent(evt);
  EXPECT_TRUE(order.empty());
}

TEST_F(KitTest, AsyncFireFromWorkerArrivesOnUiThreadOnlyWhileRegistered) {
  SNotifyCenter nc;
  nc.AddEvent(EventPing::EventID, EventPing::GetClassName());
  Receiver rx;
  Sender sender;
  const DWORD ui = GetCurrentThreadId();
  std::thread worker([&] {
    EventPing* e = new EventPing(&sender);
    e->value = 7;
    nc.FireEventAsync(e);
    e->Release();
    // A synchronous fire from a worker is posted as well.
    EventPing* s = new EventPing(&sender);
    s->value = 8;
    nc.FireEventSync(s);
    s->Release();
  });
  worker.join();
  EXPECT_TRUE(rx.got.empty());  // nothing ran on the worker
  EXPECT_TRUE(PumpUntil([&] { return rx.got.size() == 2; }));
  ASSERT_EQ(rx.got.size(), 2u);
  EXPECT_EQ(rx.got[0].first, 7);
  EXPECT_EQ(rx.got[0].second, ui);
  EXPECT_EQ(rx.got[1].first, 8);
  EXPECT_EQ(rx.got[1].second, ui);
  EXPECT_EQ(rx.senders[0], 0x4000);
  EXPECT_TRUE(PumpUntil([] { return EventPing::Live() == 0; }));

  // Removed from the set: posted, then dropped and released.
  nc.RemoveEvent(EventPing::EventID);
  std::thread late([&] {
    EventPing* e = new EventPing(&sender);
    e->value = 9;
    nc.FireEventAsync(e);
    e->Release();
  });
  late.join();
  PumpUntil([] { return EventPing::Live() == 0; });
  EXPECT_EQ(EventPing::Live(), 0);
  EXPECT_EQ(rx.got.size(), 2u);
}

TEST_F(KitTest, NotifyCenterPostsMessage2024ToItsHiddenWindow) {
  EXPECT_EQ(UM_NOTIFYEVENT, 2024u);
  SNotifyCenter nc;
  nc.AddEvent(EventPing::EventID, EventPing::GetClassName());
  EventPing* e = new EventPing(nullptr);
  nc.FireEventAsync(e);
  e->Release();
  MSG msg = {};
  ASSERT_TRUE(PeekMessageW(&msg, nc.GetHwnd(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, 2024u);
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(e));
  EXPECT_FALSE(IsWindowVisible(nc.GetHwnd()));
}

TEST_F(KitTest, NotifyCenterReleasesQueuedEventsWhenDeleted) {
  {
    SNotifyCenter nc;
    nc.AddEvent(EventPing::EventID, EventPing::GetClassName());
    EventPing* e = new EventPing(nullptr);
    nc.FireEventAsync(e);
    e->Release();
    EXPECT_EQ(EventPing::Live(), 1);
  }
  EXPECT_EQ(EventPing::Live(), 0);
  EXPECT_EQ(SNotifyCenter::getSingletonPtr(), nullptr);
}

TEST_F(KitTest, EventMapRegistrationEndsWithTheObject) {
  SNotifyCenter nc;
  nc.AddEvent(EventPing::EventID, EventPing::GetClassName());
  auto* rx = new Receiver;
  EventPing e(nullptr);
  nc.FireEventSync(&e);
  EXPECT_EQ(rx->got.size(), 1u);
  delete rx;
  nc.FireEventSync(&e);  // no dangling map
  EXPECT_EQ(e.handled, 1u);
}

namespace {

// Records the idle counter of every idle step; returns `busy` for the
// first steps of each pass.
class RecordingLoop : public SMessageLoop {
 public:
  BOOL OnIdle(int count) override {
    calls.push_back(count);
    SMessageLoop::OnIdle(count);
    if (script) script(count);
    return count < busy ? TRUE : FALSE;
  }
  std::vector<int> calls;
  int busy = 0;
  std::function<void(int)> script;
};

struct Swallow : SOUI::IMessageFilter {
  Swallow(UINT w, std::vector<UINT>* l, int t) : what(w), log(l), tag(t) {}
  UINT what;
  std::vector<UINT>* log;
  int tag;
  BOOL PreTranslateMessage(MSG* msg) override {
    log->push_back(static_cast<UINT>(tag));
    return msg->message == what;
  }
};

}  // namespace

TEST(KitLoop, IdleRunsUntilZeroThenWaitsForTheNextMessage) {
  RecordingLoop loop;
  loop.busy = 2;  // steps 0 and 1 ask for more, step 2 is done
  int pass = 0;
  loop.script = [&](int count) {
    if (count != 2 && !(pass == 1 && count == 2)) return;
    ++pass;
    if (pass == 1) {
      // A mouse move doesn't start an idle pass; the message after it does.
      PostThreadMessageW(GetCurrentThreadId(), WM_MOUSEMOVE, 0, 0);
      PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
    } else {
      PostQuitMessage(3);
    }
  };
  EXPECT_EQ(loop.Run(), 3);
  EXPECT_EQ(loop.calls, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_FALSE(loop.IsRunning());
}

TEST(KitLoop, FiltersAreAskedNewestFirstUntilOneTakesTheMessage) {
  SMessageLoop loop;
  std::vector<UINT> log;
  Swallow older{WM_APP + 5, &log, 1};
  Swallow newer{WM_APP + 6, &log, 2};
  loop.AddMessageFilter(&older);
  loop.AddMessageFilter(&newer);
  MSG m = {};
  m.message = WM_APP + 6;
  EXPECT_TRUE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(log, (std::vector<UINT>{2}));
  log.clear();
  m.message = WM_APP + 5;
  EXPECT_TRUE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(log, (std::vector<UINT>{2, 1}));
  log.clear();
  m.message = WM_APP + 7;
  EXPECT_FALSE(loop.PreTranslateMessage(&m));
  EXPECT_TRUE(loop.RemoveMessageFilter(&newer));
  EXPECT_FALSE(loop.RemoveMessageFilter(&newer));
}
