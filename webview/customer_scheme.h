// The "live" scheme: a page and an image served by the browser process.
#pragma once

#include <string>

#include "cef_scheme.h"

namespace browser {
namespace scheme {

// Answers "handler.html" with a page holding the request dump and
// "logo.png" from the module's resources; refuses anything else.
class ClientSchemeHandler : public CefResourceHandler {
 public:
  ClientSchemeHandler() {}

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirect_url) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    CefRefPtr<CefCallback> callback) override;
  void Cancel() override {}

 private:
  std::string data_;
  std::string mime_type_;
  size_t offset_ = 0;

  IMPLEMENT_REFCOUNTING(ClientSchemeHandler);
};

// A fresh handler for every request.
class ClientSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  ClientSchemeHandlerFactory() {}

  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name,
                                       CefRefPtr<CefRequest> request) override;

 private:
  IMPLEMENT_REFCOUNTING(ClientSchemeHandlerFactory);
};

// Registers the factory for "live" on the test host; the runtime must be
// running. A failure goes unreported.
void RegisterSchemeHandlers();

// Declares the scheme "client" (standard, CORS-enabled) to a registrar.
void RegisterCustomScheme(CefSchemeRegistrar* registrar);

}  // namespace scheme
}  // namespace browser
