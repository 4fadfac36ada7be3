// Test hooks: each makes the page do what a real page would, through the
// runtime's page host. Test programs link this library; the programs do not.
#include "test/cef_test_hooks.h"

#include <windows.h>

#include "base/scoped_handle.h"
#include "input_recorder.h"
#include "page_access.h"
#include "src/runtime_internal.h"
#include "src/values_internal.h"

using cef_internal::Page;
using cef_internal::PageHost;
using cef_internal::PostToPage;

namespace cef_test {

namespace {
// Every page the runtime creates in a test program is observed.
const bool kAttached = (recorder::Attach(), true);
}  // namespace

void ConsoleMessage(CefRefPtr<CefBrowser> browser, const std::string& message,
                    const std::string& source, int line) {
  PostToPage(browser, [message, source, line](PageHost* host, Page*) {
    CefRefPtr<CefClient> c = host->Client();
    CefRefPtr<CefDisplayHandler> dh = c ? c->GetDisplayHandler() : nullptr;
    if (dh) dh->OnConsoleMessage(host->Browser(), message, source, line);
  });
}

void FocusNode(CefRefPtr<CefBrowser> browser, bool has_node, bool editable) {
  PostToPage(browser, [has_node, editable](PageHost* host, Page*) {
    cef_internal::Writer w;
    w.I32(has_node ? 1 : 0);
    w.I32(editable ? 1 : 0);
    host->ToRenderer(cef_internal::kFocusNode, w.out);
  });
}

void OpenPopup(CefRefPtr<CefBrowser> browser, const std::string& url,
               cef_window_open_disposition_t disposition, bool user_gesture) {
  PostToPage(browser, [url, disposition, user_gesture](PageHost* host, Page*) {
    host->OpenPopup(url, disposition, user_gesture);
  });
}

void ShowPopupWidget(CefRefPtr<CefBrowser> browser, bool show, const CefRect& rect) {
  PostToPage(browser, [show, rect](PageHost* host, Page*) {
    recorder::ShowPopup(host->Browser()->GetIdentifier(), show, rect);
  });
}

void StartDownload(CefRefPtr<CefBrowser> browser, const std::string& url,
                   const std::string& suggested_name, const std::string& bytes) {
  PostToPage(browser, [url, suggested_name, bytes](PageHost* host, Page*) {
    host->Download(url, suggested_name, bytes);
  });
}

void StartDrag(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data,
               cef_drag_operations_mask_t allowed, int x, int y) {
  PostToPage(browser, [data, allowed, x, y](PageHost* host, Page* page) {
    CefRefPtr<CefClient> c = host->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    bool started = rh && rh->StartDragging(host->Browser(), data, allowed, x, y);
    if (!started) recorder::Note(host->Browser()->GetIdentifier(), "drag-not-started");
  });
}

void ImeRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& range,
                     const std::vector<CefRect>& bounds) {
  PostToPage(browser, [range, bounds](PageHost* host, Page*) {
    CefRefPtr<CefClient> c = host->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    if (rh) rh->OnImeCompositionRangeChanged(host->Browser(), range, bounds);
  });
}

void ChangeCursor(CefRefPtr<CefBrowser> browser, cef_cursor_type_t type) {
  PostToPage(browser, [type](PageHost* host, Page*) {
    CefRefPtr<CefClient> c = host->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    const wchar_t* id = type == CT_HAND ? IDC_HAND : type == CT_IBEAM ? IDC_IBEAM : IDC_ARROW;
    if (rh) rh->OnCursorChange(host->Browser(), LoadCursorW(nullptr, id), type, CefCursorInfo());
  });
}

namespace {

CefRefPtr<CefBinaryValue> Bytes(const std::string& s) {
  return s.empty() ? nullptr : CefBinaryValue::Create(s.data(), s.size());
}

class Principal : public CefX509CertPrincipal {
 public:
  explicit Principal(const std::string& name) : name_(name) {}
  CefString GetDisplayName() override { return name_; }
  CefString GetCommonName() override { return name_; }

 private:
  std::string name_;
  IMPLEMENT_REFCOUNTING(Principal);
};

class Certificate : public CefX509Certificate {
 public:
  explicit Certificate(const TestCertificate& c) : c_(c) {}
  CefRefPtr<CefX509CertPrincipal> GetSubject() override {
    return c_.subject.empty() ? nullptr : new Principal(c_.subject);
  }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override {
    return c_.issuer.empty() ? nullptr : new Principal(c_.issuer);
  }
  CefRefPtr<CefBinaryValue> GetSerialNumber() override { return Bytes(c_.serial); }
  CefTime GetValidStart() override { return c_.valid_start; }
  CefTime GetValidExpiry() override { return c_.valid_expiry; }
  CefRefPtr<CefBinaryValue> GetDEREncoded() override { return Bytes(c_.der); }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() override { return Bytes(c_.pem); }
  size_t GetIssuerChainSize() override { return c_.chain_der.size(); }
  void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) override {
    chain.clear();
    for (auto& d : c_.chain_der) chain.push_back(Bytes(d));
  }
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) override {
    chain.clear();
    for (auto& p : c_.chain_pem) chain.push_back(Bytes(p));
  }

 private:
  TestCertificate c_;
  IMPLEMENT_REFCOUNTING(Certificate);
};

class SslInfo : public CefSSLInfo {
 public:
  explicit SslInfo(const TestCertificate& c) : status_(c.status), cert_(new Certificate(c)) {}
  cef_cert_status_t GetCertStatus() override { return status_; }
  CefRefPtr<CefX509Certificate> GetX509Certificate() override { return cert_; }

 private:
  cef_cert_status_t status_;
  CefRefPtr<CefX509Certificate> cert_;
  IMPLEMENT_REFCOUNTING(SslInfo);
};

}  // namespace

CefRefPtr<CefSSLInfo> MakeSslInfo(const TestCertificate& certificate) {
  return new SslInfo(certificate);
}

void CertificateError(CefRefPtr<CefBrowser> browser, const std::string& url, cef_errorcode_t error,
                      CefRefPtr<CefSSLInfo> ssl_info) {
  PostToPage(browser, [url, error, ssl_info](PageHost* host, Page*) {
    host->CertificateError(url, error, ssl_info);
  });
}

void TerminateRenderer() {
  unsigned long pid = cef_internal::RendererProcessId();
  if (!pid) return;
  base::ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (process) TerminateProcess(process.get(), 1);
}

unsigned long RendererProcessId() { return cef_internal::RendererProcessId(); }

std::vector<std::string> TakeInputLog(CefRefPtr<CefBrowser> browser) {
  return browser ? recorder::TakeInput(browser->GetIdentifier()) : std::vector<std::string>();
}

std::vector<std::string> TakeScripts(CefRefPtr<CefBrowser> browser) {
  return browser ? recorder::TakeScripts(browser->GetIdentifier()) : std::vector<std::string>();
}

unsigned long EnginePid() { return cef_internal::EnginePid(); }

int EnginePageCount() { return cef_internal::EnginePageCount(); }

bool InitializedSettings(CefSettings* settings) { return cef_internal::RuntimeSettings(settings); }

void ReplaceSaveDialog(std::function<bool(std::wstring* path)> dialog) {
  recorder::SetSaveDialog(std::move(dialog));
}

void ReplaceEngineLookup(std::function<bool(const std::string& unix_path)> exists) {
  recorder::SetEngineLookup(std::move(exists));
}

}  // namespace cef_test
