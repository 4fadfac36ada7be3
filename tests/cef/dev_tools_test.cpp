// The developer tools' window with the scripted engine: the one line it
// shows instead of a front end, the window's input reaching the tools' page,
// and the ways the tools close.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cef_client.h"
#include "cef_pump.h"
#include "recording_client.h"
#include "runtime_start.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"
#include "thread_windows.h"

namespace {

using testutil::PumpUntil;
using Client = testutil::RecordingClient;

const wchar_t kLine[] = L"The developer tools need the Chromium page engine.";

std::vector<HWND> ToolsWindows() { return testutil::ThreadWindows(L"CefDevToolsWindow"); }

class DevTools : public testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent_);
    ASSERT_TRUE(testutil::StartRuntime("cef_test_child.exe"));
    started_ = true;
    CefWindowInfo info;
    info.SetAsWindowless(parent_, false);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, page_.get(), "data:text/html,<p>inspected",
                                              CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return page_->loads > 0; }));
  }
  void TearDown() override {
    if (started_) CefShutdown();
    if (parent_) DestroyWindow(parent_);
  }

  // Opens the tools as the program does and returns their window.
  HWND Open(CefRefPtr<Client> tools) {
    CefWindowInfo info;
    info.SetAsPopup(parent_, "DevTools");
    page_->browser->GetHost()->ShowDevTools(info, tools.get(), CefBrowserSettings(), CefPoint());
    EXPECT_TRUE(PumpUntil([&] { return tools->browser.get() != nullptr; }));
    return tools->browser ? tools->browser->GetHost()->GetWindowHandle() : nullptr;
  }

  HWND parent_ = nullptr;
  bool started_ = false;
  CefRefPtr<Client> page_ = new Client();
};

TEST_F(DevTools, TheScriptedEngineShowsThatTheToolsNeedChromium) {
  CefRefPtr<Client> tools = new Client();
  HWND window = Open(tools);
  ASSERT_EQ(ToolsWindows(), std::vector<HWND>{window});
  EXPECT_EQ(testutil::WindowText(window), L"DevTools");
  EXPECT_EQ(GetWindow(window, GW_OWNER), parent_);
  EXPECT_TRUE(IsWindowVisible(window));

  // One line across the window.
  HWND line = FindWindowExW(window, nullptr, L"Static", nullptr);
  ASSERT_TRUE(line);
  EXPECT_EQ(testutil::WindowText(line), kLine);
  EXPECT_TRUE(IsWindowVisible(line));
  RECT outer = {}, inner = {};
  GetClientRect(window, &outer);
  GetClientRect(line, &inner);
  EXPECT_EQ(inner.right, outer.right);
  EXPECT_EQ(inner.bottom, outer.bottom);
  SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(window, &outer);
  GetClientRect(line, &inner);
  EXPECT_EQ(inner.right, outer.right) << "and still after a resize";
  // The tools' page says it too.
  CefRefPtr<testutil::StringGetter> text = new testutil::StringGetter();
  tools->browser->GetMainFrame()->GetText(text.get());
  ASSERT_TRUE(PumpUntil([&] { return text->done; }));
  EXPECT_EQ(testutil::Wide(text->text), kLine);

  // A windowed browser paints into its window, never through its client.
  testutil::PumpFor(200);
  EXPECT_EQ(tools->frames, 0);
  EXPECT_GT(page_->frames, 0);

  // Asked again, the open tools come to the front: no second browser.
  Open(tools);
  testutil::PumpFor(200);
  EXPECT_EQ(tools->created, 1);
  EXPECT_EQ(ToolsWindows(), std::vector<HWND>{window});
}

// The lines of the tools' input log that may come from the step that wants
// line: the pointer of the machine's display may be over the window, and
// clicks move the focus and the capture.
std::vector<std::string> Relevant(const std::vector<std::string>& lines, const std::string& line) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l != line && (l.compare(0, 5, "move ") == 0 || l.compare(0, 6, "focus ") == 0 ||
                      l == "capture-lost" || l == "resized"))
      continue;
    out.push_back(l);
  }
  return out;
}

// A key line without its lock-key bits, which follow the machine's state.
std::string WithoutLocks(const std::string& line) {
  if (line.compare(0, 4, "key ") != 0) return line;
  size_t last = line.rfind(' ');
  unsigned flags = std::stoul(line.substr(last + 1));
  flags &= ~static_cast<unsigned>(EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON);
  return line.substr(0, last + 1) + std::to_string(flags);
}

TEST_F(DevTools, TheWindowsMouseKeysAndFocusReachTheToolsPage) {
  CefRefPtr<Client> tools = new Client();
  tools->held_back_key = 'q';
  HWND window = Open(tools);
  ASSERT_TRUE(IsWindow(window));
  testutil::PumpFor(300);
  cef_test::TakeInputLog(tools->browser);  // what showing it brought
  SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  std::vector<std::string> lines;
  EXPECT_TRUE(PumpUntil([&] {
    for (const std::string& l : cef_test::TakeInputLog(tools->browser)) lines.push_back(l);
    return std::find(lines.begin(), lines.end(), "resized") != lines.end();
  }));

  const struct {
    UINT msg;
    WPARAM wp;
    int x, y;
    const char* line;  // "" when nothing reaches the page
  } kSteps[] = {
      {WM_MOUSEMOVE, MK_SHIFT, 10, 20, "move 10 20 2"},
      {WM_LBUTTONDOWN, MK_LBUTTON, 10, 20, "click 10 20 16 0 down 1"},
      {WM_LBUTTONUP, 0, 10, 20, "click 10 20 0 0 up 1"},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 30, 40, "click 30 40 68 2 down 1"},
      {WM_RBUTTONUP, MK_CONTROL, 30, 40, "click 30 40 4 2 up 1"},
      {WM_MBUTTONDOWN, MK_MBUTTON, 30, 40, "click 30 40 32 1 down 1"},
      {WM_MBUTTONUP, 0, 30, 40, "click 30 40 0 1 up 1"},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 50, 60, "wheel 50 60 0 0 -120"},
      {WM_MOUSEHWHEEL, MAKEWPARAM(0, 240), 50, 60, "wheel 50 60 0 240 0"},
      {WM_KEYDOWN, 'A', 0, 0, "key 0 65 0 0"},
      {WM_CHAR, 'a', 0, 0, "key 3 97 97 0"},
      {WM_KEYUP, 'A', 0, 0, "key 2 65 0 0"},
      {WM_CHAR, 'q', 0, 0, ""},  // kept back by the tools' keyboard handler
      {WM_SETFOCUS, 0, 0, 0, "focus 1"},
      {WM_KILLFOCUS, 0, 0, 0, "focus 0"},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.line);
    POINT pt = {step.x, step.y};
    // The wheel's position comes in screen coordinates.
    if (step.msg == WM_MOUSEWHEEL || step.msg == WM_MOUSEHWHEEL) ClientToScreen(window, &pt);
    const LPARAM lp = step.msg >= WM_MOUSEFIRST ? MAKELPARAM(pt.x, pt.y) : 0;
    SendMessageW(window, step.msg, step.wp, lp);
    if (!*step.line) {
      testutil::PumpFor(200);
      for (const std::string& l : cef_test::TakeInputLog(tools->browser))
        EXPECT_NE(l.compare(0, 4, "key "), 0) << l;
      continue;
    }
    lines.clear();
    PumpUntil([&] {
      for (const std::string& l : Relevant(cef_test::TakeInputLog(tools->browser), step.line))
        lines.push_back(l);
      return !lines.empty();
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(WithoutLocks(lines[0]), step.line);
  }

  // A second press at the same place soon after is a double click.
  const DWORD before = GetTickCount();
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(101, 100));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(101, 100));
  const bool soon = GetTickCount() - before < GetDoubleClickTime();
  std::vector<std::string> clicks;
  PumpUntil([&] {
    for (const std::string& l : cef_test::TakeInputLog(tools->browser)) {
      if (l.compare(0, 6, "click ") == 0) clicks.push_back(l);
    }
    return clicks.size() >= 4;
  });
  ASSERT_EQ(clicks.size(), 4u);
  EXPECT_EQ(clicks[1], "click 100 100 0 0 up 1");
  if (soon) {
    EXPECT_EQ(clicks[2], "click 101 100 16 0 down 2");
    EXPECT_EQ(clicks[3], "click 101 100 0 0 up 2");
  }
}

TEST_F(DevTools, TheToolsCloseWithTheirWindowCloseDevToolsOrTheInspectedBrowser) {
  const struct {
    const char* how;
    std::function<void(CefRefPtr<CefBrowser> inspected, HWND window)> close;
  } kWays[] = {
      {"the window",
       [](CefRefPtr<CefBrowser>, HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
      {"CloseDevTools", [](CefRefPtr<CefBrowser> b, HWND) { b->GetHost()->CloseDevTools(); }},
      {"the inspected browser",
       [](CefRefPtr<CefBrowser> b, HWND) { b->GetHost()->CloseBrowser(true); }},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.how);
    CefRefPtr<Client> tools = new Client();
    HWND window = Open(tools);
    ASSERT_TRUE(IsWindow(window));
    ASSERT_TRUE(page_->browser->GetHost()->HasDevTools());
    way.close(page_->browser, window);
    ASSERT_TRUE(PumpUntil([&] { return tools->closed > 0; }));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(ToolsWindows().empty());
    if (page_->browser) EXPECT_FALSE(page_->browser->GetHost()->HasDevTools());
  }
  EXPECT_TRUE(page_->closed);
}

// The renderer serves the inspected page, not the tools' front end: its end
// is told to the inspected browser's client alone, even when the tools share
// that client.
TEST_F(DevTools, ARenderersEndIsNotToldToTheTools) {
  const struct {
    const char* client;
    bool own;
  } kClients[] = {{"their own", true}, {"the inspected one's", false}};
  for (const auto& k : kClients) {
    SCOPED_TRACE(k.client);
    page_->terminated.clear();
    CefRefPtr<Client> tools = k.own ? CefRefPtr<Client>(new Client()) : page_;
    CefWindowInfo info;
    info.SetAsPopup(parent_, "DevTools");
    page_->browser->GetHost()->ShowDevTools(info, k.own ? tools.get() : nullptr,
                                            CefBrowserSettings(), CefPoint());
    ASSERT_TRUE(PumpUntil([&] { return page_->browser->GetHost()->HasDevTools(); }));
    ASSERT_TRUE(PumpUntil([] { return cef_test::RendererProcessId() != 0; }));
    cef_test::TerminateRenderer();
    ASSERT_TRUE(PumpUntil([&] { return !page_->terminated.empty(); }));
    EXPECT_EQ(page_->terminated.size(), 1u);
    if (k.own) EXPECT_TRUE(tools->terminated.empty());
    page_->browser->GetHost()->CloseDevTools();
    ASSERT_TRUE(PumpUntil([&] { return !page_->browser->GetHost()->HasDevTools(); }));
    // A load starts the next renderer.
    const int loads = page_->loads;
    page_->browser->GetMainFrame()->LoadURL("data:text/html,<p>again");
    ASSERT_TRUE(PumpUntil([&] { return page_->loads > loads; }));
  }
}

}  // namespace
