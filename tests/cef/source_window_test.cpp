// A frame's ViewSource shows the page's source in a window of its own, with
// either page engine, and the window goes with its browser.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "cef_app.h"
#include "cef_client.h"
#include "cef_pump.h"
#include "page_handler.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "test_util.h"

namespace {

using testutil::PumpUntil;

class ChildApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty()) cl->AppendSwitchWithValue("--browser-subprocess-path", "cef_test_child.exe");
  }
  IMPLEMENT_REFCOUNTING(ChildApp);
};

// "qvsrc://page/<name>.html": a page that names itself, on two lines.
CefRefPtr<CefResourceHandler> NamedPage(CefRefPtr<CefRequest> r) {
  std::string name = r->GetURL().ToString();
  name = name.substr(name.find_last_of('/') + 1);
  return new testutil::BodyHandler("text/html",
                                   "<html><head><title>" + name +
                                       "</title></head><body><p>\xE4\xBD\xA0\xE5\xA5\xBD " + name +
                                       "</p>\n<p>second line</p></body></html>");
}

// A 200 x 100 view.
CefRefPtr<testutil::RecordingClient> NewClient() {
  CefRefPtr<testutil::RecordingClient> client = new testutil::RecordingClient();
  client->width = 200;
  client->height = 100;
  return client;
}

BOOL CALLBACK CollectSourceWindow(HWND hwnd, LPARAM out) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) == L"CefSourceWindow")
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
  return TRUE;
}

// The source windows of this thread.
std::vector<HWND> SourceWindows() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectSourceWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd, &text[0], static_cast<int>(text.size())));
  return text;
}

std::string WithLf(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

class SourceWindow : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string engine = GetParam();
    if (engine == "chromium") {
      std::string why;
      if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    }
    SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", testutil::Wide(engine).c_str());
    parent_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent_);
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 1;
    settings.cache_path = profile_.path();
    ASSERT_TRUE(
        CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new ChildApp(), nullptr));
    ASSERT_TRUE(
        CefRegisterSchemeHandlerFactory("qvsrc", "", new testutil::HandlerFactory(NamedPage)));
  }
  void TearDown() override {
    CefShutdown();
    SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", L"scripted");
    if (parent_) DestroyWindow(parent_);
  }

  bool Load(const std::string& url) {
    const int before = client_->loads;
    client_->browser->GetMainFrame()->LoadURL(url);
    return PumpUntil([&] { return client_->loads > before; }, 60000);
  }

  // What the frame hands a string visitor as its source.
  std::string FrameSource() {
    CefRefPtr<testutil::StringGetter> visitor = new testutil::StringGetter();
    client_->browser->GetMainFrame()->GetSource(visitor.get());
    EXPECT_TRUE(PumpUntil([&] { return visitor->done; }, 60000));
    return visitor->text;
  }

  testutil::TempDir profile_;
  HWND parent_ = nullptr;
  CefRefPtr<testutil::RecordingClient> client_ = NewClient();
};

TEST_P(SourceWindow, ShowsTheCurrentPagesSourceAndClosesWithTheBrowser) {
  CefWindowInfo info;
  info.SetAsWindowless(parent_, false);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), CefString(), CefBrowserSettings(),
                                            nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client_->browser.get() != nullptr; }));
  ASSERT_TRUE(Load("qvsrc://page/a.html"));
  EXPECT_TRUE(SourceWindows().empty());

  client_->browser->GetMainFrame()->ViewSource();
  ASSERT_TRUE(PumpUntil([&] { return !SourceWindows().empty(); }));
  HWND window = SourceWindows()[0];
  EXPECT_EQ(GetWindow(window, GW_OWNER), parent_) << "owned by the browser's window";
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(testutil::Utf8(TextOf(window)), "view-source:qvsrc://page/a.html");
  HWND edit = GetWindow(window, GW_CHILD);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  std::string shown = testutil::Utf8(TextOf(edit));
  EXPECT_NE(shown.find("\r\n<p>second line"), std::string::npos) << "lines break at CR LF";
  EXPECT_NE(shown.find("\xE4\xBD\xA0\xE5\xA5\xBD a.html"), std::string::npos) << shown;
  EXPECT_EQ(WithLf(shown), WithLf(FrameSource()));

  // Once more on another page: the same window shows the new page.
  ASSERT_TRUE(Load("qvsrc://page/b.html"));
  client_->browser->GetMainFrame()->ViewSource();
  ASSERT_TRUE(PumpUntil(
      [&] { return testutil::Utf8(TextOf(window)) == "view-source:qvsrc://page/b.html"; }));
  EXPECT_EQ(SourceWindows(), std::vector<HWND>{window});
  shown = testutil::Utf8(TextOf(edit));
  EXPECT_NE(shown.find("\xE4\xBD\xA0\xE5\xA5\xBD b.html"), std::string::npos) << shown;
  EXPECT_EQ(WithLf(shown), WithLf(FrameSource()));

  // The user may close it; asked again, it opens anew.
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  client_->browser->GetMainFrame()->ViewSource();
  ASSERT_TRUE(PumpUntil([&] { return !SourceWindows().empty(); }));
  window = SourceWindows()[0];

  client_->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client_->closed > 0; }));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(SourceWindows().empty());
}

TEST_P(SourceWindow, ShutdownClosesAnOpenSourceWindow) {
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), "qvsrc://page/c.html",
                                            CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client_->loads > 0; }, 60000));
  client_->browser->GetMainFrame()->ViewSource();
  ASSERT_TRUE(PumpUntil([&] { return !SourceWindows().empty(); }));
  EXPECT_EQ(GetWindow(SourceWindows()[0], GW_OWNER), nullptr);
  CefShutdown();
  EXPECT_TRUE(SourceWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceWindow, testing::Values("scripted", "chromium"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
