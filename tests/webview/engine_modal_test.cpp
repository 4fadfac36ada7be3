// The webview control, as the program's windows hold it, showing an
// animating page with the real page engine while its window's owner sits in
// a message box, whose loop dispatches messages but runs no runtime work:
// memory stays flat, and afterwards the view is current and a click reaches
// the page at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/string_util.h"
#include "browser_env.h"
#include "cef_webview.h"
#include "control_fixture.h"
#include "engine_runtime.h"
#include "modal_loop.h"
#include "string_getter.h"
#include "src/chromium_engine.h"

namespace {

using SOUI::SCefWebView;
using testutil::PumpUntil;

// The control, noting the first frame it draws once asked to watch.
class WatchedWebView : public SCefWebView {
  SOUI_CLASS_NAME(WatchedWebView, SCefWebView, L"watchedwebview")

 public:
  void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
               const CefRenderHandler::RectList& dirty, const void* buffer, int width,
               int height) override {
    SCefWebView::OnPaint(browser, type, dirty, buffer, width, height);
    if (type != PET_VIEW || width < 20 || height < 20) return;
    ++frames;
    if (!watching) return;
    watching = false;
    first_clock = static_cast<const uint32_t*>(buffer)[10 * width + 10] & 0xFFFFFF;
    first_at = testutil::WallMs();
  }
  int frames = 0;
  bool watching = false;
  uint32_t first_clock = 0;
  int64_t first_at = 0;
};

class ClockHost : public SOUI::SHostWnd {};

class EngineModal : public webtest::ControlTest<ClockHost> {
 protected:
  EngineModal() : ControlTest(L"engine_modal_test") {}

  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    ControlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cef_internal::ChromiumChosen());
    app_->RegisterWindowClass<WatchedWebView>();
  }

  // The control at (10, 20) in the host, 400 x 320, showing url.
  WatchedWebView* Add(const std::string& url) {
    SOUI::SWindow* w = AddControl(L"<watchedwebview id=\"78\" pos=\"10,20,@400,@320\" url=\"" +
                                      base::MultiByteToWide(url, CP_UTF8) + L"\"/>",
                                  L"watchedwebview");
    host_->ShowWindow(SW_SHOWNOACTIVATE);
    return static_cast<WatchedWebView*>(w);
  }
};

// The clock in the page's text ("down N"); 0 without one.
uint32_t ClockIn(const std::string& text) {
  const size_t down = text.find("down ");
  return down == std::string::npos ? 0 : strtoul(text.c_str() + down + 5, nullptr, 10);
}

std::string Text(CefRefPtr<CefBrowser> b) {
  CefRefPtr<testutil::StringGetter> g = new testutil::StringGetter();
  b->GetMainFrame()->GetText(g.get());
  return PumpUntil([&]() { return g->done; }) ? g->text : std::string();
}

TEST_F(EngineModal, AMessageBoxLeavesNothingPiledUp) {
  WatchedWebView* web = Add(testutil::DataUrl(testutil::kClockPage));
  ASSERT_TRUE(PumpUntil([&]() { return web->frames > 30; }, 60000)) << "the page animates";
  CefRefPtr<CefBrowser> b = web->GetBrowserHandler()->GetBrowser();
  ASSERT_TRUE(b);

  const size_t kFrameBytes = 400 * 320 * 4;
  const int frames = web->frames;
  const size_t grew = testutil::MessageBoxFor(host_->m_hWnd, 10000, 400 * kFrameBytes);
  EXPECT_EQ(web->frames, frames) << "the runtime did no work in the modal loop";
  EXPECT_LT(grew, 4 * kFrameBytes) << "private bytes grew by " << (grew >> 10) << " KiB";

  // A click as the box closes, before anything else ran.
  web->watching = true;
  const int64_t sent_at = testutil::WallMs();
  SendMessageW(host_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 120));
  SendMessageW(host_->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(110, 120));
  std::string down;
  ASSERT_TRUE(PumpUntil(
      [&]() {
        down = Text(b);
        return ClockIn(down) != 0 && !web->watching;
      },
      60000))
      << down;
  const int64_t click_delay = -testutil::ClockAge(ClockIn(down), sent_at);
  EXPECT_LT(click_delay, 200) << down;
  const int64_t frame_age = testutil::ClockAge(web->first_clock, web->first_at);
  EXPECT_LT(frame_age, 1000) << "the first frame shown afterwards is " << frame_age << " ms old";
  printf("modal loop: private bytes grew %u KiB; afterwards the first frame was %d ms old, and a "
         "click reached the page in %d ms\n",
         static_cast<unsigned>(grew >> 10), static_cast<int>(frame_age),
         static_cast<int>(click_delay));
}

}  // namespace
