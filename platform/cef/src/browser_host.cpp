// The browser process: initialisation and shutdown, browsers and their hosts.
#include <windows.h>

#include <mutex>

#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "base/cef_logging.h"
#include "browser_internal.h"
#include "chromium_engine.h"
#include "log_file.h"
#include "page_observer.h"

namespace cef_internal {

// Runs the browser-process side of a CEF-style API. CefInitialize builds one global Runtime,
// publishes it under g_rt_m, then starts the main task queue and the IO thread; CefShutdown undoes
// this in reverse, on the main thread only. HostImpl is the CefBrowserHost handed out for a
// BrowserImpl: input and view calls go to the browser's page through OnPage, while dev tools, keys
// and right clicks are posted to the main queue with PostMain, which CefDoMessageLoopWork drains.
// Browsers and popups get ids from the runtime's next_id and are kept in its browsers map, which
// shutdown empties. The application's standard custom schemes are recorded in the runtime in
// lowercase.
Runtime* g_rt = nullptr;
std::mutex g_rt_m;

// Starts null; CurrentPageObserver returns whatever is stored here, so callers must allow for
// null.
PageObserver* g_page_observer = nullptr;

PageObserver* CurrentPageObserver() { return g_page_observer; }

namespace {

// Holds a strong reference to its BrowserImpl, so the browser lives at least as long as any host
// handed out for it.
class HostImpl : public CefBrowserHost {
 public:
  explicit HostImpl(CefRefPtr<BrowserImpl> b) : b_(b) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return b_.get(); }
  // force_close is not consulted: forced and unforced closes both go through RequestClose.
  void CloseBrowser(bool force_close) override { b_->RequestClose(); }
  bool TryCloseBrowser() override {
    b_->RequestClose();
    // Always false: the close is only requested here and finishes later.
    return false;
  }
  void SetFocus(bool focus) override { SendFocusEvent(focus); }
  // Windowed browsers report their own window; windowless ones report the parent window from their
  // window info.
  HWND GetWindowHandle() override { return b_->windowed() ? b_->window : b_->info().parent_window; }
  HWND GetOpenerWindowHandle() override { return nullptr; }
  bool HasView() override { return false; }
  CefRefPtr<CefClient> GetClient() override { return b_->Client(); }
  double GetZoomLevel() override { return b_->zoom(); }
  void SetZoomLevel(double z) override { b_->set_zoom(z); }
  void StartDownload(const CefString& url) override {}
  void ShowDevTools(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings, const CefPoint&) override {
    // The reference is copied into a local so the lambda holds the browser by value and keeps it
    // alive until the task runs, whatever happens to this host.
    CefRefPtr<BrowserImpl> b = b_;
    PostMain(
        [b, info, client, settings]() { cef_internal::ShowDevTools(b, info, client, settings); });
  }
  void CloseDevTools() override {
    CefRefPtr<BrowserImpl> b = b_;
    PostMain([b]() { cef_internal::CloseDevTools(b); });
  }
  bool HasDevTools() override { return b_->dev_tools != nullptr; }
  bool IsWindowRenderingDisabled() override { return !b_->windowed(); }
  void WasResized() override {
    b_->OnPage([](Page* p) { p->Resized(); });
  }
  void WasHidden(bool hidden) override {
    b_->OnPage([hidden](Page* p) { p->SetHidden(hidden); });
  }
  // A screen info change is handled the same way as a resize.
  void NotifyScreenInfoChanged() override { WasResized(); }
  void Invalidate(PaintElementType type) override {
    b_->OnPage([type](Page* p) { p->Invalidate(type); });
  }
  void SendKeyEvent(const CefKeyEvent& event) override {
    CefKeyEvent e = event;
    // As Chromium does on Windows: a character event's key code is its
    // character, and that is what handlers read.
    if (e.type == KEYEVENT_CHAR) {
      // For example, a char event with windows_key_code 65 and no character gets character 65, and
      // unmodified_character 65 as well.
      if (!e.character) e.character = static_cast<wchar_t>(e.windows_key_code);
      if (!e.unmodified_character) e.unmodified_character = e.character;
    }
    CefRefPtr<BrowserImpl> b = b_;
    // Sent on the UI thread, the key meets the pre-key handler at once, while
    // the key message is handled: what the handler reads of the keyboard
    // (GetKeyState) is that message's state, not that of a later one. The
    // page gets it in turn with the rest of the input.
    if (OnMainThread()) {
      if (!b->PreKey(e)) PostMain([b, e]() { b->Key(e); });
      return;
    }
    // Off the UI thread, both steps run in one posted task, so the pre-key handler still sees the
    // key before the page does.
    PostMain([b, e]() {
      if (!b->PreKey(e)) b->Key(e);
    });
  }
  void SendMouseClickEvent(const CefMouseEvent& e, MouseButtonType type, bool up,
                           int count) override {
    b_->OnPage([e, type, up, count](Page* p) { p->MouseClick(e, type, up, count); });
    // The page always gets the click; a right button release also posts RightClick to the main
    // queue, after the page has had it.
    if (type == MBT_RIGHT && up) {
      CefRefPtr<BrowserImpl> b = b_;
      PostMain([b, e]() { RightClick(b, e); });
    }
  }
  void SendMouseMoveEvent(const CefMouseEvent& e, bool leave) override {
    b_->OnPage([e, leave](Page* p) { p->MouseMove(e, leave); });
  }
  void SendMouseWheelEvent(const CefMouseEvent& e, int dx, int dy) override {
    b_->OnPage([e, dx, dy](Page* p) { p->MouseWheel(e, dx, dy); });
  }
  void SendFocusEvent(bool set) override {
    b_->OnPage([set](Page* p) { p->Focus(set); });
  }
  void SendCaptureLostEvent() override {
    b_->OnPage([](Page* p) { p->CaptureLost(); });
  }
  void NotifyMoveOrResizeStarted() override {}
  // The rate is stored and returned exactly as given, with no range check here.
  int GetWindowlessFrameRate() override { return b_->frame_rate; }
  void SetWindowlessFrameRate(int rate) override { b_->frame_rate = rate; }
  void ImeSetComposition(const CefString& text,
                         const std::vector<CefCompositionUnderline>& underlines,
                         const CefRange& replacement, const CefRange& selection) override {
    // Converted to std::string first so the queued lambda owns its own copy of the text.
    std::string t = text.ToString();
    b_->OnPage(
        [t, underlines, selection](Page* p) { p->ImeSetComposition(t, underlines, selection); });
  }
  void ImeCommitText(const CefString& text, const CefRange&, int pos) override {
    std::string t = text.ToString();
    b_->OnPage([t](Page* p) { p->ImeCommitText(t); });
  }
  void ImeFinishComposingText(bool keep) override {
    b_->OnPage([](Page* p) { p->ImeFinishComposing(); });
  }
  void ImeCancelComposition() override {
    b_->OnPage([](Page* p) { p->ImeCancelComposition(); });
  }
  void DragTargetDragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e,
                           DragOperationsMask allowed) override {
    b_->OnPage([data, e, allowed](Page* p) { p->DragEnter(data, e, allowed); });
  }
  void DragTargetDragOver(const CefMouseEvent& e, DragOperationsMask allowed) override {
    b_->OnPage([e, allowed](Page* p) { p->DragOver(e, allowed); });
  }
  void DragTargetDragLeave() override {
    b_->OnPage([](Page* p) { p->DragLeave(); });
  }
  void DragTargetDrop(const CefMouseEvent& e) override {
    b_->OnPage([e](Page* p) { p->Drop(e); });
  }
  void DragSourceEndedAt(int x, int y, DragOperationsMask op) override {
    b_->OnPage([x, y, op](Page* p) { p->DragSourceEnded(x, y, op); });
  }
  void DragSourceSystemDragEnded() override {
    b_->OnPage([](Page* p) { p->DragSourceSystemEnded(); });
  }

 private:
  CefRefPtr<BrowserImpl> b_;
  IMPLEMENT_REFCOUNTING(HostImpl);
};

// Lives on the stack only while OnRegisterCustomSchemes runs in CefInitialize; all flags except
// is_standard are ignored.
class Registrar : public CefSchemeRegistrar {
 public:
  explicit Registrar(Runtime* rt) : rt_(rt) {}
  bool AddCustomScheme(const CefString& scheme, bool is_standard, bool, bool, bool, bool,
                       bool) override {
    // Empty names are rejected; non-standard schemes are accepted but not recorded. For example,
    // standard "MyApp" is stored as "myapp".
    if (scheme.empty()) return false;
    const std::string name = base::ToLower(scheme.ToString());
    if (is_standard) rt_->standard_schemes.insert(name);
    return true;
  }

 private:
  Runtime* rt_;
};

}  // namespace

// Each call returns a new HostImpl wrapping this browser.
CefRefPtr<CefBrowserHost> BrowserImpl::GetHost() { return new HostImpl(this); }

void BrowserImpl::Navigate(CefRefPtr<CefRequest> req) {
  if (!page_ || closing_ || !req) return;
  if (req->GetURL().ToString() != "chrome://crash") {
    CefRefPtr<CefRequestHandler> rh = client_ ? client_->GetRequestHandler() : nullptr;
    if (rh && rh->OnBeforeBrowse(this, GetMainFrame(), req, false)) return;
    // Checked again because the handler callback may have closed the browser or dropped its page.
    if (!page_ || closing_) return;
  }
  EnsureRenderer();
  page_->Navigate(req);
}

bool BrowserImpl::PreKey(const CefKeyEvent& event) {
  // Reports the key as handled when there is no page or the browser is closing, so the HostImpl
  // callers never go on to Key.
  if (!page_ || closing_) return true;
  CefRefPtr<CefKeyboardHandler> kh = client_ ? client_->GetKeyboardHandler() : nullptr;
  bool shortcut = false;
  // True only when a keyboard handler exists and consumes the event; the shortcut flag is not
  // used.
  return kh && kh->OnPreKeyEvent(this, event, nullptr, &shortcut);
}

void BrowserImpl::Key(const CefKeyEvent& event) {
  if (!page_ || closing_) return;
  CefRefPtr<CefKeyboardHandler> kh = client_ ? client_->GetKeyboardHandler() : nullptr;
  if (kh && kh->OnKeyEvent(this, event, nullptr)) return;
  // Checked again after the handler, which may have closed the browser.
  if (page_ && !closing_) page_->Key(event);
}

void BrowserImpl::OpenPopup(const std::string& url, cef_window_open_disposition_t disposition,
                            bool user_gesture) {
  CefRefPtr<CefLifeSpanHandler> lsh = client_ ? client_->GetLifeSpanHandler() : nullptr;
  CefPopupFeatures features;
  CefWindowInfo info;
  CefRefPtr<CefClient> client = client_;
  CefBrowserSettings settings;
  bool no_js = false;
  // The life span handler may cancel the popup or replace its window info, client and settings,
  // which is why they are passed as locals.
  bool cancel = lsh && lsh->OnBeforePopup(this, GetMainFrame(), url, CefString(), disposition,
                                          user_gesture, features, info, client, settings, &no_js);
  // A cleared client, a missing runtime or a shutdown in progress all stop the popup from being
  // created.
  if (cancel || !client || !g_rt || g_rt->shutting_down) return;
  int id = g_rt->next_id++;
  CefRefPtr<BrowserImpl> popup = new BrowserImpl(id, client, info, settings, true);
  // Registered in the map before Create, so the popup is already known by id while it is being
  // created.
  g_rt->browsers[id] = popup;
  popup->Create(url);
}

}  // namespace cef_internal

using namespace cef_internal;

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  // A second call while a runtime exists fails without touching it.
  if (g_rt) return false;
  // The log first, afresh: the settings' own complaints belong in it.
  OpenLogFile(LogFilePath(settings.log_file), settings.log_severity, true);
  if (settings.multi_threaded_message_loop || settings.single_process) {
    LOG(ERROR) << "unsupported settings: the runtime needs an external message pump";
    // The log is closed so a rejected start leaves nothing open.
    CloseLogFile();
    return false;
  }
  Runtime* rt = new Runtime();
  rt->app = application;
  rt->settings = settings;
  rt->command_line = CefCommandLine::CreateCommandLine();
  if (!settings.command_line_args_disabled) rt->command_line->InitFromString(GetCommandLineW());
  // The command line is made global before the application's OnBeforeCommandLineProcessing, which
  // gets an empty process type.
  SetGlobalCommandLine(rt->command_line);
  if (application) {
    application->OnBeforeCommandLineProcessing(CefString(), rt->command_line);
    Registrar registrar(rt);
    application->OnRegisterCustomSchemes(&registrar);
  }
  rt->cookies = CreateCookieManager();
  ChoosePageEngine(settings);
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    // Published only after the runtime is fully set up.
    g_rt = rt;
  }
  StartMainQueue(true);
  StartIoThread();
  CefRefPtr<CefBrowserProcessHandler> bph =
      application ? application->GetBrowserProcessHandler() : nullptr;
  // Called last, once both queues are running, so the handler can already create browsers.
  if (bph) bph->OnContextInitialized();
  return true;
}

void CefShutdown() {
  // Does nothing unless a runtime exists and the caller is on the main thread.
  if (!g_rt || !OnMainThread()) return;
  // Tasks still queued run below, after the engine has ended: none of them
  // may open a browser (and with it an engine) that nothing would close.
  g_rt->shutting_down = true;
  // Browsers still open are closed now, each through its close sequence.
  while (!g_rt->browsers.empty()) {
    // A reference is taken before CloseNow so the browser stays alive even if closing drops it
    // from the map; erasing by id afterwards removes the entry whether or not closing already did,
    // so each pass shrinks the map.
    CefRefPtr<BrowserImpl> b = g_rt->browsers.begin()->second;
    b->CloseNow();
    g_rt->browsers.erase(b->GetIdentifier());
  }
  // Order matters: engine, then renderer, then the remaining main tasks (creation tasks return
  // early because shutting_down is set), then the IO thread, the schemes and the main queue.
  ShutdownChromiumEngine();
  StopRenderer();
  RunMainTasks();
  StopIoThread();
  {
    std::lock_guard<std::mutex> l(g_rt->schemes_m);
    g_rt->schemes.clear();
  }
  StopMainQueue();
  Runtime* rt;
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    // Unpublished under the lock before the runtime is deleted; the log is closed last so every
    // earlier step can still write to it.
    rt = g_rt;
    g_rt = nullptr;
  }
  SetGlobalCommandLine(nullptr);
  delete rt;
  CloseLogFile();
}

void CefDoMessageLoopWork() {
  if (!g_rt) return;
  // Drains the main task queue once per call; this is the external pump the runtime needs.
  RunMainTasks();
}

// There is no built-in loop, so the embedder must call CefDoMessageLoopWork repeatedly.
void CefRunMessageLoop() { LOG(ERROR) << "CefRunMessageLoop is not supported"; }
void CefQuitMessageLoop() {}
void CefSetOSModalLoop(bool) {}

void CefEnableHighDPISupport() {
  // Looked up at run time in user32; if the function is not found, nothing happens.
  const auto fn =
      base::ModuleFunction<BOOL(WINAPI*)()>(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware");
  if (fn) fn();
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
  // Fails at once without a runtime or a client, or once shutdown has begun.
  if (!g_rt || g_rt->shutting_down || !client) return false;
  // Off-screen rendering must be switched on in both, as Chromium's runtime
  // requires; windowed browsers are not built.
  if (!window_info.windowless_rendering_enabled || !g_rt->settings.windowless_rendering_enabled) {
    LOG(ERROR) << "windowless rendering is not enabled in the settings and the window info";
    return false;
  }
  CefWindowInfo info = window_info;
  CefBrowserSettings bs = settings;
  CefString start = url;
  // The browser is created later on the main queue, so the result only tells whether the task was
  // posted, not whether a browser was made.
  return PostMain([info, client, bs, start]() {
    // Checked again because shutdown may have begun after the task was posted.
    if (!g_rt || g_rt->shutting_down) return;
    int id = g_rt->next_id++;
    CefRefPtr<BrowserImpl> b = new BrowserImpl(id, client, info, bs, false);
    g_rt->browsers[id] = b;
    b->Create(start);
  });
}
