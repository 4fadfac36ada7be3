// The DevTools client against a stand-in bridge (fake_bridge_child.exe): the
// token handshake, answers reaching the command they belong to, a reply
// that comes after its caller gave up or just as it does, and messages over
// the bound; and the splitting of the engine's stream into messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "failing_allocations.h"
#include "mutate.h"
#include "src/devtools_client.h"
#include "test_util.h"

namespace {

using cef_internal::DevToolsClient;
using cef_internal::EngineLaunch;
using cef_internal::kMaxEngineMessage;
using cef_internal::MessageSplitter;
namespace json = cef_internal::json;

std::string BridgePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  p = p.substr(0, p.rfind(L'\\') + 1) + L"fake_bridge_child.exe";
  return testutil::Utf8(p);
}

EngineLaunch FakeLaunch() {
  EngineLaunch launch;
  launch.perl = BridgePath();  // the program started; the rest are its ignored arguments
  launch.bridge = "bridge";
  launch.chromium = "engine";
  launch.profile = "profile";
  return launch;
}

TEST(DevToolsClient, AnswersReachTheirCommandEvenAfterALateReply) {
  DevToolsClient client;
  ASSERT_TRUE(client.Start(FakeLaunch(), nullptr, nullptr, nullptr));
  json::Value r;
  ASSERT_TRUE(client.Call("Test.first", json::Value::object(), "", &r, 30000));
  EXPECT_EQ(json::Str(r, "which"), "answer");
  // Given up on; its answer comes just before the next command's.
  EXPECT_FALSE(client.Call("Test.late", json::Value::object(), "", &r, 100));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    r = json::Value();
    ASSERT_TRUE(client.Call("Test.next", json::Value::object(), "", &r, 30000));
    EXPECT_EQ(json::Str(r, "which"), "answer") << "the late reply answers nothing else";
    EXPECT_FALSE(client.Call("Test.late", json::Value::object(), "", &r, 50));
  }
  client.Close(5000);
  EXPECT_TRUE(client.closed());
  EXPECT_FALSE(client.Call("Test.after", json::Value::object(), "", &r, 1000));
}

// The answer comes while its caller gives up: the reader takes it after the
// wait ended but before the caller withdrew its command, and sets the event
// only after the caller has returned and made an event of its own.
TEST(DevToolsClient, AnAnswerTakenAsItsCallerGivesUpWakesNoOtherEvent) {
  base::ScopedHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  base::ScopedHandle resume(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  base::ScopedHandle next_answered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(taken && resume && next_answered);
  std::atomic<bool> armed(false);
  std::atomic<HANDLE> late_event(nullptr);
  DevToolsClient client;
  DevToolsClient::Handoff handoff;
  handoff.wait = [&](HANDLE event, DWORD timeout_ms) -> DWORD {
    if (!armed) return WaitForSingleObject(event, timeout_ms);
    // The next command brings the late answer first; the reader stops as
    // it is about to wake us, and our wait reports that it timed out.
    client.Send("Test.next", json::Value::object(), "",
                [&](const json::Value&, const std::string&) { SetEvent(next_answered.get()); });
    EXPECT_EQ(WaitForSingleObject(taken.get(), 30000), WAIT_OBJECT_0);
    return WAIT_TIMEOUT;
  };
  handoff.wake = [&](HANDLE event) {
    if (armed.exchange(false)) {
      late_event = event;
      SetEvent(taken.get());
      WaitForSingleObject(resume.get(), 30000);
    }
    SetEvent(event);
  };
  client.SetHandoff(handoff);
  ASSERT_TRUE(client.Start(FakeLaunch(), nullptr, nullptr, nullptr));
  json::Value r;
  ASSERT_TRUE(client.Call("Test.first", json::Value::object(), "", &r, 30000));

  armed = true;
  EXPECT_FALSE(client.Call("Test.late", json::Value::object(), "", &r, 30000));
  HANDLE late = late_event;
  ASSERT_NE(late, nullptr) << "the reader took the answer before the call withdrew";
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(late, &flags)) << "the event outlives the given-up call";
  base::ScopedHandle other(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(other);
  SetEvent(resume.get());
  ASSERT_EQ(WaitForSingleObject(next_answered.get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(other.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the late answer set another event";
  ASSERT_TRUE(client.Call("Test.after", json::Value::object(), "", &r, 30000));
  EXPECT_EQ(json::Str(r, "which"), "answer");
  client.Close(5000);
}

// A command too big to write is refused to its caller at once, and nothing
// else goes to the engine in its place; the connection goes on.
TEST(DevToolsClient, ACommandThatCantBeWrittenFailsAtOnce) {
  DevToolsClient client;
  ASSERT_TRUE(client.Start(FakeLaunch(), nullptr, nullptr, nullptr));
  json::Value r;
  ASSERT_TRUE(client.Call("Test.first", json::Value::object(), "", &r, 30000));
  // Written, six times the size; held, once.
  const json::Value big{{"text", std::string(1u << 20, '\x01')}};
  std::vector<std::string> errors;
  {
    testutil::FailingAllocations fail(2u << 20);
    client.Send("Input.insertText", big, "",
                [&](const json::Value&, const std::string& error) { errors.push_back(error); });
  }
  EXPECT_EQ(errors, std::vector<std::string>{"the command can't be written"});
  {
    testutil::FailingAllocations fail(2u << 20);
    EXPECT_FALSE(client.Call("Input.insertText", big, "", &r, 30000));
  }
  // The connection goes on.
  ASSERT_TRUE(client.Call("Test.next", json::Value::object(), "", &r, 30000));
  EXPECT_EQ(json::Str(r, "which"), "answer");
  client.Close(5000);
}

TEST(DevToolsClient, AConnectionWithoutTheTokenIsRefused) {
  SetEnvironmentVariableW(L"FAKE_BRIDGE_TOKEN", L"not-the-token");
  DevToolsClient client;
  bool started = client.Start(FakeLaunch(), nullptr, nullptr, nullptr);
  SetEnvironmentVariableW(L"FAKE_BRIDGE_TOKEN", nullptr);
  ASSERT_TRUE(started);
  json::Value r;
  EXPECT_FALSE(client.Call("Test.first", json::Value::object(), "", &r, 30000));
  EXPECT_TRUE(client.closed());
}

// A message over the bound never arrives and the connection goes on: the
// messages after it arrive, and an answer over it reaches its caller as an
// error at once rather than never.
TEST(DevToolsClient, AMessageOverTheBoundIsDroppedAndTheNextOnesArrive) {
  std::mutex m;
  std::vector<std::string> events;
  // Before the client: a reply it still owes when it ends comes as it ends.
  base::ScopedHandle answered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(answered);
  std::string error;
  bool got_result = false;
  DevToolsClient client;
  ASSERT_TRUE(client.Start(
      FakeLaunch(),
      [&](const std::string& method, const json::Value&, const std::string&) {
        std::lock_guard<std::mutex> l(m);
        events.push_back(method);
      },
      nullptr, nullptr));
  const double over = static_cast<double>(kMaxEngineMessage) + 1;
  json::Value r;
  ASSERT_TRUE(client.Call("Test.huge", json::Value{{"size", over}}, "", &r, 60000));
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(events, std::vector<std::string>{"Test.small"});
  }

  client.Send("Test.hugeAnswer", json::Value{{"size", over}}, "",
              [&](const json::Value& result, const std::string& e) {
                got_result = !result.is_null();
                error = e;
                SetEvent(answered.get());
              });
  ASSERT_EQ(WaitForSingleObject(answered.get(), 60000), WAIT_OBJECT_0)
      << "the caller of a dropped answer hears of it";
  EXPECT_EQ(error, "message too long");
  EXPECT_FALSE(got_result);

  // At the bound itself a message is whole.
  ASSERT_TRUE(client.Call(
      "Test.huge", json::Value{{"size", static_cast<double>(kMaxEngineMessage)}}, "", &r, 60000));
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(events, (std::vector<std::string>{"Test.small", "Test.big", "Test.small"}));
  }
  ASSERT_TRUE(client.Call("Test.next", json::Value::object(), "", &r, 30000));
  EXPECT_EQ(json::Str(r, "which"), "answer");
  client.Close(5000);
}

TEST(DevToolsClient, AnAnswersIdIsReadFromItsHeadAsTheEngineWritesIt) {
  const struct {
    const char* head;
    int id;
  } kCases[] = {
      {R"({"id":12,"result":{"data":"xx)", 12},
      {R"({"id":0,"error":{)", 0},
      {R"({"id":2147483647,"result")", 2147483647},
      {R"({"id":2147483648,"result")", -1},
      {R"({"id":99999999999,"result")", -1},
      {R"({"id":12)", -1},  // cut before its end: the id may go on
      {R"({"id":-1,"result")", -1},
      {R"({"id":,"result")", -1},
      {R"( {"id":12,"result")", -1},
      {R"({"method":"Runtime.consoleAPICalled","params":{"id":12,)", -1},
      {"", -1},
  };
  for (const auto& k : kCases) EXPECT_EQ(cef_internal::AnswerIdAtHead(k.head), k.id) << k.head;
}

// Mutated streams of messages, split in chunks of any size: every message
// comes whole or, when longer than the bound, is dropped with its first
// bytes, in stream order; no more than the bound is ever held.
TEST(MessageSplitter, MutatedStreamsProperty) {
  const size_t kMax = 100;  // more than a head, so a dropped one's head is whole
  const std::string kSeeds[] = {
      std::string(R"({"id":3,"result":{"a":1}})") + '\0' + R"({"method":"E","params":{}})" + '\0',
      std::string(kMax, 'a') + '\0' + std::string(kMax + 1, 'b') + '\0' + "c" + '\0',
      std::string(kMax - 1, 'd') + '\0' + '\0' + std::string(3 * kMax, 'e') + '\0',
  };
  const std::vector<std::string> kPieces = {std::string(1, '\0'), std::string(2, '\0'),
                                            std::string(kMax / 2, 'x'), R"({"id":7,)"};
  std::mt19937 rng(31337);
  const DWORD start = GetTickCount();
  int dropped_seen = 0;
  while (GetTickCount() - start < 2000) {
    std::string stream = kSeeds[rng() % 3] + kSeeds[rng() % 3];
    const int edits = rng() % 6;
    for (int e = 0; e < edits; ++e) testutil::MutateOnce(stream, rng, kPieces);
    SCOPED_TRACE(testing::PrintToString(stream));

    // What must come out: the stream split at its NULs.
    std::vector<std::string> want;
    size_t from = 0;
    for (;;) {
      size_t nul = stream.find('\0', from);
      std::string part = stream.substr(from, nul == std::string::npos ? nul : nul - from);
      if (part.size() > kMax)
        want.push_back("dropped " + part.substr(0, MessageSplitter::kHeadBytes));
      else if (nul != std::string::npos)
        want.push_back("message " + part);
      if (nul == std::string::npos) break;
      from = nul + 1;
    }
    const std::string tail = stream.substr(from);

    std::vector<std::string> got;
    MessageSplitter splitter(kMax);
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min<size_t>(stream.size() - at, 1 + rng() % 160);
      splitter.Feed(
          stream.data() + at, n, [&](std::string&& text) { got.push_back("message " + text); },
          [&](const std::string& head) { got.push_back("dropped " + head); });
      ASSERT_LE(splitter.held(), kMax);
      at += n;
    }
    ASSERT_EQ(got, want);
    EXPECT_EQ(splitter.held(), tail.size() > kMax ? 0u : tail.size());
    for (const std::string& g : got) dropped_seen += g.compare(0, 8, "dropped ") == 0;
  }
  EXPECT_GT(dropped_seen, 0);
}

}  // namespace
