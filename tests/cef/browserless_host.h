// The program's side of a page with no browser around it, for tests that
// drive a page directly: every fetch it is asked for is refused, and the
// client is the one it was given (none by default).
#pragma once

#include <functional>
#include <string>

#include "cef_client.h"
#include "src/engine.h"

namespace testutil {

class BrowserlessHost : public cef_internal::PageHost {
 public:
  explicit BrowserlessHost(CefRefPtr<CefClient> client = nullptr) : client_(client) {}
  CefRefPtr<CefBrowser> Browser() override { return nullptr; }
  CefRefPtr<CefFrame> MainFrame() override { return nullptr; }
  CefRefPtr<CefClient> Client() override { return client_; }
  void Fetch(CefRefPtr<CefRequest>,
             std::function<void(const cef_internal::FetchResult&)> done) override {
    cef_internal::FetchResult refused;
    refused.error = ERR_ACCESS_DENIED;
    done(refused);
  }
  void ToRenderer(uint32_t, const std::string&) override {}
  bool IsClosing() override { return false; }
  bool Transparent() override { return false; }
  void OpenPopup(const std::string&, cef_window_open_disposition_t, bool) override {}
  void Download(const std::string&, const std::string&, const std::string&) override {}
  void CertificateError(const std::string&, cef_errorcode_t, CefRefPtr<CefSSLInfo>) override {}

 private:
  CefRefPtr<CefClient> client_;
};

}  // namespace testutil
