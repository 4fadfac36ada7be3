// A browser client for the runtime's tests: answers the handlers' questions
// from its fields and records every notification it gets, on the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cef_client.h"
#include "string_getter.h"
#include "wrapper/cef_resource_manager.h"

namespace testutil {

class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRenderHandler,
                        public CefDisplayHandler,
                        public CefKeyboardHandler,
                        public CefDownloadHandler,
                        public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override;
  bool DoClose(CefRefPtr<CefBrowser> b) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> b) override;
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                     const CefString&, cef_window_open_disposition_t d, bool gesture,
                     const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                     CefBrowserSettings&, bool*) override;
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, TransitionType) override;
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override;
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString&,
                   const CefString& url) override;
  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString& source,
                        int line) override;
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override;
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList& dirty,
               const void* buffer, int w, int h) override;
  void OnPopupShow(CefRefPtr<CefBrowser>, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& r) override;
  bool StartDragging(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> data, DragOperationsMask ops,
                     int x, int y) override;
  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange& range,
                                    const RectList& bounds) override;
  void OnCursorChange(CefRefPtr<CefBrowser>, HCURSOR cursor, CursorType type,
                      const CefCursorInfo&) override;
  bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& e, CefEventHandle, bool*) override;
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                        const CefString& name, CefRefPtr<CefBeforeDownloadCallback> cb) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override;
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                   CefRefPtr<CefRequest> r,
                                   CefRefPtr<CefRequestCallback> cb) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                                   CefRefPtr<CefRequest> r) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> b, cef_errorcode_t error, const CefString& url,
                          CefRefPtr<CefSSLInfo> ssl, CefRefPtr<CefRequestCallback> cb) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> b, TerminationStatus status) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefProcessId source,
                                CefRefPtr<CefProcessMessage> m) override;

  // Whether |e| is among the events.
  bool Has(const std::string& e) const;
  // The first "log" message from the renderer that starts with |prefix|;
  // empty when there is none.
  std::string Log(const std::string& prefix) const;
  // The last view frame's colour at a point, 0xRRGGBB; 1 when there is none.
  uint32_t Pixel(int x, int y) const;

  // What the handlers answer.
  int width = 320, height = 200;  // the view
  float scale = 1.0f;
  bool cancel_popups = true;
  int held_back_key = 0;  // a character the pre-key handler keeps from the page
  std::wstring download_path;
  bool download_dialog = false;
  CefRefPtr<CefResourceManager> manager;  // answers the requests when set
  int cert_mode = 0;                      // 0: show an error page; 1: keep the callback

  // What they were told. The browser and the popup are null once closed.
  CefRefPtr<CefBrowser> browser, popup;
  int created = 0, closed = 0, loads = 0, last_status = 0;
  std::vector<std::string> events;  // one line per notification, in order
  std::vector<std::string> errors, console, popups, titles, renderer_log;
  std::vector<CefRefPtr<CefProcessMessage>> messages;
  std::vector<TerminationStatus> terminated;
  std::string terminated_url;  // what the main frame showed when the renderer ended
  std::string address, download_name;
  std::wstring download_done;
  std::vector<CursorType> cursors;
  CefRefPtr<CefRequestCallback> cert_callback;
  std::vector<uint32_t> pixels;  // first pixel of each painted element
  std::vector<uint32_t> frame;   // the last view frame
  int frame_w = 0, frame_h = 0, frames = 0;

 private:
  void Add(const std::string& e);
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

}  // namespace testutil
