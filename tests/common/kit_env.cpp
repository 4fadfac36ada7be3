#include "kit_env.h"

#include "app/kit_setup.h"

namespace testutil {

namespace {

// Stands in for the browser control, which the layouts name but which
// tests without the browser runtime don't need.
class FakeWebView : public SOUI::SWindow {
  SOUI_CLASS_NAME(FakeWebView, SOUI::SWindow, L"webview")
 public:
  HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value,
                       BOOL bLoading) override {
    if (name == L"url") {
      url_ = value;
      return S_FALSE;
    }
    return SOUI::SWindow::SetAttribute(name, value, bLoading);
  }
  SOUI::SStringW url_;
};

SOUI::SApplication* g_app = nullptr;
UINT g_system_skins = 0;

}  // namespace

void KitEnvironment::SetUp() {
  ole_.emplace();
  HINSTANCE inst = GetModuleHandleW(nullptr);
  app_ = quorvale::CreateKitApplication(inst);
  ASSERT_TRUE(app_);
  // No layout is open yet: the stand-in takes the class's place.
  if (webview_ == kFakeWebView) {
    ASSERT_TRUE(app_->RegisterWindowClass<FakeWebView>(true));
  }
  // The set-up doesn't report what the system resources held: loading them
  // again over the same skins counts them.
  SOUI::CAutoRefPtr<SOUI::SResProviderPE> sys;
  sys.Attach(new SOUI::SResProviderPE());
  ASSERT_TRUE(sys->Init(inst));
  g_system_skins = app_->LoadSystemNamedResource(sys);
  notify_ = std::make_unique<SOUI::SNotifyCenter>();
  g_app = app_.get();
}

void KitEnvironment::TearDown() {
  g_app = nullptr;
  notify_.reset();
  app_.reset();
  ole_.reset();
}

SOUI::SApplication* KitApp() { return g_app; }

UINT SystemSkinCount() { return g_system_skins; }

}  // namespace testutil
