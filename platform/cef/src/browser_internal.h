// Shared state of the browser process and its browser object, for the
// runtime's parts: browsers and host, frames and loading, the renderer
// channel, cookies and downloads.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cef_app.h"
#include "cef_cookie.h"
#include "engine.h"
#include "page_observer.h"
#include "runtime_internal.h"
#include "source_window.h"
#include "values_internal.h"

namespace cef_internal {

class BrowserImpl;

// Part of every close (dev_tools.cpp): an inspected browser takes its tools
// along; a tools browser takes its window along and leaves its inspected one.
void DevToolsClosing(BrowserImpl* browser);
void DevToolsClosed(BrowserImpl* browser);

// A renderer whose channel broke, watched off the UI thread until its process
// has ended: by itself, or ended by the runtime when it doesn't in time.
struct EndingRenderer {
  base::ScopedHandle process;
  std::future<void> watcher;
  std::atomic<bool> ended{false};
  DWORD exit_code = 0;  // set before ended
};

struct RendererHost {
  base::ScopedHandle process;
  DWORD pid = 0;
  Channel* channel = nullptr;
  bool shutting_down = false;
  std::list<EndingRenderer> ending;  // UI thread
  // Set at shutdown: the watched renderers are ended at once.
  base::ScopedHandle stop_watching;
};

// Process-wide state of the browser process.
struct Runtime {
  CefRefPtr<CefApp> app;
  CefRefPtr<CefCommandLine> command_line;
  CefSettings settings;
  std::mutex schemes_m;
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> schemes;
  // Schemes with hosts: the built-in ones and custom ones declared standard.
  // Factories of any other scheme match by scheme alone.
  std::set<std::string> standard_schemes = {"http", "https", "ws", "wss", "ftp", "file"};
  CefRefPtr<CefCookieManager> cookies;
  std::map<int, CefRefPtr<BrowserImpl>> browsers;  // UI thread only
  int next_id = 1;
  RendererHost renderer;
  std::atomic<bool> shutting_down{false};  // CefShutdown began: no browser opens now
};

extern Runtime* g_rt;
extern std::mutex g_rt_m;
// Set only by the test library (testing/page_access.cpp).
extern PageObserver* g_page_observer;

// Renderer channel (renderer_channel.cpp).
void SendToRenderer(uint32_t kind, const std::string& payload);
// UI thread: starts the one renderer when none runs.
void EnsureRenderer();
void StopRenderer();

// The process-wide cookie store (cookies.cpp).
CefRefPtr<CefCookieManager> CreateCookieManager();

class BrowserImpl : public CefBrowser, public PageHost {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, const CefWindowInfo& info,
              const CefBrowserSettings& settings, bool popup)
      : id_(id), client_(client), info_(info), settings_(settings), popup_(popup) {}

  // CefBrowser.
  CefRefPtr<CefBrowserHost> GetHost() override;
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
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return page_ && page_->HasDocument(); }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override {
    return name.empty() ? GetMainFrame() : nullptr;
  }
  size_t GetFrameCount() override { return closed_ ? 0 : 1; }
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(1, CefString()); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    std::string body;
    if (target != PID_RENDERER || !message || closed_ || !SerializeMessage(message, body))
      return false;
    Writer w;
    w.I32(id_);
    w.Bytes(body);
    std::lock_guard<std::mutex> l(g_rt_m);
    if (!g_rt || !g_rt->renderer.channel) return false;
    return g_rt->renderer.channel->Send(kProcessMessage, w.out);
  }

  // PageHost.
  CefRefPtr<CefBrowser> Browser() override { return this; }
  CefRefPtr<CefFrame> MainFrame() override { return GetMainFrame(); }
  CefRefPtr<CefClient> Client() override { return client_; }
  void Fetch(CefRefPtr<CefRequest> request, std::function<void(const FetchResult&)> done) override;
  void ToRenderer(uint32_t kind, const std::string& payload) override {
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
  void OpenPopup(const std::string& url, cef_window_open_disposition_t disposition,
                 bool user_gesture) override;
  void Download(const std::string& url, const std::string& suggested_name,
                const std::string& bytes) override;
  void CertificateError(const std::string& url, cef_errorcode_t error,
                        CefRefPtr<CefSSLInfo> ssl_info) override;

  // Runtime side. page: the browser's own page (the developer tools'), or
  // null for one of the runtime's engine.
  void Create(const CefString& url, std::unique_ptr<Page> page = nullptr) {
    page_ = page ? std::move(page) : CreatePage(this);
    if (PageObserver* observer = CurrentPageObserver())
      page_ = observer->Observe(this, std::move(page_));
    CefRefPtr<CefLifeSpanHandler> lsh = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (lsh) lsh->OnAfterCreated(this);
    if (closing_) return;
    EnsureRenderer();
    AnnounceToRenderer();
    page_->Start();
    if (!url.empty()) LoadUrl(url);
  }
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
  void LoadRequest(CefRefPtr<CefRequest> req) {
    CefRefPtr<BrowserImpl> self(this);
    PostMain([self, req]() { self->Navigate(req); });
  }
  // UI thread: a load the program asked for; the request handler may refuse
  // it ("chrome://crash" is the engine's own and is not asked about).
  void Navigate(CefRefPtr<CefRequest> req);
  // UI thread: the keyboard handler's first look at a key; true when it
  // keeps the key from the page (or there is no page).
  bool PreKey(const CefKeyEvent& event);
  // UI thread: a key the pre-key handler let through passes the key handler
  // and reaches the page.
  void Key(const CefKeyEvent& event);
  void OnPage(std::function<void(Page*)> fn) {
    CefRefPtr<BrowserImpl> self(this);
    PostMain([self, fn]() {
      if (self->page_ && !self->closing_) fn(self->page_.get());
    });
  }
  Page* page() { return page_.get(); }
  // Runs the close sequence now: DoClose, renderer told, OnBeforeClose last.
  void CloseNow() {
    if (closing_) return;
    closing_ = true;
    CefRefPtr<BrowserImpl> keep(this);
    DevToolsClosing(this);
    CefRefPtr<CefLifeSpanHandler> lsh = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (lsh) lsh->DoClose(this);
    if (page_) page_->Closing();
    Writer w;
    w.I32(id_);
    SendToRenderer(kBrowserDestroyed, w.out);
    if (lsh) lsh->OnBeforeClose(this);
    closed_ = true;
    page_.reset();
    if (g_rt) g_rt->browsers.erase(id_);
    DevToolsClosed(this);
    CloseSourceWindow(id_);
  }
  void RequestClose() {
    CefRefPtr<BrowserImpl> self(this);
    PostMain([self]() { self->CloseNow(); });
  }
  bool closed() const { return closed_; }
  const CefWindowInfo& info() const { return info_; }
  void set_zoom(double z) { zoom_ = z; }
  double zoom() const { return zoom_; }
  int frame_rate = 30;
  // Windowed browsers are only ever developer tools.
  bool windowed() const { return info_.windowless_rendering_enabled == 0; }
  // The tools inspecting this browser; for a tools browser, its window and
  // the browser it inspects.
  CefRefPtr<BrowserImpl> dev_tools;
  HWND window = nullptr;
  int inspected_id = 0;

 private:
  int id_;
  CefRefPtr<CefClient> client_;
  CefWindowInfo info_;
  CefBrowserSettings settings_;
  bool popup_;
  bool closing_ = false;
  bool closed_ = false;
  double zoom_ = 0;
  std::unique_ptr<Page> page_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Developer tools (dev_tools.cpp). UI thread. Opens the tools of |inspected|
// as a windowed browser of |client| in a plain window of its own, or brings
// the open one to the front.
void ShowDevTools(CefRefPtr<BrowserImpl> inspected, const CefWindowInfo& info,
                  CefRefPtr<CefClient> client, const CefBrowserSettings& settings);
// Closes the tools of |inspected|, if open.
void CloseDevTools(CefRefPtr<BrowserImpl> inspected);

// A right click on a windowless browser (context_menu.cpp): the context-menu
// handler edits the default menu; what is left would be shown.
void RightClick(CefRefPtr<BrowserImpl> browser, const CefMouseEvent& event);

}  // namespace cef_internal
