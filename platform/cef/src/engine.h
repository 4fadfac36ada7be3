// The page engine behind the browser objects. A browser owns one Page; the
// Page reports back through its PageHost. The scripted engine is the first
// implementation; an engine that drives a real Chromium-family browser would
// implement the same two interfaces.
#pragma once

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

class Page {
 public:
  virtual ~Page() {}
  virtual void Start() = 0;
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
  virtual void ViewSource() = 0;
  virtual void Resized() = 0;
  virtual void Invalidate(cef_paint_element_type_t type) = 0;
  virtual void SetHidden(bool hidden) = 0;
  virtual void Input(const std::string& line) = 0;
  virtual void Key(const CefKeyEvent& event) = 0;
  virtual void DragEnter(CefRefPtr<CefDragData> data, cef_drag_operations_mask_t allowed) = 0;
  virtual void DragOver(cef_drag_operations_mask_t allowed) = 0;
  virtual void Closing() = 0;
  // A load that failed before reaching the page (certificate refused).
  virtual void Fail(const std::string& url, cef_errorcode_t error) = 0;
  // Test hooks of the scripted engine.
  virtual void ShowPopupWidget(bool show, const CefRect& rect) = 0;
  virtual std::vector<std::string> TakeInputLog() = 0;
  virtual std::vector<std::string> TakeScripts() = 0;
};

std::unique_ptr<Page> CreateScriptedPage(PageHost* host);

// The engine that new browsers get; the scripted one unless replaced (before
// CefInitialize) by an engine that drives a real browser.
typedef std::function<std::unique_ptr<Page>(PageHost* host)> PageFactory;
void SetPageFactory(PageFactory factory);
std::unique_ptr<Page> CreatePage(PageHost* host);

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
