#include "app/kit_setup.h"

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "soui/soui.h"

namespace quorvale {

std::unique_ptr<SOUI::SApplication> CreateKitApplication(HINSTANCE module) {
  SOUI::CAutoRefPtr<SOUI::IRenderFactory> render;
  render.Attach(new SOUI::SRenderFactory_GDI());
  SOUI::CAutoRefPtr<SOUI::IImgDecoderFactory> decoder;
  decoder.Attach(new SOUI::SImgDecoderFactory_WIC());
  render->SetImgDecoderFactory(decoder);
  auto app = std::make_unique<SOUI::SApplication>(render, module, L"quorvale");
  // The skin class before the UI definition that names it, the window
  // classes before the first layout.
  app->RegisterSkinClass<SOUI::SSkinVScrollbar>();
  app->RegisterWindowClass<SOUI::SRadioBoxEx>();
  app->RegisterWindowClass<SOUI::SHotKeyCtrlEx>();
  SOUI::CAutoRefPtr<SOUI::SResProviderPE> pe;
  pe.Attach(new SOUI::SResProviderPE());
  if (!pe->Init(module)) return nullptr;
  app->LoadSystemNamedResource(pe);
  app->InitXmlNamedID(kNamedIds, kNamedIdCount, TRUE);
  if (!app->AddResProvider(pe, L"uidef:xml_init")) return nullptr;
  return app;
}

}  // namespace quorvale
