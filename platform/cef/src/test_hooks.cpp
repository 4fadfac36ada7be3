// Test hooks: make the scripted page do what a real page would.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "browser_internal.h"
#include "test/cef_test_hooks.h"

using namespace cef_internal;

namespace cef_test {

void WithPage(CefRefPtr<CefBrowser> browser, std::function<void(BrowserImpl*)> fn) {
  if (!browser) return;
  int id = browser->GetIdentifier();
  PostMain([id, fn]() {
    if (!g_rt) return;
    auto it = g_rt->browsers.find(id);
    if (it == g_rt->browsers.end() || it->second->IsClosing() || !it->second->page()) return;
    fn(it->second.get());
  });
}

void ConsoleMessage(CefRefPtr<CefBrowser> browser, const std::string& message,
                    const std::string& source, int line) {
  WithPage(browser, [message, source, line](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefDisplayHandler> dh = c ? c->GetDisplayHandler() : nullptr;
    if (dh) dh->OnConsoleMessage(b, message, source, line);
  });
}

void FocusNode(CefRefPtr<CefBrowser> browser, bool has_node, bool editable) {
  WithPage(browser, [has_node, editable](BrowserImpl* b) {
    Writer w;
    w.I32(has_node ? 1 : 0);
    w.I32(editable ? 1 : 0);
    b->ToRenderer(kFocusNode, w.out);
  });
}

void OpenPopup(CefRefPtr<CefBrowser> browser, const std::string& url,
               cef_window_open_disposition_t disposition, bool user_gesture) {
  WithPage(browser, [url, disposition, user_gesture](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefLifeSpanHandler> lsh = c ? c->GetLifeSpanHandler() : nullptr;
    CefPopupFeatures features;
    CefWindowInfo info;
    CefRefPtr<CefClient> client = c;
    CefBrowserSettings settings;
    bool no_js = false;
    bool cancel = lsh && lsh->OnBeforePopup(b, b->GetMainFrame(), url, CefString(), disposition,
                                            user_gesture, features, info, client, settings, &no_js);
    if (cancel || !client || !g_rt) return;
    int id = g_rt->next_id++;
    CefRefPtr<BrowserImpl> popup = new BrowserImpl(id, client, info, settings, true);
    g_rt->browsers[id] = popup;
    popup->Create(url);
  });
}

void ShowPopupWidget(CefRefPtr<CefBrowser> browser, bool show, const CefRect& rect) {
  WithPage(browser, [show, rect](BrowserImpl* b) { b->page()->ShowPopupWidget(show, rect); });
}

void StartDrag(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data,
               cef_drag_operations_mask_t allowed, int x, int y) {
  WithPage(browser, [data, allowed, x, y](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    bool started = rh && rh->StartDragging(b, data, allowed, x, y);
    if (!started) b->page()->Input("drag-not-started");
  });
}

void ImeRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& range,
                     const std::vector<CefRect>& bounds) {
  WithPage(browser, [range, bounds](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    if (rh) rh->OnImeCompositionRangeChanged(b, range, bounds);
  });
}

void ChangeCursor(CefRefPtr<CefBrowser> browser, cef_cursor_type_t type) {
  WithPage(browser, [type](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    const wchar_t* id = type == CT_HAND ? IDC_HAND : type == CT_IBEAM ? IDC_IBEAM : IDC_ARROW;
    if (rh) rh->OnCursorChange(b, LoadCursorW(nullptr, id), type, CefCursorInfo());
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

// Decides the certificate question once: allowed loads go on as usual.
class CertificateCallback : public CefRequestCallback {
 public:
  CertificateCallback(CefRefPtr<BrowserImpl> b, std::string url, cef_errorcode_t error)
      : b_(b), url_(std::move(url)), error_(error) {}
  void Cancel() override { Continue(false); }
  // Decided by the caller, which reports the failure itself.
  void Settle() { done_ = true; }
  void Continue(bool allow) override {
    if (done_.exchange(true)) return;
    CefRefPtr<BrowserImpl> b = b_;
    std::string url = url_;
    cef_errorcode_t error = error_;
    PostMain([b, url, error, allow]() {
      if (b->IsClosing() || !b->page()) return;
      if (allow)
        b->LoadUrl(url);
      else
        b->page()->Fail(url, error);
    });
  }

 private:
  CefRefPtr<BrowserImpl> b_;
  std::string url_;
  cef_errorcode_t error_;
  std::atomic<bool> done_{false};
  IMPLEMENT_REFCOUNTING(CertificateCallback);
};

}  // namespace

CefRefPtr<CefSSLInfo> MakeSslInfo(const TestCertificate& certificate) {
  return new SslInfo(certificate);
}

void CertificateError(CefRefPtr<CefBrowser> browser, const std::string& url, cef_errorcode_t error,
                      CefRefPtr<CefSSLInfo> ssl_info) {
  WithPage(browser, [url, error, ssl_info](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefRequestHandler> rh = c ? c->GetRequestHandler() : nullptr;
    CefRefPtr<CertificateCallback> callback = new CertificateCallback(b, url, error);
    if (rh && rh->OnCertificateError(b, error, url, ssl_info, callback.get())) return;
    // Refused now: the load fails at once, before anything the handler
    // started (such as an error page) gets its turn.
    callback->Settle();
    if (b->page()) b->page()->Fail(url, error);
  });
}

void TerminateRenderer() {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (g_rt && g_rt->renderer.process) TerminateProcess(g_rt->renderer.process, 1);
}

unsigned long RendererProcessId() {
  std::lock_guard<std::mutex> l(g_rt_m);
  return g_rt ? g_rt->renderer.pid : 0;
}

std::vector<std::string> TakeInputLog(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<BrowserImpl> b = FindBrowser(browser);
  return b && b->page() ? b->page()->TakeInputLog() : std::vector<std::string>();
}

std::vector<std::string> TakeScripts(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<BrowserImpl> b = FindBrowser(browser);
  return b && b->page() ? b->page()->TakeScripts() : std::vector<std::string>();
}

}  // namespace cef_test
