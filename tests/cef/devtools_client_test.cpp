// The DevTools client against a stand-in bridge (fake_bridge_child.exe): the
// token handshake, answers reaching the command they belong to, and a reply
// that comes after its caller gave up.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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
  EXPECT_EQ(client.engine_pid(), 4242u);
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

TEST(DevToolsClient, AConnectionWithoutTheTokenIsRefused) {
  SetEnvironmentVariableW(L"FAKE_BRIDGE_TOKEN", L"not-the-token");
  DevToolsClient client;
  bool started = client.Start(FakeLaunch(), nullptr, nullptr, nullptr);
  SetEnvironmentVariableW(L"FAKE_BRIDGE_TOKEN", nullptr);
  ASSERT_TRUE(started);
  json::Value r;
  EXPECT_FALSE(client.Call("Test.first", json::Value::object(), "", &r, 30000));
  EXPECT_TRUE(client.closed());
  EXPECT_EQ(client.engine_pid(), 0u);
}

}  // namespace
