// The webview control, as the program's windows hold it, showing a page of a
// loopback server with the real page engine, while the engine's processes
// are killed: the view never stays dead.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "browser_env.h"
#include "cef_webview.h"
#include "control_fixture.h"
#include "engine_runtime.h"
#include "loopback_server.h"
#include "src/chromium_engine.h"
#include "string_getter.h"
#include "test/cef_test_hooks.h"

namespace {

using SOUI::SCefWebView;
using testutil::PumpUntil;

// A box that turns green and says so when clicked.
const char kPage[] =
    "<title>served</title><body style='margin:0'>"
    "<div id=box style='width:200px;height:320px;background:#00f'>served 7781</div>"
    "<script>box.onclick=function(){box.style.background='#0f0';"
    "box.textContent='clicked 7781'}</script>";

// A host over an empty layout that counts the control's load ends.
class WebHost : public SOUI::SHostWnd {
 public:
  bool _HandleEvent(SOUI::EventArgs* evt) override {
    if (dynamic_cast<SOUI::EventWebviewLoadEnd*>(evt)) ++load_ends;
    return false;
  }
  int load_ends = 0;
};

class EngineRevival : public webtest::ControlTest<WebHost> {
 protected:
  EngineRevival() : ControlTest(L"engine_revival_test") {}

  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    // The runtime keeps the engine's profile beside the program.
    profile_ = cef_internal::UnixPath(base::GetModuleDirectory() + L"engine");
    ASSERT_FALSE(profile_.empty());
    ControlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cef_internal::ChromiumChosen());
  }

  // Nothing of the engine outlives the runtime.
  void RuntimeEnded() override {
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ProcessesNaming(profile_).empty(); }, 10000));
  }

  // The control at (10, 20) in the host, 200 x 320, showing url.
  SCefWebView* Add(const std::string& url) {
    pugi::xml_document doc;
    std::wstring xml = L"<webview id=\"77\" pos=\"10,20,@200,@320\" url=\"" +
                       base::MultiByteToWide(url, CP_UTF8) + L"\"/>";
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    SOUI::SWindow* root = host_->GetRoot();
    SOUI::CAutoRefPtr<SOUI::SWindow> w;
    w.Attach(app_->CreateWindowByName(L"webview"));
    root->InsertChild(w);
    w->InitFromXml(doc.first_child());
    root->UpdateChildrenPosition();
    host_->ShowWindow(SW_SHOWNOACTIVATE);
    return static_cast<SCefWebView*>(w.get());  // the root holds it
  }

  // The view's colour at a point of the control, 0xRRGGBB; 1 without a frame.
  static uint32_t Shown(SCefWebView* web, int x, int y) {
    SOUI::IBitmap* frame = web->GetViewBitmap();
    if (!frame || x >= frame->Width() || y >= frame->Height()) return 1;
    return static_cast<const DWORD*>(frame->GetPixelBits())[y * frame->Width() + x] & 0xFFFFFF;
  }

  static std::string Text(CefRefPtr<CefBrowser> b) {
    CefRefPtr<testutil::StringGetter> g = new testutil::StringGetter();
    b->GetMainFrame()->GetText(g.get());
    return PumpUntil([&]() { return g->done; }) ? g->text : std::string();
  }

  // A click on the control, through the host window.
  void Click(int x, int y) {
    SendMessageW(host_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 + x, 20 + y));
    SendMessageW(host_->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(10 + x, 20 + y));
  }

  // Clicks the box until the page says it was clicked.
  bool ClickTheBox(SCefWebView* web, CefRefPtr<CefBrowser> b) {
    Click(50, 50);
    return PumpUntil([&]() { return Shown(web, 50, 50) == 0x00FF00; }, 30000) &&
           Text(b) == "clicked 7781";
  }

  // Kills every process of the engine: the bridge, chromium and its helpers.
  int KillEngine() {
    std::vector<unsigned long> pids = testutil::ProcessesNaming(profile_);
    for (unsigned long pid : pids) testutil::KillLinuxProcess(pid);
    return static_cast<int>(pids.size());
  }

  std::string profile_;
};

// Killed twice in a row, the second time with mouse moves and keys queued
// while it dies: each time the page shows again (painted anew, its text
// back) and a click reaches it.
TEST_F(EngineRevival, AKilledEngineLeavesNoDeadView) {
  testutil::LoopbackServer server(kPage);
  SCefWebView* web = Add(server.url());
  ASSERT_TRUE(PumpUntil([&]() { return Shown(web, 50, 50) == 0x0000FF; }, 60000));
  CefRefPtr<CefBrowser> b = web->GetBrowserHandler()->GetBrowser();
  ASSERT_TRUE(b);
  ASSERT_TRUE(ClickTheBox(web, b));
  for (int kill = 1; kill <= 2; ++kill) {
    SCOPED_TRACE(kill);
    const bool input = kill == 2;
    const int load_ends = host_->load_ends, requests = server.requests();
    ASSERT_GT(KillEngine(), 0);
    if (input) {
      for (int i = 0; i < 20; ++i) {
        PostMessageW(host_->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10 + 5 * i, 20 + 5 * i));
        CefKeyEvent k;
        k.type = KEYEVENT_CHAR;
        k.windows_key_code = k.character = L'a' + i;
        b->GetHost()->SendKeyEvent(k);
      }
    }
    // The page loads again by itself, at its address, and paints anew.
    EXPECT_TRUE(PumpUntil([&]() { return host_->load_ends > load_ends; }, 60000));
    EXPECT_GT(server.requests(), requests);
    EXPECT_EQ(testutil::Utf8(web->GetUrl()), server.url());
    EXPECT_TRUE(PumpUntil([&]() { return Shown(web, 50, 50) == 0x0000FF; }, 30000));
    EXPECT_EQ(Text(b), "served 7781");
    EXPECT_TRUE(ClickTheBox(web, b));
  }
}

}  // namespace
