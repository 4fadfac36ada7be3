// The browser client of one webview control: creates its windowless browser,
// answers some runtime callbacks itself (keys, popups, console log,
// downloads, life span) and hands the rest to the control through the
// interfaces below.
#pragma once

#include <windows.h>

#include <string>

#include "cef_client.h"
#include "wrapper/cef_resource_manager.h"

namespace browser {

// console.log stops growing at this size: the message that reaches it is the
// last one written, followed by one line saying later ones are left out. The
// file is kept across starts, so it stays at its bound until it is removed.
const long long kMaxConsoleLogBytes = 8ll << 20;

class BrowserHandler : public CefClient,
                       public CefRenderHandler,
                       public CefContextMenuHandler,
                       public CefDisplayHandler,
                       public CefDownloadHandler,
                       public CefDragHandler,
                       public CefKeyboardHandler,
                       public CefLifeSpanHandler,
                       public CefLoadHandler,
                       public CefRequestHandler {
 public:
  // What the control does with the rendering, popup, address and load
  // callbacks of its browser. Called on the UI thread, only while set.
  class OsrDelegate {
   public:
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
    virtual bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                                int& screenY) = 0;
    virtual bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) = 0;
    virtual void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) = 0;
    virtual void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) = 0;
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                         const CefRenderHandler::RectList& dirtyRects, const void* buffer,
                         int width, int height) = 0;
    virtual void OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor,
                                CefRenderHandler::CursorType type,
                                const CefCursorInfo& custom_cursor_info) = 0;
    virtual bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                               CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) = 0;
    virtual void UpdateDragCursor(CefRefPtr<CefBrowser> browser,
                                  CefRenderHandler::DragOperation operation) = 0;
    virtual void OnImeCompositionRangeChanged(
        CefRefPtr<CefBrowser> browser, const CefRange& selected_range,
        const CefRenderHandler::RectList& character_bounds) = 0;
    // Only http and https targets arrive here; the handler drops the rest.
    virtual void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& target_url, const CefString& target_frame_name,
                               CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                               bool user_gesture, const CefPopupFeatures& popupFeatures,
                               CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                               CefBrowserSettings& settings, bool* no_javascript_access) = 0;
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 const CefString& url) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           int httpStatusCode) = 0;

    virtual ~OsrDelegate() {}
  };

  // Receives the process messages that a renderer sends about the browser.
  class MessageHandler {
   public:
    // True when the message was handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) = 0;

    virtual ~MessageHandler() {}
  };

  BrowserHandler();

  // Asks the runtime for the windowless browser; false when the request was
  // refused. The browser arrives later through OnAfterCreated. The view
  // size always comes from GetViewRect, not from |rect|.
  bool CreateBrowser(HWND parent, const RECT& rect);

  // The control's browser; empty before OnAfterCreated and after it closed.
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }

  // Pointers are not owned; null detaches.
  void SetOsrDelegate(OsrDelegate* delegate) { osr_delegate_ = delegate; }
  void SetMessageHandler(MessageHandler* handler) { message_handler_ = handler; }
  // Detaches whatever handler is set.
  void RemoveMessageHandler(MessageHandler* handler) { message_handler_ = nullptr; }

  // Closes the browser (and its developer tools); a browser still on its way
  // is closed when it arrives. Any thread: off the UI thread it posts itself
  // there, keeping the handler alive meanwhile.
  void CloseBrowser(bool force_close);
  // Force-closes on the calling thread; nothing without a browser.
  void CloseBrowserNow();
  // Opens the developer tools of the current browser in a window of their
  // own; nothing without a browser.
  void ShowDevTools();
  void CloseDevTools(CefRefPtr<CefBrowser> browser);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefRenderHandler
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                      int& screenY) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
               const void* buffer, int width, int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor, CursorType type,
                      const CefCursorInfo& custom_cursor_info) override;
  bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                     CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) override;
  void UpdateDragCursor(CefRefPtr<CefBrowser> browser, DragOperation operation) override;
  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selected_range,
                                    const RectList& character_bounds) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                        const CefString& source, int line) override;

  // CefDownloadHandler
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefKeyboardHandler
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                     CefEventHandle os_event, bool* is_keyboard_shortcut) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& target_url, const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures,
                     CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings, bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefRequestHandler; GetRequestHandler keeps the default (none), so the
  // runtime reaches these only through a caller that asks for them.
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool is_redirect) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        const CefString& target_url,
                        CefRequestHandler::WindowOpenDisposition target_disposition,
                        bool user_gesture) override;
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefRequestCallback> callback) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                         CefRefPtr<CefFrame> frame,
                                                         CefRefPtr<CefRequest> request,
                                                         CefRefPtr<CefResponse> response) override;
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64_t new_size,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                           bool& allow_os_execution) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                          const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefRequestCallback> callback) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;

 private:
  // The developer tools' browser is the handler's own business: none of its
  // callbacks reach the control.
  bool IsDevToolsBrowser(CefRefPtr<CefBrowser> browser);
  OsrDelegate* DelegateFor(CefRefPtr<CefBrowser> browser);

  CefRefPtr<CefBrowser> browser_;
  // Browsers asked for that have not arrived yet, and how many of them a
  // close request met: those are closed as soon as they arrive.
  int creating_ = 0;
  int closes_pending_ = 0;
  bool pending_force_close_ = false;
  // Tracked apart so that input and loads keep going to the control's page.
  CefRefPtr<CefBrowser> devtools_browser_;
  int page_loaded_ = 0;
  OsrDelegate* osr_delegate_ = nullptr;
  MessageHandler* message_handler_ = nullptr;
  CefRefPtr<CefResourceManager> resource_manager_;
  std::string console_log_path_;
  // A full console log is looked at again only a second after it was found
  // full: a page logging in a loop costs no file access per message.
  bool console_log_full_ = false;
  ULONGLONG console_log_full_at_ = 0;

  IMPLEMENT_REFCOUNTING(BrowserHandler);
};

// How code that holds only the control reaches its handler and window.
class IBrowserClient {
 public:
  virtual CefRefPtr<BrowserHandler> GetBrowserHandler() = 0;
  virtual HWND GetHostWindow() = 0;

  virtual ~IBrowserClient() {}
};

// Builds the load-error page for |failed_url| and |error_code| (with
// |other_info| appended as markup when not empty) and loads it into |frame|.
// Text from the URL is escaped.
void LoadErrorPage(CefRefPtr<CefFrame> frame, const std::string& failed_url,
                   cef_errorcode_t error_code, const std::string& other_info);

// "data:<mime_type>;base64,<data>" with the Base64 text URI-escaped.
std::string GetDataURI(const std::string& data, const std::string& mime_type);

// The runtime's name of a network error code; "UNKNOWN" for any other.
std::string GetErrorString(cef_errorcode_t code);

// The certificate table shown by the certificate-error page; every value
// that comes from the certificate is escaped.
std::string CertificatePage(CefRefPtr<CefSSLInfo> ssl_info);

}  // namespace browser
