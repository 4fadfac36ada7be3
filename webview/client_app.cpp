#include "client_app.h"

namespace browser {

ClientApp::ClientApp() {}

ClientApp::ProcessType ClientApp::GetProcessType(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line->HasSwitch("type")) return BrowserProcess;
  const std::string type = command_line->GetSwitchValue("type").ToString();
  return type == "renderer" ? RendererProcess : OtherProcess;
}

void ClientApp::OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) {
  // No custom scheme is declared through the application object.
}

}  // namespace browser
