// Frames and loading: the main frame object, resource loads through the
// request handler, scheme handler factories and data: URLs.
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>

#include "base/string_util.h"
#include "browser_internal.h"
#include "cef_parser.h"
#include "url_parts.h"

namespace cef_internal {
namespace {

// The scheme and host (lower case) that pick a scheme handler factory.
void SchemeAndHost(const std::string& url, std::string& scheme, std::string& host) {
  // PickHandler keys its factory lookup on this pair, so a scheme and a lower-cased host are
  // matched against what CefRegisterSchemeHandlerFactory stored. An empty scheme later leads
  // PickHandler to ERR_INVALID_URL.
  UrlParts parts;
  SplitUrl(url, &parts);
  scheme = parts.scheme;
  host = base::ToLower(parts.host);
}

// Resource loading -----------------------------------------------------------

class FetchJob;

// This is handed to the resource handler at each step. Continue and Cancel never call the job
// directly: they post Resume to the IO thread, so the job runs only there and not inside the
// handler's own call.
class FetchCallback : public CefCallback {
 public:
  // step_ is kProcess or kRead and tells Resume whether headers still have to be read.
  FetchCallback(CefRefPtr<FetchJob> job, int step) : job_(job), step_(step) {}
  void Continue() override;
  void Cancel() override;

 private:
  CefRefPtr<FetchJob> job_;
  int step_;
  IMPLEMENT_REFCOUNTING(FetchCallback);
};

// This answers OnBeforeResourceLoad when the handler returned RV_CONTINUE_ASYNC. Cancel is the
// same as refusing, which fails the load with ERR_ABORTED.
class RequestCallbackImpl : public CefRequestCallback {
 public:
  explicit RequestCallbackImpl(CefRefPtr<FetchJob> job) : job_(job) {}
  void Continue(bool allow) override;
  void Cancel() override { Continue(false); }

 private:
  CefRefPtr<FetchJob> job_;
  IMPLEMENT_REFCOUNTING(RequestCallbackImpl);
};

// One resource load, driven on the IO thread through the resource-handler
// protocol; the result goes back to the UI thread once.
class FetchJob : public CefBaseRefCounted {
 public:
  enum Step { kProcess = 1, kRead = 2 };
  FetchJob(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
           CefRefPtr<CefRequestHandler> rh, CefRefPtr<CefRequest> request,
           std::function<void(const FetchResult&)> done)
      : browser_(browser), frame_(frame), rh_(rh), request_(request), done_(done) {}

  // self keeps the job alive until the posted BeforeLoad runs. If the IO thread takes no task, the
  // job ends at once with ERR_ABORTED and the request's URL.
  void Start() {
    CefRefPtr<FetchJob> self(this);
    if (!PostIo([self]() { self->BeforeLoad(); })) {
      result_.error = ERR_ABORTED;
      result_.url = request_->GetURL().ToString();
      Finish();
    }
  }

  // RV_CANCEL fails the load and RV_CONTINUE_ASYNC waits for RequestCallbackImpl to call Allowed.
  // Any other value goes straight on to choosing a handler.
  void BeforeLoad() {
    result_.url = request_->GetURL().ToString();
    if (rh_) {
      cef_return_value_t rv =
          rh_->OnBeforeResourceLoad(browser_, frame_, request_, new RequestCallbackImpl(this));
      if (rv == RV_CANCEL) return Fail(ERR_ABORTED);
      if (rv == RV_CONTINUE_ASYNC) return;
    }
    PickHandler();
  }

  void Allowed(bool allow) {
    // An answer that arrives after the job has ended is ignored.
    if (finished_) return;
    if (!allow) return Fail(ERR_ABORTED);
    PickHandler();
  }

  // Handlers are tried in this order: the request handler's own, then a factory for the exact
  // (scheme, host), then one registered for the scheme with an empty host. After that come the
  // built-in data: and about:blank. The method runs again after each redirect, which is why
  // result_.url is refreshed here.
  void PickHandler() {
    std::string url = request_->GetURL().ToString();
    result_.url = url;
    if (rh_) handler_ = rh_->GetResourceHandler(browser_, frame_, request_);
    std::string scheme, host;
    SchemeAndHost(url, scheme, host);
    if (!handler_) {
      CefRefPtr<CefSchemeHandlerFactory> factory;
      {
        // The locks are taken in the same order as in the registration and clearing functions
        // (g_rt_m, then schemes_m), so none of them can wait on another in reverse.
        std::lock_guard<std::mutex> l(g_rt_m);
        if (g_rt) {
          std::lock_guard<std::mutex> l2(g_rt->schemes_m);
          auto it = g_rt->schemes.find({scheme, host});
          if (it == g_rt->schemes.end()) it = g_rt->schemes.find({scheme, std::string()});
          if (it != g_rt->schemes.end()) factory = it->second;
        }
      }
      // The factory is called only after both locks are released.
      if (factory) handler_ = factory->Create(browser_, frame_, scheme, request_);
    }
    if (handler_) {
      // True means the handler will call the kProcess callback later; false ends the load.
      if (!handler_->ProcessRequest(request_, new FetchCallback(this, kProcess))) {
        return Fail(ERR_ABORTED);
      }
      return;
    }
    if (scheme == "data") return ServeData(url);
    if (url == "about:blank") {
      result_.status = 200;
      result_.mime_type = "text/html";
      return Finish();
    }
    if (scheme.empty()) return Fail(ERR_INVALID_URL);
    if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" ||
        scheme == "wss")
      return Fail(ERR_INTERNET_DISCONNECTED);
    Fail(ERR_UNKNOWN_URL_SCHEME);
  }

  // For "data:text/html;base64,..." meta is "text/html;base64"; the suffix is stripped and the
  // MIME type becomes "text/html". For "data:,abc" the body is "abc" and the type falls back to
  // "text/plain". The body is percent-decoded before base64 decoding. Only the text before the
  // first ';' becomes the MIME type.
  void ServeData(const std::string& url) {
    size_t comma = url.find(',');
    if (comma == std::string::npos) return Fail(ERR_INVALID_URL);
    std::string meta = url.substr(5, comma - 5);
    std::string data = url.substr(comma + 1);
    bool b64 = meta.size() >= 7 && base::ToLower(meta.substr(meta.size() - 7)) == ";base64";
    if (b64) meta.resize(meta.size() - 7);
    std::string decoded = CefURIDecode(data, true, UU_NONE).ToString();
    if (b64) {
      CefRefPtr<CefBinaryValue> bin = CefBase64Decode(decoded);
      if (!bin) return Fail(ERR_INVALID_URL);
      result_.body.assign(bin->GetSize(), '\0');
      if (!result_.body.empty()) bin->GetData(&result_.body[0], result_.body.size(), 0);
    } else {
      result_.body = decoded;
    }
    size_t semi = meta.find(';');
    result_.mime_type = meta.substr(0, semi);
    if (result_.mime_type.empty()) result_.mime_type = "text/plain";
    result_.status = 200;
    Finish();
  }

  // Both steps end in ReadMore, but only kProcess reads headers. headers_done_ makes a repeated
  // Continue read them only once.
  void Resume(int step, bool ok) {
    if (finished_) return;
    if (!ok) return Fail(ERR_ABORTED);
    if (step == kProcess) {
      if (headers_done_) return;
      headers_done_ = true;
      CefRefPtr<CefResponse> response = CefResponse::Create();
      int64_t length = -1;
      CefString redirect;
      handler_->GetResponseHeaders(response, length, redirect);
      if (!redirect.empty()) {
        // Ten redirects are followed; the eleventh fails. A redirect drops the handler and chooses
        // a new one for the new URL.
        if (++redirects_ > 10) return Fail(ERR_TOO_MANY_REDIRECTS);
        handler_ = nullptr;
        headers_done_ = false;
        request_->SetURL(redirect);
        return PickHandler();
      }
      result_.status = response->GetStatus();
      result_.mime_type = response->GetMimeType().ToString();
      // Status and MIME type are kept even when the response reports an error.
      if (response->GetError() != ERR_NONE) return Fail(response->GetError());
    }
    ReadMore();
  }

  // False from ReadResponse means the data has ended, and the body is delivered. True with nothing
  // read means the handler will call the kRead callback, which returns here. The body is capped at
  // 64 << 20 = 67,108,864 bytes.
  void ReadMore() {
    char buf[4096];
    for (;;) {
      int got = 0;
      if (!handler_->ReadResponse(buf, sizeof buf, got, new FetchCallback(this, kRead))) {
        return Finish();
      }
      if (got <= 0) return;  // data comes later through the callback
      if (result_.body.size() + got > (64u << 20)) return Fail(ERR_FILE_TOO_BIG);
      result_.body.append(buf, got);
    }
  }

  // The running handler is told to stop before the result is sent.
  void Fail(cef_errorcode_t e) {
    result_.error = e;
    if (handler_) handler_->Cancel();
    Finish();
  }

  // finished_ lets the result go out at most once, so a late callback, Allowed or Fail does
  // nothing. done_ is copied and cleared before posting, so the callback runs on the main thread,
  // and the handler is released here.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    handler_ = nullptr;
    FetchResult r = result_;
    auto done = done_;
    done_ = nullptr;
    PostMain([done, r]() { done(r); });
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefRequestHandler> rh_;
  CefRefPtr<CefRequest> request_;
  std::function<void(const FetchResult&)> done_;
  CefRefPtr<CefResourceHandler> handler_;
  FetchResult result_;
  bool finished_ = false;
  bool headers_done_ = false;
  int redirects_ = 0;
  IMPLEMENT_REFCOUNTING(FetchJob);
};

// The copied job reference keeps the job alive until the posted Resume has run.
void FetchCallback::Continue() {
  CefRefPtr<FetchJob> job = job_;
  int step = step_;
  PostIo([job, step]() { job->Resume(step, true); });
}

void FetchCallback::Cancel() {
  CefRefPtr<FetchJob> job = job_;
  int step = step_;
  PostIo([job, step]() { job->Resume(step, false); });
}

void RequestCallbackImpl::Continue(bool allow) {
  CefRefPtr<FetchJob> job = job_;
  PostIo([job, allow]() { job->Allowed(allow); });
}

// This is the one frame a browser reports: main, focused, unnamed and without a parent. Every page
// action is forwarded through the browser's OnPage.
class FrameImpl : public CefFrame {
 public:
  explicit FrameImpl(CefRefPtr<BrowserImpl> b) : b_(b) {}
  bool IsValid() override { return !b_->closed(); }
  void Undo() override { Edit(EditCommand::kUndo); }
  void Redo() override { Edit(EditCommand::kRedo); }
  void Cut() override { Edit(EditCommand::kCut); }
  void Copy() override { Edit(EditCommand::kCopy); }
  void Paste() override { Edit(EditCommand::kPaste); }
  void Delete() override { Edit(EditCommand::kDelete); }
  void SelectAll() override { Edit(EditCommand::kSelectAll); }
  void ViewSource() override {
    CefRefPtr<BrowserImpl> b = b_;
    b_->OnPage([b](Page* p) {
      p->ViewSource();
      ShowSourceWindow(b->GetIdentifier(), b->info().parent_window, p->Url(), p->Source());
    });
  }
  void GetSource(CefRefPtr<CefStringVisitor> visitor) override {
    if (!visitor) return;
    b_->OnPage([visitor](Page* p) { visitor->Visit(CefString(p->Source())); });
  }
  void GetText(CefRefPtr<CefStringVisitor> visitor) override {
    if (!visitor) return;
    b_->OnPage([visitor](Page* p) { visitor->Visit(CefString(p->Text())); });
  }
  void LoadRequest(CefRefPtr<CefRequest> request) override {
    if (request) b_->LoadRequest(request);
  }
  void LoadURL(const CefString& url) override { b_->LoadUrl(url); }
  void LoadString(const CefString& s, const CefString& url) override {
    std::string html = s.ToString(), u = url.ToString();
    b_->OnPage([html, u](Page* p) { p->LoadString(html, u); });
  }
  void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                         int start_line) override {
    std::string c = code.ToString();
    b_->OnPage([c](Page* p) { p->ExecuteJavaScript(c); });
  }
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  // GetMainFrame returns a new object on each call, so frames are told apart by this value:
  // browser 3 gives 3 << 16 = 196608.
  int64_t GetIdentifier() override { return static_cast<int64_t>(b_->GetIdentifier()) << 16; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  // The URL is empty while the browser has no page.
  CefString GetURL() override { return b_->page() ? CefString(b_->page()->Url()) : CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return b_.get(); }

 private:
  void Edit(EditCommand command) {
    b_->OnPage([command](Page* p) { p->Edit(command); });
  }
  CefRefPtr<BrowserImpl> b_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// Decides the certificate question once: allowed loads go on as usual.
class CertificateCallback : public CefRequestCallback {
 public:
  CertificateCallback(CefRefPtr<BrowserImpl> b, std::string url, cef_errorcode_t error)
      : b_(b), url_(std::move(url)), error_(error) {}
  void Cancel() override { Continue(false); }
  // Decided by the caller, which reports the failure itself.
  void Settle() { done_ = true; }
  // exchange lets only the first of Continue, Cancel or Settle act; later calls return. The posted
  // step does nothing once the browser is closing or has no page.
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

// The wrapped callback delivers the result only if the browser still has a page and is not closing
// when it reaches the main thread. self keeps the browser alive until then.
void BrowserImpl::Fetch(CefRefPtr<CefRequest> request,
                        std::function<void(const FetchResult&)> done) {
  CefRefPtr<BrowserImpl> self(this);
  CefRefPtr<CefRequestHandler> rh = client_ ? client_->GetRequestHandler() : nullptr;
  CefRefPtr<FetchJob> job =
      new FetchJob(this, GetMainFrame(), rh, request, [self, done](const FetchResult& r) {
        if (self->page_ && !self->closing_) done(r);
      });
  job->Start();
}

// After the browser is closed there is no frame.
CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
  if (closed_) return nullptr;
  return new FrameImpl(this);
}

void BrowserImpl::CertificateError(const std::string& url, cef_errorcode_t error,
                                   CefRefPtr<CefSSLInfo> ssl_info) {
  CefRefPtr<CefRequestHandler> rh = client_ ? client_->GetRequestHandler() : nullptr;
  CefRefPtr<CertificateCallback> callback = new CertificateCallback(this, url, error);
  // Returning true leaves the decision to the handler through the callback.
  if (rh && rh->OnCertificateError(this, error, url, ssl_info, callback.get())) return;
  // Refused now: the load fails at once, before anything the handler
  // started (such as an error page) gets its turn.
  callback->Settle();
  if (page_) page_->Fail(url, error);
}

}  // namespace cef_internal

using namespace cef_internal;

// The scheme is stored in lower case. A null factory removes the entry, and an empty domain makes
// the entry PickHandler's fallback for any host. The result is false only when there is no runtime
// or the scheme name is empty.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (!g_rt || scheme_name.empty()) return false;
  std::lock_guard<std::mutex> l2(g_rt->schemes_m);
  std::string scheme = base::ToLower(scheme_name.ToString());
  // Non-standard schemes have no host part to match, so the domain is ignored.
  std::string domain =
      g_rt->standard_schemes.count(scheme) ? base::ToLower(domain_name.ToString()) : std::string();
  auto key = std::make_pair(scheme, domain);
  if (factory)
    g_rt->schemes[key] = factory;
  else
    g_rt->schemes.erase(key);
  return true;
}

// This removes every registered factory; the result is false only when there is no runtime.
bool CefClearSchemeHandlerFactories() {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (!g_rt) return false;
  std::lock_guard<std::mutex> l2(g_rt->schemes_m);
  g_rt->schemes.clear();
  return true;
}
