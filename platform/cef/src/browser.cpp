// The browser process: initialisation and shutdown, browsers, the renderer
// process, resource loading and scheme handler factories.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "base/cef_logging.h"
#include "cef_app.h"
#include "cef_cookie.h"
#include "cef_parser.h"
#include "engine.h"
#include "runtime_internal.h"
#include "test/cef_test_hooks.h"
#include "values_internal.h"

namespace cef_internal {
namespace {

class BrowserImpl;

// Lowercases ASCII letters only; other bytes, including UTF-8 sequences, pass through unchanged,
// so scheme and host keys are case-insensitive only for plain ASCII.
std::string LowerAscii(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

void SplitUrl(const std::string& url, std::string& scheme, std::string& host) {
  scheme.clear();
  host.clear();
  size_t colon = url.find(':');
  if (colon == std::string::npos) return;
  scheme = LowerAscii(url.substr(0, colon));
  if (url.compare(colon + 1, 2, "//") != 0) return;
  size_t start = colon + 3;
  // The authority ends at the first '/', '?' or '#', or at the end of the string.
  size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Everything up to the last '@' is user info and is dropped before the port is cut off at the
  // first ':'.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  size_t port = authority.find(':');
  host = LowerAscii(authority.substr(0, port));
}

// Returns the executable's folder with its trailing separator, or an empty string when the path
// has no separator; SubprocessPath appends relative paths to it.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  // n is the number of characters written, so the wstring is built from exactly that many.
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

// Cookies -------------------------------------------------------------------

class CookieManagerImpl : public CefCookieManager {
 public:
  // Replaces the whole scheme list; the completion callback is queued for the IO thread after the
  // lock is released.
  void SetSupportedSchemes(const std::vector<CefString>& schemes,
                           CefRefPtr<CefCompletionCallback> callback) override {
    {
      std::lock_guard<std::mutex> l(m_);
      schemes_ = schemes;
    }
    if (callback) PostIo([callback]() { callback->OnComplete(); });
  }
  bool SetCookie(const CefString& url, const CefCookie& cookie,
                 CefRefPtr<CefCompletionCallback> callback) override {
    std::lock_guard<std::mutex> l(m_);
    // Cookies are keyed by URL, newline and name, so the same name under the same URL overwrites,
    // while the same name under two URLs gives two entries.
    cookies_[url.ToString() + "\n" + cookie.name.ToString()] = cookie;
    if (callback) PostIo([callback]() { callback->OnComplete(); });
    return true;
  }
  bool DeleteCookies(const CefString& url, const CefString& name,
                     CefRefPtr<CefCompletionCallback> callback) override {
    std::lock_guard<std::mutex> l(m_);
    std::string prefix = url.ToString() + "\n";
    for (auto it = cookies_.begin(); it != cookies_.end();) {
      // An empty URL deletes every cookie whatever the name; otherwise a key must start with the
      // exact URL and a newline, and an empty name matches every name under that URL.
      bool match = url.empty() || (it->first.compare(0, prefix.size(), prefix) == 0 &&
                                   (name.empty() || it->second.name == name));
      // erase returns the following iterator, so either branch advances the loop without skipping
      // entries.
      it = match ? cookies_.erase(it) : std::next(it);
    }
    if (callback) PostIo([callback]() { callback->OnComplete(); });
    return true;
  }
  std::vector<CefString> GetSupportedSchemes() override {
    std::lock_guard<std::mutex> l(m_);
    return schemes_;
  }

 private:
  std::mutex m_;
  std::vector<CefString> schemes_;
  std::map<std::string, CefCookie> cookies_;
  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

// Renderer process ----------------------------------------------------------

struct RendererHost {
  // Owned by the host; OnRendererGone or StopRenderer closes it and resets it to null.
  HANDLE process = nullptr;
  DWORD pid = 0;
  // Null whenever no renderer runs; it is changed only under g_rt_m, so senders that lock g_rt_m
  // never use a deleted channel.
  Channel* channel = nullptr;
  // Set by StopRenderer; it stops EnsureRenderer from starting another renderer and keeps
  // OnRendererGone from reporting the exit.
  bool shutting_down = false;
};

// Process-wide state of the browser process.
struct Runtime {
  bool initialized = false;
  CefRefPtr<CefApp> app;
  CefRefPtr<CefCommandLine> command_line;
  CefSettings settings;
  std::mutex schemes_m;
  // Keyed by lowercased (scheme, domain) and guarded by schemes_m; an empty domain is the fallback
  // that PickHandler uses when no exact host matches.
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> schemes;
  CefRefPtr<CookieManagerImpl> cookies;
  std::map<int, CefRefPtr<BrowserImpl>> browsers;  // UI thread only
  // Identifiers start at 1 and only grow; they are assigned in tasks on the main queue.
  int next_id = 1;
  RendererHost renderer;
};

// Null before CefInitialize and after CefShutdown; g_rt_m guards changes to this pointer and the
// lookups made from other threads.
Runtime* g_rt = nullptr;
std::mutex g_rt_m;

void SendToRenderer(uint32_t kind, const std::string& payload);
void EnsureRenderer();

// Resource loading -----------------------------------------------------------

class FetchJob;

// Given to the resource handler; step_ tells Resume whether the handler was answering for headers
// (kProcess) or for body data (kRead).
class FetchCallback : public CefCallback {
 public:
  FetchCallback(CefRefPtr<FetchJob> job, int step) : job_(job), step_(step) {}
  void Continue() override;
  void Cancel() override;

 private:
  CefRefPtr<FetchJob> job_;
  int step_;
  IMPLEMENT_REFCOUNTING(FetchCallback);
};

// Answers an asynchronous OnBeforeResourceLoad; Cancel counts the same as refusing.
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

  // The posted task keeps the job alive; if the IO queue refuses it, the load fails with
  // ERR_ABORTED at once and the result still returns through Finish.
  void Start() {
    CefRefPtr<FetchJob> self(this);
    if (!PostIo([self]() { self->BeforeLoad(); })) {
      result_.error = ERR_ABORTED;
      result_.url = request_->GetURL().ToString();
      Finish();
    }
  }

  // RV_CANCEL aborts and RV_CONTINUE_ASYNC leaves the job waiting for RequestCallbackImpl; any
  // other return value, or no request handler at all, goes straight on to PickHandler.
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

  // An answer that arrives after the job has finished is ignored.
  void Allowed(bool allow) {
    if (finished_) return;
    if (!allow) return Fail(ERR_ABORTED);
    PickHandler();
  }

  // Handler order: the request handler's GetResourceHandler, then a factory for the exact (scheme,
  // host), then one for the scheme with an empty domain, then the built-in data: and about:blank
  // answers, and last an error chosen by scheme.
  void PickHandler() {
    // The URL is read again because a redirect may have changed it since BeforeLoad.
    std::string url = request_->GetURL().ToString();
    result_.url = url;
    if (rh_) handler_ = rh_->GetResourceHandler(browser_, frame_, request_);
    std::string scheme, host;
    SplitUrl(url, scheme, host);
    if (!handler_) {
      CefRefPtr<CefSchemeHandlerFactory> factory;
      {
        // Locks g_rt_m before schemes_m, the same order as the registration functions; the factory
        // is copied out so Create runs with no lock held.
        std::lock_guard<std::mutex> l(g_rt_m);
        if (g_rt) {
          std::lock_guard<std::mutex> l2(g_rt->schemes_m);
          auto it = g_rt->schemes.find({scheme, host});
          if (it == g_rt->schemes.end()) it = g_rt->schemes.find({scheme, std::string()});
          if (it != g_rt->schemes.end()) factory = it->second;
        }
      }
      if (factory) handler_ = factory->Create(browser_, frame_, scheme, request_);
    }
    if (handler_) {
      // true means the handler will later call the kProcess callback when headers are ready; false
      // aborts the load.
      if (!handler_->ProcessRequest(request_, new FetchCallback(this, kProcess))) {
        return Fail(ERR_ABORTED);
      }
      return;
    }
    if (scheme == "data") return ServeData(url);
    // about:blank answers 200 text/html with an empty body, without any handler.
    if (url == "about:blank") {
      result_.status = 200;
      result_.mime_type = "text/html";
      return Finish();
    }
    // Example: "foo" has no colon, so SplitUrl leaves scheme empty and the load fails with
    // ERR_INVALID_URL.
    if (scheme.empty()) return Fail(ERR_INVALID_URL);
    // Network schemes have no transport here and fail as disconnected; any other unhandled scheme,
    // such as "mailto", fails with ERR_UNKNOWN_URL_SCHEME.
    if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" ||
        scheme == "wss")
      return Fail(ERR_INTERNET_DISCONNECTED);
    Fail(ERR_UNKNOWN_URL_SCHEME);
  }

  // Reached only when scheme is "data", so the first five characters are "data:" in some letter
  // case, and meta is everything from there to the first comma.
  void ServeData(const std::string& url) {
    size_t comma = url.find(',');
    if (comma == std::string::npos) return Fail(ERR_INVALID_URL);
    std::string meta = url.substr(5, comma - 5);
    std::string data = url.substr(comma + 1);
    // A ";base64" suffix is matched without regard to case and then removed, so
    // "data:text/plain;BASE64,..." gives the MIME type "text/plain".
    bool b64 = meta.size() >= 7 && LowerAscii(meta.substr(meta.size() - 7)) == ";base64";
    if (b64) meta.resize(meta.size() - 7);
    std::string decoded = CefURIDecode(data, true, UU_NONE).ToString();
    if (b64) {
      // A base64 payload that does not decode fails the load with ERR_INVALID_URL.
      CefRefPtr<CefBinaryValue> bin = CefBase64Decode(decoded);
      if (!bin) return Fail(ERR_INVALID_URL);
      // The body is sized first and filled in place; an empty result skips GetData because
      // &body[0] needs a non-empty string.
      result_.body.assign(bin->GetSize(), '\0');
      if (!result_.body.empty()) bin->GetData(&result_.body[0], result_.body.size(), 0);
    } else {
      result_.body = decoded;
    }
    // Parameters after the first ';' are dropped; "data:;charset=x,abc" leaves the type empty, so
    // it becomes text/plain.
    size_t semi = meta.find(';');
    result_.mime_type = meta.substr(0, semi);
    if (result_.mime_type.empty()) result_.mime_type = "text/plain";
    result_.status = 200;
    Finish();
  }

  // Runs on the IO thread for each FetchCallback answer: a Cancel aborts, a kProcess answer reads
  // headers once, and every successful answer then reads body data.
  void Resume(int step, bool ok) {
    if (finished_) return;
    if (!ok) return Fail(ERR_ABORTED);
    if (step == kProcess) {
      // A repeated kProcess Continue for the same handler is ignored, so headers are read only
      // once.
      if (headers_done_) return;
      headers_done_ = true;
      CefRefPtr<CefResponse> response = CefResponse::Create();
      int64_t length = -1;
      CefString redirect;
      handler_->GetResponseHeaders(response, length, redirect);
      if (!redirect.empty()) {
        // redirects_ counts across the whole job: ten redirects are followed and the eleventh
        // fails with ERR_TOO_MANY_REDIRECTS.
        if (++redirects_ > 10) return Fail(ERR_TOO_MANY_REDIRECTS);
        // The old handler is dropped and the new URL goes through the full handler choice again,
        // as a new request would.
        handler_ = nullptr;
        headers_done_ = false;
        request_->SetURL(redirect);
        return PickHandler();
      }
      result_.status = response->GetStatus();
      result_.mime_type = response->GetMimeType().ToString();
      // An error on the response fails the load, even though status and MIME type were already
      // stored.
      if (response->GetError() != ERR_NONE) return Fail(response->GetError());
    }
    ReadMore();
  }

  // Reads 4 KiB chunks until the handler returns false, which ends the body and finishes the load,
  // or returns true with nothing read, which leaves the job to wait for the kRead callback.
  void ReadMore() {
    char buf[4096];
    for (;;) {
      int got = 0;
      // Each call gets a new kRead callback; if the handler keeps one and calls it later, Resume
      // runs and ReadMore is entered again.
      if (!handler_->ReadResponse(buf, sizeof buf, got, new FetchCallback(this, kRead))) {
        return Finish();
      }
      if (got <= 0) return;  // data comes later through the callback
      // The body is capped at 64 MiB (67,108,864 bytes); a chunk that would go past that fails the
      // load with ERR_FILE_TOO_BIG.
      if (result_.body.size() + got > (64u << 20)) return Fail(ERR_FILE_TOO_BIG);
      result_.body.append(buf, got);
    }
  }

  // The handler is told to cancel before Finish drops it; the error is stored next to any status
  // and body already gathered.
  void Fail(cef_errorcode_t e) {
    result_.error = e;
    if (handler_) handler_->Cancel();
    Finish();
  }

  // finished_ makes sure the result goes out at most once, whichever path gets here. The result is
  // copied and done_ is cleared before posting, so the main thread gets its own copy and the job
  // no longer holds the callback.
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
  // Checked by Allowed and Resume, so callbacks that arrive late are dropped.
  bool finished_ = false;
  bool headers_done_ = false;
  int redirects_ = 0;
  IMPLEMENT_REFCOUNTING(FetchJob);
};

// The members are copied into the posted task, so the callback object may be released before the
// task runs.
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

// Browsers ------------------------------------------------------------------

class HostImpl;
class FrameImpl;

// A browser with exactly one main frame backed by a Page. Most calls through CefBrowser, CefFrame
// and CefBrowserHost queue work on the main thread through OnPage or LoadRequest, and those tasks
// are dropped once the browser is closing or has no page.
class BrowserImpl : public CefBrowser, public PageHost {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, const CefWindowInfo& info,
              const CefBrowserSettings& settings, bool popup)
      : id_(id), client_(client), info_(info), settings_(settings), popup_(popup) {}

  // CefBrowser.
  CefRefPtr<CefBrowserHost> GetHost() override;
  // Reads the page directly on the calling thread, and answers false when there is no page.
  bool CanGoBack() override { return page_ && page_->CanGoBack(); }
  void GoBack() override {
    OnPage([](Page* p) { p->GoBack(); });
  }
  bool CanGoForward() override { return page_ && page_->CanGoForward(); }
  void GoForward() override {
    OnPage([](Page* p) { p->GoForward(); });
  }
  bool IsLoading() override { return page_ && page_->IsLoading(); }
  void Reload() override {
    OnPage([](Page* p) { p->Reload(); });
  }
  void ReloadIgnoreCache() override { Reload(); }
  void StopLoad() override {
    OnPage([](Page* p) { p->Stop(); });
  }
  int GetIdentifier() override { return id_; }
  // Browsers are compared by identifier only.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return page_ && page_->HasDocument(); }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override {
    return name.empty() ? GetMainFrame() : nullptr;
  }
  // Before the close sequence ends there is exactly the main frame; after it there is none.
  size_t GetFrameCount() override { return closed_ ? 0 : 1; }
  // names gets one empty name, the main frame's.
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(1, CefString()); }
  // Only the renderer is a valid target. The frame is the browser id as I32, then the serialized
  // message as Bytes, the same layout OnRendererMessage reads. Fails when the browser is closed or
  // no renderer channel exists.
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (target != PID_RENDERER || !message || closed_) return false;
    Writer w;
    w.I32(id_);
    w.Bytes(SerializeMessage(message));
    std::lock_guard<std::mutex> l(g_rt_m);
    if (!g_rt || !g_rt->renderer.channel) return false;
    // Sent while holding g_rt_m, so OnRendererGone or StopRenderer cannot delete the channel
    // during the send.
    return g_rt->renderer.channel->Send(kProcessMessage, w.out);
  }

  // PageHost.
  CefRefPtr<CefBrowser> Browser() override { return this; }
  CefRefPtr<CefFrame> MainFrame() override { return GetMainFrame(); }
  CefRefPtr<CefClient> Client() override { return client_; }
  // The completion is wrapped so that a result arriving after the page is gone or closing has
  // begun is dropped; self keeps the browser alive until then.
  void Fetch(CefRefPtr<CefRequest> request, std::function<void(const FetchResult&)> done) override {
    CefRefPtr<BrowserImpl> self(this);
    CefRefPtr<CefRequestHandler> rh = client_ ? client_->GetRequestHandler() : nullptr;
    CefRefPtr<FetchJob> job =
        new FetchJob(this, GetMainFrame(), rh, request, [self, done](const FetchResult& r) {
          if (self->page_ && !self->closing_) done(r);
        });
    job->Start();
  }
  void ToRenderer(uint32_t kind, const std::string& payload) override {
    // kCrash is sent with an empty payload and no browser id; every other kind is prefixed with
    // this browser's id.
    if (kind == kCrash) {
      SendToRenderer(kCrash, std::string());
      return;
    }
    Writer w;
    w.I32(id_);
    w.out += payload;
    SendToRenderer(kind, w.out);
  }
  bool IsClosing() override { return closing_; }
  bool Transparent() override { return info_.transparent_painting_enabled != 0; }

  // Runtime side.
  void Create(const CefString& url) {
    // The page exists before OnAfterCreated, so the client can already use the browser; if the
    // handler closes it there, no renderer starts and nothing loads.
    page_ = CreatePage(this);
    CefRefPtr<CefLifeSpanHandler> lsh = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (lsh) lsh->OnAfterCreated(this);
    if (closing_) return;
    // The renderer has to exist before AnnounceToRenderer, because SendToRenderer drops messages
    // when there is no channel.
    EnsureRenderer();
    AnnounceToRenderer();
    page_->Start();
    // An empty start URL leaves the page without a navigation.
    if (!url.empty()) LoadUrl(url);
  }
  // The payload is the id and then the popup flag, each I32. This also runs for every live browser
  // when a new renderer starts, so a page that already has a document sends kContextCreated again.
  void AnnounceToRenderer() {
    Writer w;
    w.I32(id_);
    w.I32(popup_ ? 1 : 0);
    SendToRenderer(kBrowserCreated, w.out);
    if (page_ && page_->HasDocument()) ToRenderer(kContextCreated, std::string());
  }
  void LoadUrl(const CefString& url) {
    CefRefPtr<CefRequest> req = CefRequest::Create();
    req->SetURL(url);
    LoadRequest(req);
  }
  // Always posted, even from the main thread, so navigation happens after the caller returns;
  // EnsureRenderer runs first and starts a renderer again if the last one is gone.
  void LoadRequest(CefRefPtr<CefRequest> req) {
    CefRefPtr<BrowserImpl> self(this);
    PostMain([self, req]() {
      if (!self->page_ || self->closing_) return;
      EnsureRenderer();
      self->page_->Navigate(req);
    });
  }
  // Runs fn on the main thread with the page, or not at all if by then the page is gone or closing
  // has begun.
  void OnPage(std::function<void(Page*)> fn) {
    CefRefPtr<BrowserImpl> self(this);
    PostMain([self, fn]() {
      if (self->page_ && !self->closing_) fn(self->page_.get());
    });
  }
  // Null before Create and after the close sequence.
  Page* page() { return page_.get(); }
  // Runs the close sequence now: DoClose, renderer told, OnBeforeClose last.
  void CloseNow() {
    // closing_ makes the sequence run once; it also stops OnPage tasks, Fetch results and renderer
    // messages for this browser.
    if (closing_) return;
    closing_ = true;
    // keep holds a reference because erasing the map entry at the end may drop the last other one.
    CefRefPtr<BrowserImpl> keep(this);
    CefRefPtr<CefLifeSpanHandler> lsh = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (lsh) lsh->DoClose(this);
    if (page_) page_->Closing();
    Writer w;
    w.I32(id_);
    SendToRenderer(kBrowserDestroyed, w.out);
    // OnBeforeClose runs before closed_ is set, so GetMainFrame still returns a frame inside that
    // handler.
    if (lsh) lsh->OnBeforeClose(this);
    closed_ = true;
    page_.reset();
    // Removing the entry here is what lets CefShutdown's loop move on to the next browser.
    if (g_rt) g_rt->browsers.erase(id_);
  }
  void RequestClose() {
    CefRefPtr<BrowserImpl> self(this);
    PostMain([self]() { self->CloseNow(); });
  }
  bool closed() const { return closed_; }
  const CefWindowInfo& info() const { return info_; }
  void set_zoom(double z) { zoom_ = z; }
  double zoom() const { return zoom_; }
  // Default of 30 frames per second; it is only stored and returned by the windowless frame-rate
  // calls.
  int frame_rate = 30;
  bool has_dev_tools = false;

 private:
  int id_;
  CefRefPtr<CefClient> client_;
  CefWindowInfo info_;
  CefBrowserSettings settings_;
  bool popup_;
  bool closing_ = false;
  bool closed_ = false;
  // Stored and returned by the host's zoom calls; nothing else here reads it.
  double zoom_ = 0;
  std::unique_ptr<Page> page_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// GetMainFrame makes a new FrameImpl on every call; each holds a browser reference and acts on the
// same single page.
class FrameImpl : public CefFrame {
 public:
  explicit FrameImpl(CefRefPtr<BrowserImpl> b) : b_(b) {}
  // Valid until CloseNow sets closed_.
  bool IsValid() override { return !b_->closed(); }
  void Undo() override { Edit("undo"); }
  void Redo() override { Edit("redo"); }
  void Cut() override { Edit("cut"); }
  void Copy() override { Edit("copy"); }
  void Paste() override { Edit("paste"); }
  void Delete() override { Edit("delete"); }
  void SelectAll() override { Edit("select-all"); }
  void ViewSource() override {
    b_->OnPage([](Page* p) { p->ViewSource(); });
  }
  // A null visitor is ignored; otherwise it is called on the main thread with the page text, and
  // never if the page is gone by then.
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
  // script_url and start_line are not used; only the code text reaches the page.
  void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                         int start_line) override {
    std::string c = code.ToString();
    b_->OnPage([c](Page* p) { p->ExecuteJavaScript(c); });
  }
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  // The frame id is the browser id shifted left by 16 bits, so browser 3 gives 196608.
  int64_t GetIdentifier() override { return static_cast<int64_t>(b_->GetIdentifier()) << 16; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  // Read directly rather than posted; empty when there is no page.
  CefString GetURL() override { return b_->page() ? CefString(b_->page()->Url()) : CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return b_.get(); }

 private:
  // Edit commands reach the page as input lines such as "edit select-all".
  void Edit(const std::string& what) {
    b_->OnPage([what](Page* p) { p->Input("edit " + what); });
  }
  CefRefPtr<BrowserImpl> b_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// Formats "x y modifiers"; x=10, y=20, modifiers=0 gives "10 20 0".
std::string MouseText(const CefMouseEvent& e) {
  return std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.modifiers);
}

// GetHost makes a new HostImpl on every call. It forwards to the browser, and records most input
// as text lines in the page's input log through Log instead of dispatching it.
class HostImpl : public CefBrowserHost {
 public:
  explicit HostImpl(CefRefPtr<BrowserImpl> b) : b_(b) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return b_.get(); }
  // Both close calls queue the same close sequence; force_close is not used.
  void CloseBrowser(bool force_close) override { b_->RequestClose(); }
  // Returns false at once; the close happens later on the main thread.
  bool TryCloseBrowser() override {
    b_->RequestClose();
    return false;
  }
  void SetFocus(bool focus) override { SendFocusEvent(focus); }
  // The parent window from the window info given at creation.
  HWND GetWindowHandle() override { return b_->info().parent_window; }
  HWND GetOpenerWindowHandle() override { return nullptr; }
  bool HasView() override { return false; }
  CefRefPtr<CefClient> GetClient() override { return b_->Client(); }
  double GetZoomLevel() override { return b_->zoom(); }
  void SetZoomLevel(double z) override { b_->set_zoom(z); }
  void StartDownload(const CefString& url) override { Log("download " + url.ToString()); }
  void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&,
                    const CefPoint&) override {
    b_->has_dev_tools = true;
    Log("devtools show");
  }
  void CloseDevTools() override {
    b_->has_dev_tools = false;
    Log("devtools close");
  }
  bool HasDevTools() override { return b_->has_dev_tools; }
  bool IsWindowRenderingDisabled() override { return true; }
  void WasResized() override {
    b_->OnPage([](Page* p) { p->Resized(); });
  }
  void WasHidden(bool hidden) override {
    b_->OnPage([hidden](Page* p) { p->SetHidden(hidden); });
  }
  void NotifyScreenInfoChanged() override { WasResized(); }
  void Invalidate(PaintElementType type) override {
    b_->OnPage([type](Page* p) { p->Invalidate(type); });
  }
  void SendKeyEvent(const CefKeyEvent& event) override {
    CefKeyEvent e = event;
    b_->OnPage([e](Page* p) { p->Key(e); });
  }
  void SendMouseClickEvent(const CefMouseEvent& e, MouseButtonType type, bool up,
                           int count) override {
    // Example: button type 0 pressed once at (10,20) with no modifiers logs "click 10 20 0 0 down
    // 1".
    Log("click " + MouseText(e) + " " + std::to_string(type) + (up ? " up " : " down ") +
        std::to_string(count));
  }
  void SendMouseMoveEvent(const CefMouseEvent& e, bool leave) override {
    Log("move " + MouseText(e) + (leave ? " leave" : ""));
  }
  void SendMouseWheelEvent(const CefMouseEvent& e, int dx, int dy) override {
    Log("wheel " + MouseText(e) + " " + std::to_string(dx) + " " + std::to_string(dy));
  }
  void SendFocusEvent(bool set) override { Log(set ? "focus 1" : "focus 0"); }
  void SendCaptureLostEvent() override { Log("capture-lost"); }
  void NotifyMoveOrResizeStarted() override {}
  int GetWindowlessFrameRate() override { return b_->frame_rate; }
  void SetWindowlessFrameRate(int rate) override { b_->frame_rate = rate; }
  void ImeSetComposition(const CefString& text,
                         const std::vector<CefCompositionUnderline>& underlines,
                         const CefRange& replacement, const CefRange& selection) override {
    // Example: text "ab", selection 1..2 and one thick underline over 0..2 give "ime-set ab 1 2
    // [0,2,thick]".
    std::string line = "ime-set " + text.ToString() + " " + std::to_string(selection.from) + " " +
                       std::to_string(selection.to);
    for (const auto& u : underlines) {
      line += " [" + std::to_string(u.range.from) + "," + std::to_string(u.range.to) +
              (u.thick ? ",thick]" : ",thin]");
    }
    Log(line);
  }
  void ImeCommitText(const CefString& text, const CefRange&, int pos) override {
    Log("ime-commit " + text.ToString());
  }
  void ImeFinishComposingText(bool keep) override { Log("ime-finish"); }
  void ImeCancelComposition() override { Log("ime-cancel"); }
  void DragTargetDragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e,
                           DragOperationsMask allowed) override {
    b_->OnPage([data, allowed](Page* p) { p->DragEnter(data, allowed); });
  }
  void DragTargetDragOver(const CefMouseEvent& e, DragOperationsMask allowed) override {
    b_->OnPage([allowed](Page* p) { p->DragOver(allowed); });
  }
  void DragTargetDragLeave() override { Log("drag-leave"); }
  void DragTargetDrop(const CefMouseEvent& e) override { Log("drop " + MouseText(e)); }
  void DragSourceEndedAt(int x, int y, DragOperationsMask op) override {
    Log("drag-source-ended " + std::to_string(x) + " " + std::to_string(y) + " " +
        std::to_string(op));
  }
  void DragSourceSystemDragEnded() override { Log("drag-source-system-ended"); }

 private:
  // Lines are added on the main thread, and only while the browser has a page and is not closing.
  void Log(const std::string& line) {
    b_->OnPage([line](Page* p) { p->Input(line); });
  }
  CefRefPtr<BrowserImpl> b_;
  IMPLEMENT_REFCOUNTING(HostImpl);
};

CefRefPtr<CefBrowserHost> BrowserImpl::GetHost() { return new HostImpl(this); }
// After the close sequence there is no main frame.
CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
  if (closed_) return nullptr;
  return new FrameImpl(this);
}

// Looks the browser up by identifier in the map, which belongs to the UI thread; returns null for
// a null browser, before init, or once the browser has left the map.
CefRefPtr<BrowserImpl> FindBrowser(CefRefPtr<CefBrowser> browser) {
  if (!browser || !g_rt) return nullptr;
  auto it = g_rt->browsers.find(browser->GetIdentifier());
  return it == g_rt->browsers.end() ? nullptr : it->second;
}

// Renderer process management ------------------------------------------------

void SendToRenderer(uint32_t kind, const std::string& payload) {
  // The message is dropped silently when no renderer runs; the lock keeps the channel from being
  // deleted during the send.
  std::lock_guard<std::mutex> l(g_rt_m);
  if (g_rt && g_rt->renderer.channel) g_rt->renderer.channel->Send(kind, payload);
}

// Only kProcessMessage is handled. The payload is an I32 browser id and then Bytes, and anything
// malformed or not deserializable is dropped. Delivery moves to the main thread, where a browser
// that closed or left the map in the meantime gets nothing.
void OnRendererMessage(uint32_t kind, const std::string& payload) {
  if (kind != kProcessMessage) return;
  Reader r(payload);
  int id;
  std::string body;
  if (!r.I32(id) || !r.Bytes(body)) return;
  CefRefPtr<CefProcessMessage> message = DeserializeMessage(body);
  if (!message) return;
  PostMain([id, message]() {
    if (!g_rt) return;
    auto it = g_rt->browsers.find(id);
    if (it == g_rt->browsers.end() || it->second->IsClosing()) return;
    CefRefPtr<BrowserImpl> b = it->second;
    CefRefPtr<CefClient> client = b->Client();
    if (client) client->OnProcessMessageReceived(b.get(), PID_RENDERER, message);
  });
}

// UI thread: the renderer's pipe broke.
void OnRendererGone(Channel* channel) {
  if (!g_rt) return;
  RendererHost& rh = g_rt->renderer;
  // A notice from a channel that has already been replaced or detached is ignored, so only the
  // current renderer's loss is handled.
  if (rh.channel != channel) return;
  DWORD code = 0;
  if (rh.process) {
    // Waits up to five seconds so the process has exited and its exit code is final before it is
    // read.
    WaitForSingleObject(rh.process, 5000);
    GetExitCodeProcess(rh.process, &code);
    CloseHandle(rh.process);
  }
  {
    // The channel is cleared under the lock before Join and delete, so concurrent senders see null
    // rather than a freed channel.
    std::lock_guard<std::mutex> l(g_rt_m);
    rh.channel = nullptr;
  }
  channel->Join();
  delete channel;
  rh.process = nullptr;
  rh.pid = 0;
  // A clean exit (code 0), or any exit while StopRenderer runs, is not reported.
  if (rh.shutting_down || code == 0) return;
  cef_termination_status_t status = TS_ABNORMAL_TERMINATION;
  // Example: exit code 0xC0000005 is at or above 0xC0000000 and counts as a crash; code 1, which
  // TerminateRenderer and StopRenderer use, counts as killed; any other non-zero code is abnormal
  // termination.
  if (code >= 0xC0000000u)
    status = TS_PROCESS_CRASHED;
  else if (code == 1)
    status = TS_PROCESS_WAS_KILLED;
  // The map is copied first because a handler may close browsers and change the map while it is
  // being called.
  std::vector<CefRefPtr<BrowserImpl>> list;
  for (auto& b : g_rt->browsers) list.push_back(b.second);
  for (auto& b : list) {
    if (b->IsClosing()) continue;
    CefRefPtr<CefClient> client = b->Client();
    CefRefPtr<CefRequestHandler> h = client ? client->GetRequestHandler() : nullptr;
    // No renderer is started here; the next load or new browser starts one through EnsureRenderer.
    if (h) h->OnRenderProcessTerminated(b.get(), status);
  }
}

// Takes settings.browser_subprocess_path first, then the browser-subprocess-path switch, then the
// running executable itself; g_rt must be set.
std::wstring SubprocessPath() {
  std::wstring path = g_rt->settings.browser_subprocess_path.ToWString();
  if (path.empty() && g_rt->command_line->HasSwitch("browser-subprocess-path")) {
    path = g_rt->command_line->GetSwitchValue("browser-subprocess-path").ToWString();
  }
  if (path.empty()) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
  }
  // A path counts as absolute with a drive letter ("C:...") or a leading slash or backslash;
  // otherwise "bin\r.exe" becomes the program folder followed by "bin\r.exe".
  bool absolute = (path.size() > 1 && path[1] == L':') || path[0] == L'\\' || path[0] == L'/';
  return absolute ? path : ProgramFolder() + path;
}

// UI thread: starts the one renderer when none runs.
void EnsureRenderer() {
  // Returns at once if a renderer channel exists or shutdown has begun; a failed pipe or process
  // start leaves no renderer, and a later call tries again.
  if (!g_rt || g_rt->renderer.channel || g_rt->renderer.shutting_down) return;
  // The handles start out inheritable so the child can receive its pipe ends.
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  HANDLE child_in = nullptr, parent_out = nullptr, parent_in = nullptr, child_out = nullptr;
  if (!CreatePipe(&child_in, &parent_out, &sa, 0)) return;
  if (!CreatePipe(&parent_in, &child_out, &sa, 0)) {
    CloseHandle(child_in);
    CloseHandle(parent_out);
    return;
  }
  // The parent's own ends are made non-inheritable, so the child inherits only child_in and
  // child_out.
  SetHandleInformation(parent_out, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_in, HANDLE_FLAG_INHERIT, 0);

  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->SetProgram(SubprocessPath());
  cl->AppendSwitchWithValue("type", "renderer");
  // The child's handle values go in the cef-channel switch as decimal "in,out"; they are valid in
  // the child because the handles are inherited.
  cl->AppendSwitchWithValue("cef-channel",
                            std::to_string(reinterpret_cast<uintptr_t>(child_in)) + "," +
                                std::to_string(reinterpret_cast<uintptr_t>(child_out)));
  CefRefPtr<CefBrowserProcessHandler> bph =
      g_rt->app ? g_rt->app->GetBrowserProcessHandler() : nullptr;
  // The app may add switches before the command line is turned into text.
  if (bph) bph->OnBeforeChildProcessLaunch(cl);

  std::wstring text = cl->GetCommandLineString().ToWString();
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  // bInheritHandles is TRUE so the pipe ends reach the child; CREATE_NO_WINDOW starts it without a
  // console window.
  BOOL ok = CreateProcessW(nullptr, &text[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &si, &pi);
  // The parent closes its copies of the child ends whether or not the start worked, so the pipe
  // breaks once the child exits.
  CloseHandle(child_in);
  CloseHandle(child_out);
  if (!ok) {
    LOG(ERROR) << "renderer could not be started (" << GetLastError() << ")";
    CloseHandle(parent_in);
    CloseHandle(parent_out);
    return;
  }
  // Only the process handle is kept; the thread handle is closed.
  CloseHandle(pi.hThread);
  Channel* channel = new Channel(parent_in, parent_out);
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    g_rt->renderer.process = pi.hProcess;
    g_rt->renderer.pid = pi.dwProcessId;
    g_rt->renderer.channel = channel;
  }
  channel->Start(OnRendererMessage, [channel]() {
    if (!PostMain([channel]() { OnRendererGone(channel); })) {
      // The UI queue is gone (shutdown): the shutdown path joins the reader.
    }
  });
  // The app can add extra info; kInit is the first message the renderer gets, before any browser
  // announcement.
  CefRefPtr<CefListValue> extra = CefListValue::Create();
  if (bph) bph->OnRenderProcessThreadCreated(extra);
  channel->Send(kInit, SerializeList(extra));
  // Browsers that existed before this renderer, for example after a crash, are announced again so
  // the new renderer knows them.
  for (auto& b : g_rt->browsers) {
    if (!b.second->IsClosing() && b.second->page()) b.second->AnnounceToRenderer();
  }
}

// shutting_down is set before the channel is detached, so an OnRendererGone already queued returns
// early and EnsureRenderer will not start another renderer.
void StopRenderer() {
  RendererHost& rh = g_rt->renderer;
  rh.shutting_down = true;
  Channel* channel;
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    channel = rh.channel;
    rh.channel = nullptr;
  }
  if (!channel) return;
  // The renderer is asked to stop and its input is closed; it gets five seconds to exit, then it
  // is terminated with code 1 and waited for once more.
  channel->Send(kShutdown, std::string());
  channel->CloseWrite();
  if (rh.process) {
    if (WaitForSingleObject(rh.process, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(rh.process, 1);
      WaitForSingleObject(rh.process, 5000);
    }
    CloseHandle(rh.process);
    rh.process = nullptr;
  }
  // The channel is joined and deleted here; OnRendererGone later finds rh.channel no longer
  // matching and leaves it alone.
  channel->Join();
  delete channel;
}

// Accepts any non-empty scheme name; the flags are ignored and nothing is recorded.
class Registrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme, bool, bool, bool, bool, bool, bool) override {
    return !scheme.empty();
  }
};

}  // namespace

// Null before CefInitialize and after CefShutdown.
CefRefPtr<CefCommandLine> GlobalCommandLine() {
  std::lock_guard<std::mutex> l(g_rt_m);
  return g_rt ? g_rt->command_line : nullptr;
}

}  // namespace cef_internal

using namespace cef_internal;

// Fails on a second call while initialised, and for multi-threaded-loop or single-process
// settings. Steps: the command line, the app hooks, publishing the runtime under the lock,
// starting the queues, then OnContextInitialized last.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  if (g_rt) return false;
  if (settings.multi_threaded_message_loop || settings.single_process) {
    LOG(ERROR) << "unsupported settings: the runtime needs an external message pump";
    return false;
  }
  Runtime* rt = new Runtime();
  rt->app = application;
  rt->settings = settings;
  rt->command_line = CefCommandLine::CreateCommandLine();
  // Without command_line_args_disabled the process's own command line is parsed; otherwise the
  // command line stays as created.
  if (!settings.command_line_args_disabled) rt->command_line->InitFromString(GetCommandLineW());
  if (application) {
    // The app sees the command line before it registers custom schemes; the empty process type
    // passed here marks the browser process.
    application->OnBeforeCommandLineProcessing(CefString(), rt->command_line);
    Registrar registrar;
    application->OnRegisterCustomSchemes(&registrar);
  }
  rt->cookies = new CookieManagerImpl();
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    // The runtime is fully filled in before it becomes visible through g_rt.
    g_rt = rt;
    rt->initialized = true;
  }
  StartMainQueue(true);
  StartIoThread();
  CefRefPtr<CefBrowserProcessHandler> bph =
      application ? application->GetBrowserProcessHandler() : nullptr;
  if (bph) bph->OnContextInitialized();
  return true;
}

void CefShutdown() {
  // Runs only on the main thread and only when initialised; any other call returns silently.
  if (!g_rt || !OnMainThread()) return;
  // Browsers still open are closed now, each through its close sequence.
  while (!g_rt->browsers.empty()) {
    // Each pass takes the first browser; CloseNow removes it, and the erase here also removes a
    // browser whose close had already begun, since CloseNow then returns early, so the loop always
    // ends.
    CefRefPtr<BrowserImpl> b = g_rt->browsers.begin()->second;
    b->CloseNow();
    g_rt->browsers.erase(b->GetIdentifier());
  }
  // The renderer stops only after every browser has sent kBrowserDestroyed.
  StopRenderer();
  // Tasks already queued for the main thread run while g_rt still exists; tasks for browsers find
  // them closing and return.
  RunMainTasks();
  StopIoThread();
  {
    std::lock_guard<std::mutex> l(g_rt->schemes_m);
    g_rt->schemes.clear();
  }
  StopMainQueue();
  Runtime* rt;
  {
    // g_rt is cleared under the lock before delete, so lookups from other threads see null rather
    // than freed memory.
    std::lock_guard<std::mutex> l(g_rt_m);
    rt = g_rt;
    g_rt = nullptr;
  }
  delete rt;
}

// Main-thread tasks run only here, because CefRunMessageLoop only logs an error; nothing happens
// before init.
void CefDoMessageLoopWork() {
  if (!g_rt) return;
  RunMainTasks();
}

void CefRunMessageLoop() { LOG(ERROR) << "CefRunMessageLoop is not supported"; }
void CefQuitMessageLoop() {}
void CefSetOSModalLoop(bool) {}

// Looked up at run time, so nothing happens when user32 lacks SetProcessDPIAware.
void CefEnableHighDPISupport() {
  typedef BOOL(WINAPI * SetAware)();
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  SetAware fn =
      user32 ? reinterpret_cast<SetAware>(GetProcAddress(user32, "SetProcessDPIAware")) : nullptr;
  if (fn) fn();
}

// Returns whether the creation task was queued, not whether a browser was created; with no runtime
// or a null client it fails at once, and request_context is not used.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
  if (!g_rt || !client) return false;
  CefWindowInfo info = window_info;
  CefBrowserSettings bs = settings;
  CefString start = url;
  return PostMain([info, client, bs, start]() {
    if (!g_rt) return;
    // The browser goes into the map before Create, so OnAfterCreated and anything it triggers can
    // already find it by id.
    int id = g_rt->next_id++;
    CefRefPtr<BrowserImpl> b = new BrowserImpl(id, client, info, bs, false);
    g_rt->browsers[id] = b;
    b->Create(start);
  });
}

// Names are lowercased; a null factory removes the entry, and an empty domain registers the
// fallback for the whole scheme. Fails only before init or for an empty scheme.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (!g_rt || scheme_name.empty()) return false;
  std::lock_guard<std::mutex> l2(g_rt->schemes_m);
  auto key = std::make_pair(LowerAscii(scheme_name.ToString()), LowerAscii(domain_name.ToString()));
  if (factory)
    g_rt->schemes[key] = factory;
  else
    g_rt->schemes.erase(key);
  return true;
}

bool CefClearSchemeHandlerFactories() {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (!g_rt) return false;
  std::lock_guard<std::mutex> l2(g_rt->schemes_m);
  g_rt->schemes.clear();
  return true;
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (!g_rt) return nullptr;
  // The completion callback is queued for the IO thread; the same manager, made in CefInitialize,
  // is returned each time.
  if (callback) PostIo([callback]() { callback->OnComplete(); });
  return g_rt->cookies.get();
}

// Test hooks -----------------------------------------------------------------

namespace cef_test {

namespace {
// Looks the browser up again on the main thread by id, so a hook aimed at a browser that closed in
// the meantime does nothing; fn only sees browsers that have a page.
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
}  // namespace

void ConsoleMessage(CefRefPtr<CefBrowser> browser, const std::string& message,
                    const std::string& source, int line) {
  WithPage(browser, [message, source, line](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefDisplayHandler> dh = c ? c->GetDisplayHandler() : nullptr;
    // The message goes to the client's display handler on the main thread, if there is one.
    if (dh) dh->OnConsoleMessage(b, message, source, line);
  });
}

void FocusNode(CefRefPtr<CefBrowser> browser, bool has_node, bool editable) {
  WithPage(browser, [has_node, editable](BrowserImpl* b) {
    Writer w;
    // Two I32 flags; ToRenderer puts the browser id in front of them.
    w.I32(has_node ? 1 : 0);
    w.I32(editable ? 1 : 0);
    b->ToRenderer(kFocusNode, w.out);
  });
}

// OnBeforePopup may change info, client and settings in place; a true return or a cleared client
// cancels. Otherwise the popup is made like CreateBrowser, marked as a popup and started at url.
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
  // WithPage has already checked that the page exists.
  WithPage(browser, [show, rect](BrowserImpl* b) { b->page()->ShowPopupWidget(show, rect); });
}

namespace {

// The hooks fill in the fields; the id is always 1 and the MIME type is fixed, and the item counts
// as in progress until complete or canceled is set.
class DownloadItemImpl : public CefDownloadItem {
 public:
  bool IsValid() override { return true; }
  bool IsInProgress() override { return !complete && !canceled; }
  bool IsComplete() override { return complete; }
  bool IsCanceled() override { return canceled; }
  int64_t GetReceivedBytes() override { return received; }
  int64_t GetTotalBytes() override { return total; }
  uint32_t GetId() override { return 1; }
  CefString GetURL() override { return url; }
  CefString GetFullPath() override { return path; }
  CefString GetSuggestedFileName() override { return suggested; }
  CefString GetMimeType() override { return "application/octet-stream"; }
  bool complete = false, canceled = false;
  int64_t received = 0, total = 0;
  CefString url, path, suggested;
  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

// Pause, Resume and Cancel do nothing for these items.
class ItemCallback : public CefDownloadItemCallback {
 public:
  void Cancel() override {}
  void Pause() override {}
  void Resume() override {}
  IMPLEMENT_REFCOUNTING(ItemCallback);
};

class BeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  // Holds the whole download body in memory until Continue writes it.
  BeforeDownloadCallback(CefRefPtr<BrowserImpl> b, CefRefPtr<DownloadItemImpl> item,
                         std::string bytes)
      : b_(b), item_(item), bytes_(std::move(bytes)) {}
  void Continue(const CefString& path, bool show_dialog) override {
    CefRefPtr<BrowserImpl> b = b_;
    CefRefPtr<DownloadItemImpl> item = item_;
    std::string bytes = bytes_;
    // A save dialog is not shown off-screen; the path given is used.
    PostMain([b, item, bytes, path]() {
      // Nothing happens if the browser is closing by then.
      if (b->IsClosing()) return;
      CefRefPtr<CefClient> c = b->Client();
      CefRefPtr<CefDownloadHandler> dh = c ? c->GetDownloadHandler() : nullptr;
      item->path = path;
      // An empty path, or a file that cannot be opened, marks the download canceled; otherwise all
      // bytes are written in one call and received is set to total.
      FILE* f = path.empty() ? nullptr : _wfopen(path.c_str(), L"wb");
      if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        item->received = item->total;
        item->complete = true;
      } else {
        item->canceled = true;
      }
      // OnDownloadUpdated is called once, after success or cancel.
      if (dh) dh->OnDownloadUpdated(b.get(), item.get(), new ItemCallback());
    });
  }

 private:
  CefRefPtr<BrowserImpl> b_;
  CefRefPtr<DownloadItemImpl> item_;
  std::string bytes_;
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

}  // namespace

void StartDownload(CefRefPtr<CefBrowser> browser, const std::string& url,
                   const std::string& suggested_name, const std::string& bytes) {
  WithPage(browser, [url, suggested_name, bytes](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefDownloadHandler> dh = c ? c->GetDownloadHandler() : nullptr;
    // Without a download handler the download is dropped before any item exists.
    if (!dh) return;
    CefRefPtr<DownloadItemImpl> item = new DownloadItemImpl();
    item->url = url;
    item->suggested = suggested_name;
    item->total = static_cast<int64_t>(bytes.size());
    dh->OnBeforeDownload(b, item.get(), suggested_name, new BeforeDownloadCallback(b, item, bytes));
  });
}

void StartDrag(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data,
               cef_drag_operations_mask_t allowed, int x, int y) {
  WithPage(browser, [data, allowed, x, y](BrowserImpl* b) {
    CefRefPtr<CefClient> c = b->Client();
    CefRefPtr<CefRenderHandler> rh = c ? c->GetRenderHandler() : nullptr;
    bool started = rh && rh->StartDragging(b, data, allowed, x, y);
    // When no render handler starts the drag, the page's input log gets "drag-not-started".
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
    // Only hand and I-beam get their own system cursors; every other type shows the arrow.
    const wchar_t* id = type == CT_HAND ? IDC_HAND : type == CT_IBEAM ? IDC_IBEAM : IDC_ARROW;
    if (rh) rh->OnCursorChange(b, LoadCursorW(nullptr, id), type, CefCursorInfo());
  });
}

namespace {

// Empty strings become null, so absent certificate fields read as null.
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
    // An empty subject or issuer gives no principal; otherwise each call makes a new one.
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
  // The size counts the DER chain entries.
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
  // Only the first of Continue, Cancel and Settle has effect, through the exchange. Allowing loads
  // the URL again; refusing shows the failure for that URL. Both happen on the main thread, and
  // only if the browser still has a page.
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
  // Atomic, so the exchange picks exactly one winner even if calls race.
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
    // A true return hands the decision to the handler, which answers through callback now or
    // later.
    if (rh && rh->OnCertificateError(b, error, url, ssl_info, callback.get())) return;
    // Refused now: the load fails at once, before anything the handler
    // started (such as an error page) gets its turn.
    callback->Settle();
    if (b->page()) b->page()->Fail(url, error);
  });
}

void TerminateRenderer() {
  std::lock_guard<std::mutex> l(g_rt_m);
  // Exit code 1 is reported by OnRendererGone as TS_PROCESS_WAS_KILLED, unless shutdown is under
  // way.
  if (g_rt && g_rt->renderer.process) TerminateProcess(g_rt->renderer.process, 1);
}

unsigned long RendererProcessId() {
  std::lock_guard<std::mutex> l(g_rt_m);
  // 0 when no renderer runs.
  return g_rt ? g_rt->renderer.pid : 0;
}

// Reads the page directly rather than posting, so it belongs on the UI thread like FindBrowser;
// empty when the browser is unknown or has no page.
std::vector<std::string> TakeInputLog(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<BrowserImpl> b = FindBrowser(browser);
  return b && b->page() ? b->page()->TakeInputLog() : std::vector<std::string>();
}

std::vector<std::string> TakeScripts(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<BrowserImpl> b = FindBrowser(browser);
  return b && b->page() ? b->page()->TakeScripts() : std::vector<std::string>();
}

}  // namespace cef_test
