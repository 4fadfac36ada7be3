#include "app/kit_setup.h"

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "soui/soui.h"
#include "webview/cef_webview.h"

namespace quorvale {

void RegisterOwnClasses(SOUI::SApplication* app) {
  app->RegisterSkinClass<SOUI::SSkinVScrollbar>();
  app->RegisterWindowClass<SOUI::SRadioBoxEx>();
  app->RegisterWindowClass<SOUI::SHotKeyCtrlEx>();
  app->RegisterWindowClass<SOUI::SCefWebView>();
}

std::unique_ptr<SOUI::SApplication> CreateKitApplication(HINSTANCE module,
                                                         SOUI::ILog4zManager** log_out) {
  SOUI::CAutoRefPtr<SOUI::IRenderFactory> render;
  render.Attach(new SOUI::SRenderFactory_GDI());
  SOUI::CAutoRefPtr<SOUI::SImgDecoderFactory_WIC> decoder;
  decoder.Attach(new SOUI::SImgDecoderFactory_WIC());
  // The imaging libraries load while the rest of start-up runs.
  decoder->WarmUp();
  render->SetImgDecoderFactory(decoder);

  SOUI::CAutoRefPtr<SOUI::ILog4zManager> log;
  if (log_out) {
    SOUI::ILog4zManager* made = nullptr;
    if (SOUI::CreateLog4zManager(&made) && made) {
      log.Attach(made);
      log->CreateLogger(kProgramLoggerName);
      log->Start();
    }
    *log_out = log;
    if (log) log->AddRef();
  }

  auto app = std::make_unique<SOUI::SApplication>(render, module, L"quorvale",
                                                  new SOUI::SObjectDefaultRegister());
  RegisterOwnClasses(app.get());
  app->SetLogManager(log);

  SOUI::CAutoRefPtr<SOUI::SResProviderPE> sys;
  sys.Attach(new SOUI::SResProviderPE());
  if (!sys->Init(module)) return nullptr;
  app->LoadSystemNamedResource(sys);
  sys = nullptr;

  SOUI::CAutoRefPtr<SOUI::SResProviderPE> pe;
  pe.Attach(new SOUI::SResProviderPE());
  if (!pe->Init(module)) return nullptr;
  app->InitXmlNamedID(kNamedIds, kNamedIdCount, TRUE);
  if (!app->AddResProvider(pe, L"uidef:xml_init")) return nullptr;
  return app;
}

}  // namespace quorvale
