// Shared by the tests of the real page engine: a fixture whose runtime runs
// the engine with a profile of the test's own, and a click as the webview
// control sends one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cef_browser.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/engine.h"
#include "test_util.h"

namespace testutil {

// Skipped where the engine can't run; fails where the runtime doesn't start
// or doesn't pick the engine. The runtime ends with the test.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    std::wstring cache = profile_.path();
    cache.pop_back();
    ASSERT_TRUE(InitializeWithCache(cache, log_file_));
    initialized_ = true;
    ASSERT_TRUE(cef_internal::ChromiumChosen());
  }
  void TearDown() override {
    if (initialized_) CefShutdown();
  }

  // A browser on html whose page has loaded and painted, with focus.
  CefRefPtr<RecordingClient> Open(const std::string& html) {
    CefRefPtr<RecordingClient> c = new RecordingClient();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(info, c.get(), DataUrl(html), CefBrowserSettings(), nullptr));
    EXPECT_TRUE(PumpUntil([&]() { return c->browser && c->loads > 0 && c->frames > 0; }));
    if (c->browser) c->browser->GetHost()->SetFocus(true);
    return c;
  }

  TempDir profile_;
  std::wstring log_file_;  // the runtime's log, when set before SetUp
  bool initialized_ = false;
};

// A left click at (x, y) of the view, the pointer moved there first.
inline void Click(CefRefPtr<CefBrowserHost> host, int x, int y) {
  CefMouseEvent e;
  e.x = x;
  e.y = y;
  host->SendMouseMoveEvent(e, false);
  host->SendMouseClickEvent(e, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(e, MBT_LEFT, true, 1);
}

}  // namespace testutil
