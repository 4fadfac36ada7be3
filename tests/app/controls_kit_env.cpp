#include "controls_kit_env.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/scoped_handle.h"

namespace kittest {

namespace {

// Stands in for the browser control, which the layouts name but which
// these tests don't need.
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

class KitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ole_.emplace();
    HINSTANCE inst = GetModuleHandleW(nullptr);
    SOUI::CAutoRefPtr<SOUI::IRenderFactory> render;
    render.Attach(new SOUI::SRenderFactory_GDI());
    SOUI::CAutoRefPtr<SOUI::IImgDecoderFactory> decoder;
    decoder.Attach(new SOUI::SImgDecoderFactory_WIC());
    render->SetImgDecoderFactory(decoder);
    app_ = new SOUI::SApplication(render, inst, L"quorvale");
    // The skin class before the UI definition, the window classes before
    // the first layout: as the program does.
    app_->RegisterSkinClass<SOUI::SSkinVScrollbar>();
    app_->RegisterWindowClass<SOUI::SRadioBoxEx>();
    app_->RegisterWindowClass<SOUI::SHotKeyCtrlEx>();
    app_->RegisterWindowClass<FakeWebView>();
    SOUI::CAutoRefPtr<SOUI::SResProviderPE> pe;
    pe.Attach(new SOUI::SResProviderPE());
    ASSERT_TRUE(pe->Init(inst));
    // The kit's system skins first, then the program's resources.
    system_skins_ = app_->LoadSystemNamedResource(pe);
    app_->InitXmlNamedID(quorvale::kNamedIds, quorvale::kNamedIdCount, TRUE);
    ASSERT_TRUE(app_->AddResProvider(pe, L"uidef:xml_init"));
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
    ole_.reset();
  }

 private:
  std::optional<base::ScopedOleInitializer> ole_;
  SOUI::SApplication* app_ = nullptr;

 public:
  static UINT system_skins_;
};

UINT KitEnvironment::system_skins_ = 0;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace

UINT SystemSkinCount() { return KitEnvironment::system_skins_; }

SeenEvent Describe(SOUI::EventArgs* evt) {
  SeenEvent e;
  e.id = evt->GetID();
  e.from = evt->idFrom;
  if (evt->IsClass(SOUI::EventCBSelChange::GetClassName())) {
    e.value = static_cast<SOUI::EventCBSelChange*>(evt)->nCurSel;
  } else if (evt->IsClass(SOUI::EventScroll::GetClassName())) {
    auto* s = static_cast<SOUI::EventScroll*>(evt);
    e.value = s->nPos;
    e.value2 = s->nSbCode;
  } else if (evt->IsClass(SOUI::EventRENotify::GetClassName())) {
    e.value = static_cast<SOUI::EventRENotify*>(evt)->iNotify;
  } else if (evt->IsClass(quorvale::EventSetKey::GetClassName())) {
    auto* k = static_cast<quorvale::EventSetKey*>(evt);
    e.value = k->vKey;
    e.value2 = k->wModifiers;
  }
  if (evt->sender) {
    if (auto* w = dynamic_cast<SOUI::SWindow*>(evt->sender)) e.checked_at_fire = w->IsChecked();
  }
  return e;
}

RecordingHost::~RecordingHost() {
  if (IsWindow()) DestroyWindow();
}

bool RecordingHost::_HandleEvent(SOUI::EventArgs* evt) {
  events.push_back(Describe(evt));
  return false;
}

bool RecordingHost::Open() {
  // A tool window: closing it never posts quit to the test's thread.
  if (!Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return false;
  return true;
}

std::vector<SeenEvent> RecordingHost::Events(int id) const {
  std::vector<SeenEvent> out;
  for (const SeenEvent& e : events)
    if (e.id == id) out.push_back(e);
  return out;
}

void Click(SOUI::SHostWnd* host, SOUI::SWindow* ctrl) {
  SOUI::CPoint c = ctrl->GetWindowRect().CenterPoint();
  LPARAM lp = MAKELPARAM(c.x, c.y);
  ::SendMessageW(host->m_hWnd, WM_MOUSEMOVE, 0, lp);
  ::SendMessageW(host->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
  ::SendMessageW(host->m_hWnd, WM_LBUTTONUP, 0, lp);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace kittest
