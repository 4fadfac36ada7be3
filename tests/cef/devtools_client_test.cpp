// The DevTools client against a stand-in bridge (fake_bridge_child.exe): the
// token handshake, answers reaching the command they belong to, and a reply
// that comes after its caller gave up or just as it does.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "base/scoped_handle.h"
#include "src/devtools_client.h"
#include "test_util.h"

namespace {

using cef_internal::DevToolsClient;
using cef_internal::EngineLaunch;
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

}  // namespace
