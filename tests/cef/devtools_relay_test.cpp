// The developer tools' relay with a stand-in engine and a WebSocket client
// of the test's own on the loopback: who gets in, and how commands, answers
// and events travel between the front end and the engine's sessions.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"
#include "failing_allocations.h"
#include "mutate.h"
#include "src/devtools_relay.h"
#include "src/websocket.h"
#include "ws_test_client.h"

namespace {

using cef_internal::DevToolsClient;
using cef_internal::DevToolsRelay;
using cef_internal::RelayCommand;
using testutil::WsClient;
namespace json = cef_internal::json;
namespace ws = cef_internal::websocket;

// The owner's thread: what the relay posts runs when the test runs it.
class Owner {
 public:
  void Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> l(m_);
    queue_.push_back(std::move(fn));
  }
  void RunPosted() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> l(m_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  // Runs what is posted until cond holds; false after timeout_ms.
  bool RunUntil(const std::function<bool()>& cond, DWORD timeout_ms = 10000) {
    const DWORD start = GetTickCount();
    for (;;) {
      RunPosted();
      if (cond()) return true;
      if (GetTickCount() - start > timeout_ms) return false;
      Sleep(5);
    }
  }

 private:
  std::mutex m_;
  std::deque<std::function<void()>> queue_;
};

// Waits, without giving up the thread, for ticks of the performance counter.
void Spin(LONGLONG ticks) {
  LARGE_INTEGER now, until;
  QueryPerformanceCounter(&until);
  until.QuadPart += ticks;
  do {
    QueryPerformanceCounter(&now);
  } while (now.QuadPart < until.QuadPart);
}

// The engine's side: the commands it got, answered when the test says.
struct Engine {
  struct Sent {
    std::string method, session;
    json::Value params;
    DevToolsClient::Reply reply;
  };
  std::vector<Sent> sent;
  std::vector<bool> connections;
};

class Relay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(winsock_.succeeded());
    ASSERT_TRUE(relay_.Start(
        DevToolsRelay::kFrontEndOrigin,
        [this](const std::string& method, json::Value params, const std::string& session,
               DevToolsClient::Reply reply) {
          engine_.sent.push_back({method, session, std::move(params), reply});
        },
        [this](std::function<void()> fn) {
          owner_.Post(std::move(fn));
          while (stop_relay_) Sleep(1);
          Spin(hold_relay_);
        },
        [this](bool connected) { engine_.connections.push_back(connected); }));
    address_ = relay_.Address();
  }
  void TearDown() override { relay_.Stop(); }

  // A front end connected and told its root session.
  void Connect(WsClient& client, const std::string& root) {
    ASSERT_EQ(client.Open(), "HTTP/1.1 101 Switching Protocols");
    ASSERT_TRUE(client.accepted());
    const size_t before = engine_.connections.size();
    ASSERT_TRUE(owner_.RunUntil([&] { return engine_.connections.size() > before; }));
    ASSERT_TRUE(engine_.connections.back());
    relay_.SetRootSession(root);
  }
  // The next command the engine gets.
  bool Sent(size_t count) {
    return owner_.RunUntil([&] { return engine_.sent.size() >= count; });
  }
  // The next frame for the front end, running what the relay posts while
  // waiting for it.
  std::string Receive(WsClient& client) {
    owner_.RunUntil([&] { return client.Readable(10); }, 5000);
    return client.Receive();
  }
  // Answers the engine's command i.
  void Answer(size_t i, const json::Value& result, const std::string& error = std::string()) {
    engine_.sent[i].reply(result, error);
  }

  base::ScopedWinsock winsock_;
  // After each thing it posts, the relay's thread waits while stop_relay_
  // is set, then for hold_relay_ ticks of the performance counter.
  std::atomic<bool> stop_relay_{false};
  std::atomic<LONGLONG> hold_relay_{0};
  Owner owner_;
  Engine engine_;
  DevToolsRelay relay_;
  std::string address_;
};

TEST_F(Relay, OnlyTheFrontEndAtItsPathGetsIn) {
  ASSERT_EQ(address_.compare(0, 10, "127.0.0.1:"), 0);
  const std::string path = address_.substr(address_.find('/'));
  ASSERT_EQ(path.size(), 33u) << "a path of 128 random bits";
  // A second relay has a path of its own, and its clients are nothing to this one.
  std::vector<bool> other_connections;
  DevToolsRelay other;
  ASSERT_TRUE(other.Start(
      DevToolsRelay::kFrontEndOrigin,
      [](const std::string&, json::Value, const std::string&, DevToolsClient::Reply) {},
      [this](std::function<void()> fn) { owner_.Post(std::move(fn)); },
      [&](bool connected) { other_connections.push_back(connected); }));
  const std::string other_path = other.Address().substr(other.Address().find('/'));
  EXPECT_NE(other_path, path);

  const std::string kOrigin = DevToolsRelay::kFrontEndOrigin;
  const std::string kForbidden = "HTTP/1.1 403 Forbidden";
  const struct {
    const char* what;
    std::string path, origin, status;
  } kCases[] = {
      {"another path", "/" + std::string(32, '0'), kOrigin, kForbidden},
      {"the path cut short", path.substr(0, 32), kOrigin, kForbidden},
      {"the path and one character more", path + "0", kOrigin, kForbidden},
      {"the path with a query", path + "?x=1", kOrigin, kForbidden},
      {"the other relay's path", other_path, kOrigin, kForbidden},
      {"another origin", path, "http://evil.example", kForbidden},
      {"no origin", path, "", kForbidden},
      {"the front end's origin as a prefix", path, kOrigin + "X", kForbidden},
      {"a host under the front end's", path, kOrigin + ".evil", kForbidden},
      {"the origin in upper case", path, "DEVTOOLS://DEVTOOLS", kForbidden},
      {"the origin with a trailing slash", path, kOrigin + "/", kForbidden},
      {"no request", path + " HTTP/1.0\r\nX:", kOrigin, "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& k : kCases) {
    WsClient client(address_);
    EXPECT_EQ(client.Open(k.path, k.origin), k.status) << k.what;
  }
  WsClient of_other(other.Address());
  EXPECT_EQ(of_other.Open(path), kForbidden) << "this relay's path at the other relay";

  WsClient front(address_);
  Connect(front, "S");
  // One front end at a time: another connection meanwhile is closed at once
  // rather than kept waiting.
  WsClient second(address_);
  EXPECT_EQ(second.Open(), "");
  EXPECT_TRUE(second.cut_off()) << "the second connection was left waiting";
  EXPECT_EQ(engine_.connections, std::vector<bool>{true});
  other.Stop();
  EXPECT_TRUE(other_connections.empty());
}

// Two opening requests that end in the same step of the relay: exactly one
// front end gets in, the first, and keeps its connection; the other is
// closed. The relay is held while it lets in a third client (which is gone
// by the time it answers), and meanwhile the two requests are finished.
TEST_F(Relay, OfTwoRequestsEndingTogetherTheFirstGetsInAndStays) {
  const std::string kIn = "HTTP/1.1 101 Switching Protocols";
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    WsClient first(address_), second(address_), third(address_);
    const std::string request = WsClient::OpeningRequest(first.path());
    const std::string head = request.substr(0, request.size() - 1),
                      last = request.substr(head.size());
    ASSERT_TRUE(first.Connect());
    first.Send(head);
    ASSERT_TRUE(second.Connect());
    second.Send(head);
    // The relay takes both and reads what came.
    Sleep(100);
    const size_t connections = engine_.connections.size();
    stop_relay_ = true;
    ASSERT_TRUE(third.Connect());
    third.Send(request);
    ASSERT_TRUE(owner_.RunUntil([&] { return engine_.connections.size() > connections; }));
    first.Send(last);
    second.Send(last);
    third.Reset();
    stop_relay_ = false;
    EXPECT_EQ(first.ReadAnswer(), kIn);
    EXPECT_EQ(second.ReadAnswer(), "");
    EXPECT_TRUE(second.cut_off()) << "the second was left waiting";
    // The first still has its connection.
    first.SendFrame(ws::kPing, "still");
    EXPECT_EQ(Receive(first), "10 still");
    first.Close();
    ASSERT_TRUE(owner_.RunUntil([&] { return engine_.connections.size() == connections + 4; }));
    EXPECT_EQ(engine_.connections[connections + 2], true) << "the first got in";
    EXPECT_EQ(engine_.connections.back(), false);
  }
}

// Clients that send their opening requests a byte now and then: however
// many there are and however long they go on, they keep no front end out,
// and each request has one deadline.
TEST_F(Relay, ClientsThatDawdleKeepNoFrontEndOut) {
  const std::string request =
      "GET " + address_.substr(address_.find('/')) + " HTTP/1.1\r\nX-Slow: ";
  // Requests whose header never ends, a byte at a time to each client until
  // told to stop, far more often than any single read would wait for.
  auto dawdle = [&](std::vector<std::unique_ptr<WsClient>>& clients, std::atomic<bool>& done) {
    return std::thread([&]() {
      for (size_t i = 0; !done; ++i) {
        const char c = i < request.size() ? request[i] : 'a';
        for (auto& client : clients) send(client->socket_handle(), &c, 1, 0);
        Sleep(100);
      }
    });
  };
  // Enough of them that taken one after another, each until its deadline,
  // they would hold a front end out longer than it waits.
  const int kDawdlers = 8;
  std::vector<std::unique_ptr<WsClient>> slow;
  for (int i = 0; i < kDawdlers; ++i) {
    slow.emplace_back(new WsClient(address_));
    ASSERT_TRUE(slow.back()->Connect());
  }
  std::atomic<bool> done(false);
  std::thread dawdler = dawdle(slow, done);
  WsClient front(address_);
  Connect(front, "S");
  done = true;
  dawdler.join();
  for (auto& client : slow) EXPECT_TRUE(client->WaitForEnd()) << "closed once a front end is in";
  front.Close();
  ASSERT_TRUE(owner_.RunUntil([&] { return engine_.connections.size() == 2; }));

  // Alone, a dawdler is closed at its deadline while it still sends.
  std::vector<std::unique_ptr<WsClient>> alone;
  alone.emplace_back(new WsClient(address_));
  ASSERT_TRUE(alone[0]->Connect());
  std::atomic<bool> stop(false);
  std::thread on = dawdle(alone, stop);
  EXPECT_TRUE(alone[0]->WaitForEnd()) << "the request had no deadline";
  stop = true;
  on.join();
  EXPECT_EQ(engine_.connections.size(), 2u);
}

TEST_F(Relay, CommandsAnswersAndEventsTravelBetweenTheFrontEndAndItsSessions) {
  WsClient front(address_);
  ASSERT_EQ(front.Open(), "HTTP/1.1 101 Switching Protocols");
  front.SendText(R"({"id":1,"method":"DOM.enable"})");
  ASSERT_TRUE(owner_.RunUntil([&] { return !engine_.connections.empty(); }));
  owner_.RunUntil([] { return false; }, 200);
  EXPECT_TRUE(engine_.sent.empty()) << "commands wait for the inspected target's session";
  relay_.SetRootSession("S");
  ASSERT_TRUE(Sent(1));
  EXPECT_EQ(engine_.sent[0].method, "DOM.enable");
  EXPECT_EQ(engine_.sent[0].session, "S");
  EXPECT_TRUE(engine_.sent[0].params.is_object());

  Answer(0, json::Value{{"root", 7}});
  EXPECT_EQ(Receive(front), R"(1 {"id":1,"result":{"root":7}})");
  front.SendText(R"({"id":2,"method":"Page.reload","params":{"ignoreCache":true}})");
  ASSERT_TRUE(Sent(2));
  EXPECT_EQ(json::Write(engine_.sent[1].params), R"({"ignoreCache":true})");
  Answer(1, json::Value(), "boom");
  EXPECT_EQ(Receive(front), R"(1 {"error":{"code":-32000,"message":"boom"},"id":2})");

  // Events of the root session come without a session; others' are not its.
  EXPECT_TRUE(relay_.Event("DOM.documentUpdated", json::Value::object(), "S"));
  EXPECT_EQ(Receive(front), R"(1 {"method":"DOM.documentUpdated","params":{}})");
  EXPECT_FALSE(relay_.Event("DOM.documentUpdated", json::Value::object(), "P"));
  EXPECT_FALSE(relay_.Event("DOM.documentUpdated", json::Value::object(), ""));

  // A session it attaches (a frame, a worker) is the front end's too.
  front.SendText(R"({"id":3,"method":"Runtime.enable","sessionId":"C"})");
  EXPECT_EQ(Receive(front),
            R"(1 {"error":{"code":-32000,"message":"Session with given id not found."},)"
            R"("id":3,"sessionId":"C"})");
  EXPECT_TRUE(relay_.Event("Target.attachedToTarget", json::Value{{"sessionId", "C"}}, "S"));
  EXPECT_EQ(Receive(front), R"(1 {"method":"Target.attachedToTarget","params":{"sessionId":"C"}})");
  front.SendText(R"({"id":4,"method":"Runtime.enable","sessionId":"C"})");
  ASSERT_TRUE(Sent(3));
  EXPECT_EQ(engine_.sent[2].session, "C");
  Answer(2, json::Value::object());
  EXPECT_EQ(Receive(front), R"(1 {"id":4,"result":{},"sessionId":"C"})");
  EXPECT_TRUE(relay_.Event("Runtime.executionContextCreated", json::Value::object(), "C"));
  EXPECT_EQ(Receive(front),
            R"(1 {"method":"Runtime.executionContextCreated","params":{},"sessionId":"C"})");
  EXPECT_TRUE(relay_.Event("Target.detachedFromTarget", json::Value{{"sessionId", "C"}}, "S"));
  Receive(front);
  EXPECT_FALSE(relay_.Event("Runtime.executionContextCreated", json::Value::object(), "C"));

  // What isn't a command is dropped; the connection goes on.
  for (const char* bad :
       {"not json", R"({"method":"x"})", R"({"id":"5","method":"x"})",
        R"({"id":5,"method":"x","params":[]})", R"({"id":5,"method":""})",
        R"({"id":18446744073709551615,"method":"x"})", R"({"id":2147483648,"method":"x"})"}) {
    front.SendText(bad);
  }
  front.SendText(R"({"id":6,"method":"Page.enable"})");
  ASSERT_TRUE(Sent(4));
  EXPECT_EQ(engine_.sent[3].method, "Page.enable");
  EXPECT_EQ(engine_.sent.size(), 4u);
}

TEST_F(Relay, AFrontEndThatLeavesMayComeBackWithoutTheOldOnesAnswers) {
  WsClient first(address_);
  Connect(first, "S1");
  first.SendText(R"({"id":1,"method":"Debugger.enable"})");
  ASSERT_TRUE(Sent(1));
  first.SendFrame(ws::kClose, std::string("\x03\xE8", 2));
  EXPECT_EQ(Receive(first), std::string("8 \x03\xE8", 4)) << "the close is answered";
  EXPECT_TRUE(first.Ended());
  ASSERT_TRUE(owner_.RunUntil([&] { return engine_.connections.size() == 2; }));
  EXPECT_FALSE(engine_.connections[1]);
  EXPECT_FALSE(relay_.Event("Debugger.paused", json::Value::object(), "S1"))
      << "the old session is no longer the front end's";

  WsClient second(address_);
  Connect(second, "S2");
  Answer(0, json::Value::object());
  second.SendText(R"({"id":1,"method":"Page.enable"})");
  ASSERT_TRUE(Sent(2));
  EXPECT_EQ(engine_.sent[1].session, "S2");
  Answer(1, json::Value{{"second", true}});
  EXPECT_EQ(Receive(second), R"(1 {"id":1,"result":{"second":true}})")
      << "the first front end's late answer went nowhere";
}

TEST_F(Relay, PingsAreAnsweredAndFaultsCloseTheConnection) {
  const struct {
    const char* what;
    int opcode;
    std::string payload;
    std::string close;  // the relay's close frame; empty: none, the connection goes on
  } kCases[] = {
      {"ping", ws::kPing, "are you there", ""},
      {"binary", ws::kBinary, "\x01", std::string("8 \x03\xEB", 4)},
      {"invalid text", ws::kText, "\xFF", std::string("8 \x03\xEF", 4)},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    WsClient front(address_);
    Connect(front, "S");
    front.SendFrame(k.opcode, k.payload);
    if (k.close.empty()) {
      EXPECT_EQ(Receive(front), "10 are you there");
      front.Close();
    } else {
      EXPECT_EQ(Receive(front), k.close);
      EXPECT_TRUE(front.Ended());
    }
    ASSERT_TRUE(owner_.RunUntil([&] { return !engine_.connections.back(); }));
  }
  // An unmasked frame is a fault of the protocol.
  WsClient front(address_);
  Connect(front, "S");
  front.Send(std::string("\x81\x02hi", 4));
  EXPECT_EQ(Receive(front), std::string("8 \x03\xEA", 4));
  EXPECT_TRUE(front.Ended());
}

// A command answered at once while the relay closes the connection for the
// fault in the frame after it: the answer goes before the close frame or
// not at all, never after it. Where the two meet is sought run after run
// (the answer given later while it still goes first, else the relay held
// longer after handing the command on), so the runs keep landing between
// the close frame being queued and the connection taking no more.
TEST_F(Relay, NothingGoesAfterTheCloseFrame) {
  const std::string kClose = std::string("8 \x03\xEA", 4);
  // A command, then an unmasked frame (a fault), in one write.
  const std::string bytes = WsClient::MaskedFrame(ws::kText, R"({"id":1,"method":"DOM.enable"})") +
                            std::string("\x81\x02hi", 4);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const LONGLONG kStep = std::max<LONGLONG>(1, frequency.QuadPart / 500000);  // 2 us
  // Above 0 the answer waits this long; below, the relay does.
  LONGLONG delay = 0;
  int before = 0, refused = 0;
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    WsClient front(address_);
    Connect(front, "S");
    const size_t sent = engine_.sent.size();
    hold_relay_ = std::max<LONGLONG>(0, -delay);
    front.Send(bytes);
    const DWORD start = GetTickCount();
    while (engine_.sent.size() == sent && GetTickCount() - start < 10000) owner_.RunPosted();
    ASSERT_GT(engine_.sent.size(), sent);
    Spin(delay);
    Answer(sent, json::Value::object());
    std::vector<std::string> frames;
    for (std::string f; !(f = front.Receive()).empty();) frames.push_back(f);
    hold_relay_ = 0;
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.back(), kClose) << testing::PrintToString(frames);
    if (frames.size() == 2) {
      ++before;
      delay += kStep;
    } else {
      ASSERT_EQ(frames.size(), 1u) << testing::PrintToString(frames);
      ++refused;
      delay -= kStep;
    }
    ASSERT_TRUE(owner_.RunUntil([&] { return !engine_.connections.back(); }));
  }
  // Both ways were taken: the runs met the close.
  EXPECT_GT(before, 0);
  EXPECT_GT(refused, 0);
}

// An answer or event too big to write is sent as nothing else: the front
// end, which would wait for it, loses its connection instead.
TEST_F(Relay, WhatCantBeWrittenClosesTheConnection) {
  // Written, six times the size; held, once.
  const json::Value big{{"data", std::string(1u << 20, '\x01')}};
  const size_t kFailFrom = 2u << 20;
  const struct {
    const char* what;
    std::function<void(WsClient& front)> give;
  } kCases[] = {
      {"an event",
       [&](WsClient&) {
         testutil::FailingAllocations fail(kFailFrom);
         EXPECT_FALSE(relay_.Event("Test.big", big, "S")) << "taken";
       }},
      {"an answer",
       [&](WsClient& front) {
         const size_t sent = engine_.sent.size();
         front.SendText(R"({"id":1,"method":"Test.big"})");
         ASSERT_TRUE(Sent(sent + 1));
         testutil::FailingAllocations fail(kFailFrom);
         Answer(sent, big);
       }},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    WsClient front(address_);
    Connect(front, "S");
    k.give(front);
    EXPECT_EQ(Receive(front), "") << "only the end comes";
    EXPECT_TRUE(front.Ended());
    EXPECT_TRUE(owner_.RunUntil([&] { return !engine_.connections.back(); }));
  }
}

TEST_F(Relay, StopEndsTheConnectionAndTheListener) {
  WsClient front(address_);
  Connect(front, "S");
  front.SendText(R"({"id":1,"method":"DOM.enable"})");
  ASSERT_TRUE(Sent(1));
  relay_.Stop();
  EXPECT_TRUE(front.Ended());
  Answer(0, json::Value::object());
  EXPECT_FALSE(relay_.Event("DOM.documentUpdated", json::Value::object(), "S"));
  WsClient late(address_);
  EXPECT_EQ(late.Open(), "") << "nothing listens any more";
  owner_.RunPosted();
  EXPECT_EQ(engine_.connections, std::vector<bool>{true}) << "no callback after Stop";
}

// A front end that stops reading while events flood in: the events are
// queued, never waited on, and past the bound its connection is closed and
// reported, and the events after that are refused.
TEST_F(Relay, AFrontEndThatStopsReadingLosesItsConnectionNotTheCaller) {
  WsClient front(address_);
  Connect(front, "S");
  const size_t kEvent = 1u << 20;
  const std::string data(kEvent, 'e');
  const size_t kMost = DevToolsRelay::kMaxQueued / kEvent;
  // Far more than the bound and the sockets' buffers together.
  const size_t kTries = 2 * kMost + 64;
  size_t taken = 0;
  while (taken < kTries &&
         relay_.Event("Test.flood", json::Value{{"i", taken}, {"data", data}}, "S"))
    ++taken;
  ASSERT_LT(taken, kTries) << "the events were never refused";
  // The queue alone holds kMost - 1 of them (each is a little more than kEvent).
  EXPECT_GE(taken, kMost - 1) << "refused before the bound";
  EXPECT_FALSE(relay_.Event("Test.after", json::Value::object(), "S"));
  ASSERT_TRUE(owner_.RunUntil([&] { return engine_.connections.size() == 2; }));
  EXPECT_FALSE(engine_.connections.back()) << "the closed connection is reported";
  EXPECT_FALSE(relay_.Event("Test.after", json::Value::object(), "S"));

  // What reached the front end is the first events, whole and in order
  // (the last maybe cut off by the close), then the end.
  size_t got = 0;
  for (;;) {
    std::string frame = front.Receive(30000);
    if (frame.empty()) break;
    json::Value v;
    if (!json::Parse(frame.substr(2), &v)) break;  // cut off by the close
    ASSERT_EQ(json::Int(json::At(v, "params"), "i"), static_cast<int>(got));
    ASSERT_EQ(json::Str(json::At(v, "params"), "data").size(), kEvent);
    ++got;
  }
  EXPECT_LE(got, taken);
  EXPECT_TRUE(front.WaitForEnd());
}

// Front-end commands cut, spliced and flipped: the reader never crashes and
// hands on only what a command may be.
TEST(RelayCommands, MutatedCommandsProperty) {
  const std::string kSeeds[] = {
      R"({"id":12,"method":"DOM.getDocument","params":{"depth":-1}})",
      R"({"id":2147483647,"method":"Runtime.evaluate","params":{"expression":"1+1"},"sessionId":"AB12"})",
      R"({"id":-3,"method":"Target.setAutoAttach","params":{"autoAttach":true,"flatten":true}})",
  };
  const std::vector<std::string> kPieces = {
      "\"id\":",        "1e3",         "2147483648", "null", "[]", "{}", "\"",
      "\"sessionId\":", "\"params\":", ",",          "\xFF"};
  std::mt19937 rng(5150);
  const DWORD start = GetTickCount();
  int accepted = 0;
  while (GetTickCount() - start < 2000) {
    std::string text = kSeeds[rng() % 3];
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits; ++e) testutil::MutateOnce(text, rng, kPieces);
    SCOPED_TRACE(text);
    RelayCommand c;
    if (!cef_internal::ReadRelayCommand(text, &c)) {
      ASSERT_TRUE(c.method.empty() && c.params.is_null() && c.session.empty());
      continue;
    }
    ++accepted;
    ASSERT_FALSE(c.method.empty());
    ASSERT_TRUE(c.params.is_null() || c.params.is_object());
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
