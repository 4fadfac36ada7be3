// The application objects of the browser's processes: the common base that
// tells the process type, and one class per process kind.
#pragma once

#include <vector>

#include "cef_app.h"

namespace browser {

class ClientApp : public CefApp {
 public:
  enum ProcessType {
    BrowserProcess,
    RendererProcess,
    OtherProcess,
  };

  ClientApp();

  // From the "type" switch of an already filled command line.
  static ProcessType GetProcessType(CefRefPtr<CefCommandLine> command_line);

 protected:
  // Schemes whose cookies the browser keeps beside http and https; nothing
  // adds to it.
  std::vector<CefString> cookieable_schemes_;

 private:
  void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) override;
};

}  // namespace browser
