// The window kit as the program sets it up, over the test program's own
// resources, once for the whole program, with the notify center on the
// test's thread. A program registers one:
//   testing::AddGlobalTestEnvironment(new testutil::KitEnvironment(...));
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "base/scoped_handle.h"
#include "soui/soui.h"

namespace testutil {

class KitEnvironment : public testing::Environment {
 public:
  enum WebView {
    kBrowserWebView,  // the program's browser control
    kFakeWebView,     // a stand-in that keeps its "url" and shows nothing
  };
  explicit KitEnvironment(WebView webview = kBrowserWebView) : webview_(webview) {}
  void SetUp() override;
  void TearDown() override;

 private:
  WebView webview_;
  std::optional<base::ScopedOleInitializer> ole_;
  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SNotifyCenter> notify_;
};

// The application object of the test program; null before set-up.
SOUI::SApplication* KitApp();
// How many skins the kit's system resources give.
UINT SystemSkinCount();

}  // namespace testutil
