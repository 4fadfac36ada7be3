// The page engine behind the browser objects. A browser owns one Page and
// hands it typed calls (navigation, view changes, input); the page reports
// back through its PageHost, which the browser implements. Two engines
// implement Page: the scripted engine (scripted_engine.cpp) and the one that
// drives Chromium over its debugging protocol (chromium_*.cpp);
// page_engines.cpp picks one per runtime and creates the pages.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef_client.h"

namespace cef_internal {

// Result of one resource load.
struct FetchResult {
  cef_errorcode_t error = ERR_NONE;
  int status = 0;
  std::string mime_type;
  std::string body;
  std::string url;  // final URL after redirects
};

// What a page may ask of its browser. UI thread.
class PageHost {
 public:
  virtual ~PageHost() {}
  virtual CefRefPtr<CefBrowser> Browser() = 0;
  virtual CefRefPtr<CefFrame> MainFrame() = 0;
  virtual CefRefPtr<CefClient> Client() = 0;
  // The client's handlers; null without a client or such a handler.
  CefRefPtr<CefRenderHandler> RenderHandler() {
    CefRefPtr<CefClient> c = Client();
    return c ? c->GetRenderHandler() : nullptr;
  }
  CefRefPtr<CefLoadHandler> LoadHandler() {
    CefRefPtr<CefClient> c = Client();
    return c ? c->GetLoadHandler() : nullptr;
  }
  CefRefPtr<CefDisplayHandler> DisplayHandler() {
    CefRefPtr<CefClient> c = Client();
    return c ? c->GetDisplayHandler() : nullptr;
  }
  // Loads through the request handler, scheme handler factories and data:
  // URLs on the IO thread; done runs on the UI thread.
  virtual void Fetch(CefRefPtr<CefRequest> request,
                     std::function<void(const FetchResult&)> done) = 0;
  // Sends a channel message about this browser to the renderer.
  virtual void ToRenderer(uint32_t kind, const std::string& payload) = 0;
  virtual bool IsClosing() = 0;
  // The window info asked for a transparent background.
  virtual bool Transparent() = 0;
  // Whether the page's requests are offered to the program's loading and
  // its traffic is watched; not for the developer tools' front end, which
  // the engine serves itself.
  virtual bool ProgramLoading() { return true; }
  // The page opens a window: the life span handler's OnBeforePopup decides;
  // unless it cancels, a popup browser opens on url.
  virtual void OpenPopup(const std::string& url, cef_window_open_disposition_t disposition,
                         bool user_gesture) = 0;
  // The page downloads bytes: the download handler's OnBeforeDownload picks
  // the path, then OnDownloadUpdated reports the file written (or not).
  virtual void Download(const std::string& url, const std::string& suggested_name,
                        const std::string& bytes) = 0;
  // Loading url met a certificate problem: unless the request handler's
  // OnCertificateError takes it and then allows the request, the load fails
  // with error.
  virtual void CertificateError(const std::string& url, cef_errorcode_t error,
                                CefRefPtr<CefSSLInfo> ssl_info) = 0;
};

// Editing commands of the frame.
enum class EditCommand { kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll };

// UI thread. Input reaches the page only after the browser's own rules
// (keys pass the keyboard handler first).
class Page {
 public:
  virtual ~Page() {}
  virtual void Start() = 0;
  // A load the program asked for, past OnBeforeBrowse.
  virtual void Navigate(CefRefPtr<CefRequest> request) = 0;
  virtual void LoadString(const std::string& html, const std::string& url) = 0;
  virtual void Reload() = 0;
  virtual void Stop() = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual bool HasDocument() = 0;
  virtual std::string Url() = 0;
  virtual std::string Source() = 0;
  virtual std::string Text() = 0;
  virtual void ExecuteJavaScript(const std::string& code) = 0;
  // The runtime shows the source itself; an engine has nothing to add.
  virtual void ViewSource() {}
  virtual void Resized() = 0;
  virtual void Invalidate(cef_paint_element_type_t type) = 0;
  virtual void SetHidden(bool hidden) = 0;

  // Input.
  virtual void MouseClick(const CefMouseEvent& event, cef_mouse_button_type_t button, bool up,
                          int count) = 0;
  virtual void MouseMove(const CefMouseEvent& event, bool leave) = 0;
  virtual void MouseWheel(const CefMouseEvent& event, int dx, int dy) = 0;
  virtual void Key(const CefKeyEvent& event) = 0;
  virtual void Focus(bool focused) = 0;
  // Neither engine keeps a capture of its own, nor tracks drags the
  // runtime reports after the fact: these tell it nothing unless overridden.
  virtual void CaptureLost() {}
  virtual void ImeSetComposition(const std::string& text,
                                 const std::vector<CefCompositionUnderline>& underlines,
                                 const CefRange& selection) = 0;
  virtual void ImeCommitText(const std::string& text) = 0;
  virtual void ImeFinishComposing() = 0;
  virtual void ImeCancelComposition() = 0;
  virtual void Edit(EditCommand command) = 0;
  virtual void DragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& event,
                         cef_drag_operations_mask_t allowed) = 0;
  virtual void DragOver(const CefMouseEvent& event, cef_drag_operations_mask_t allowed) = 0;
  virtual void DragLeave() {}
  virtual void Drop(const CefMouseEvent&) {}
  // A drag the page started ended (at x, y with op), or the system's part of it.
  virtual void DragSourceEnded(int, int, cef_drag_operations_mask_t) {}
  virtual void DragSourceSystemEnded() {}

  virtual void Closing() = 0;
  // A load that failed before reaching the page (certificate refused).
  virtual void Fail(const std::string& url, cef_errorcode_t error) = 0;
};

// The page engine for new browsers (page_engines.cpp): chosen once at
// CefInitialize, the real engine when it can run here unless the
// environment says QUORVALE_PAGE_ENGINE=scripted (as the tests do); the
// choice and its reason go to the log.
void ChoosePageEngine(const CefSettings& settings);
bool ChromiumChosen();
// What the scripted engine's view says instead of a page that only the
// Chromium engine could show (one none of the program's loading serves):
// that the page needs it, and why it isn't used, as far as the choice knows.
std::string ScriptedNotice();
std::unique_ptr<Page> CreatePage(PageHost* host);

std::unique_ptr<Page> CreateScriptedPage(PageHost* host);
std::unique_ptr<Page> CreateChromiumPage(PageHost* host);

// Device pixels of a logical length at a scale factor: rounded to single
// precision before the floor (the x87 unit would keep 179.99999 for
// 100 * 1.8f), so frames match what embedders compute.
inline int DevicePixels(int logical, float scale) {
  volatile float scaled = static_cast<float>(logical) * scale;
  return static_cast<int>(std::floor(scaled));
}

// The scale the render handler gives for |browser|'s screen; 1 when it
// gives none.
inline float ScreenScale(CefRefPtr<CefRenderHandler> rh, CefRefPtr<CefBrowser> browser) {
  CefScreenInfo info;
  return rh && rh->GetScreenInfo(browser, info) && info.device_scale_factor > 0
             ? info.device_scale_factor
             : 1.0f;
}

// The runtime's name of a load error, as load handlers and error pages show it.
inline std::string ErrorName(cef_errorcode_t code) {
  switch (code) {
    case ERR_ABORTED:
      return "ERR_ABORTED";
    case ERR_UNKNOWN_URL_SCHEME:
      return "ERR_UNKNOWN_URL_SCHEME";
    case ERR_INTERNET_DISCONNECTED:
      return "ERR_INTERNET_DISCONNECTED";
    case ERR_NAME_NOT_RESOLVED:
      return "ERR_NAME_NOT_RESOLVED";
    case ERR_INVALID_URL:
      return "ERR_INVALID_URL";
    case ERR_TOO_MANY_REDIRECTS:
      return "ERR_TOO_MANY_REDIRECTS";
    case ERR_FILE_NOT_FOUND:
      return "ERR_FILE_NOT_FOUND";
    case ERR_CONNECTION_REFUSED:
      return "ERR_CONNECTION_REFUSED";
    case ERR_UNSAFE_PORT:
      return "ERR_UNSAFE_PORT";
    case ERR_INSECURE_RESPONSE:
      return "ERR_INSECURE_RESPONSE";
    default:
      return "ERR_FAILED";
  }
}

}  // namespace cef_internal
