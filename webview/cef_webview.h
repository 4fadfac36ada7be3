// The "webview" control: one off-screen browser shown inside a kit host
// window, fed with the host's mouse, keyboard, focus, IME and OLE drag input.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "base/scoped_handle.h"
#include "browser_handler.h"
#include "osr_dragdrop_events.h"
#include "soui/soui.h"

namespace browser {
class DropTargetWin;
class OsrImeHandlerWin;
}  // namespace browser

namespace SOUI {

class EventWebViewNotify : public TplEventArgs<EventWebViewNotify> {
  SOUI_EVENT(EventWebViewNotify, 10004096, L"on_webview_notify")
  SStringW messageName;
  SArray<SStringW> arguments;
};

class EventWebviewLoadEnd : public TplEventArgs<EventWebviewLoadEnd> {
  SOUI_EVENT(EventWebviewLoadEnd, 10004097, L"on_webview_load_end")
  int httpStatusCode = 0;
};

class EventURLChange : public TplEventArgs<EventURLChange> {
  SOUI_EVENT(EventURLChange, 10004098, L"on_web_url_change")
  SStringW url;
};

class SCefWebView : public SWindow,
                    public browser::BrowserHandler::OsrDelegate,
                    public browser::BrowserHandler::MessageHandler,
                    public browser::OsrDragEvents,
                    public browser::IBrowserClient {
  SOUI_CLASS_NAME(SCefWebView, SWindow, L"webview")

 public:
  SCefWebView();

  // "url" (any case) stores the address and, after loading, loads it.
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  // The browser alone sets the cursor over the control.
  BOOL OnSetCursor(const CPoint& pt) override { return TRUE; }
  BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  // Loads url into the main frame. Before the browser exists the address is
  // kept and loaded when it arrives (true); false without a main frame.
  bool LoadURL(const SStringW& url);
  // The address last loaded or reported by the page.
  SStringW GetUrl() const { return url_; }
  // Calls back later with the main frame's source; never without a page.
  void GetWebViewSource(std::function<void(const CefString&)>&& callback);
  void ExecuteJavaScript(const SStringW& code);
  bool CanGoBack();
  bool CanGoForward();
  bool IsLoading();
  void GoBack();
  void GoForward();
  void Reload();
  void StopLoad();
  // Makes this control the context's browser client; nothing without one.
  void SetAsBrowserClient();

  // browser::IBrowserClient
  CefRefPtr<browser::BrowserHandler> GetBrowserHandler() override { return handler_; }
  HWND GetHostWindow() override;

  // browser::BrowserHandler::OsrDelegate
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {}
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override { return false; }
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                      int& screenY) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
               const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
               int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor,
                      CefRenderHandler::CursorType type,
                      const CefCursorInfo& custom_cursor_info) override;
  bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                     CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) override;
  void UpdateDragCursor(CefRefPtr<CefBrowser> browser,
                        CefRenderHandler::DragOperation operation) override;
  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selected_range,
                                    const CefRenderHandler::RectList& character_bounds) override;
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& target_url, const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures,
                     CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings, bool* no_javascript_access) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;

  // browser::BrowserHandler::MessageHandler: true when the event was handled.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // browser::OsrDragEvents: each answers the operation the page last accepted.
  CefBrowserHost::DragOperationsMask OnDragEnter(
      CefRefPtr<CefDragData> drag_data, CefMouseEvent ev,
      CefBrowserHost::DragOperationsMask effect) override;
  CefBrowserHost::DragOperationsMask OnDragOver(CefMouseEvent ev,
                                                CefBrowserHost::DragOperationsMask effect) override;
  void OnDragLeave() override;
  CefBrowserHost::DragOperationsMask OnDrop(CefMouseEvent ev,
                                            CefBrowserHost::DragOperationsMask effect) override;

  // Where a shown popup is drawn, relative to the control; empty when none.
  CRect GetPopupRect() const { return popup_rect_; }
  float GetScaleFactor() const { return scale_factor_; }
  // The last frames of the view and of the popup; null when none.
  IBitmap* GetViewBitmap() const { return view_bitmap_; }
  IBitmap* GetPopupBitmap() const { return popup_bitmap_; }
  // True until the control is first shown with all its parents visible.
  bool IsNeverShown() const { return never_shown_; }

 protected:
  ~SCefWebView() override;

 private:
  // The browser, its host and its main frame; null until the browser is made.
  CefRefPtr<CefBrowser> Browser();
  // Runs one browser call when there is a browser; nothing otherwise.
  void CallBrowser(void (CefBrowser::*call)());
  CefRefPtr<CefBrowserHost> Host();
  CefRefPtr<CefFrame> MainFrame();
  void OnCreateMsg();
  void OnDestroyMsg();
  void OnSizeMsg(UINT type, CSize size);
  void OnPaintMsg(IRenderTarget* rt);
  // Asks the browser to repaint the view unless a repaint is still pending.
  void AskRepaint(CefRefPtr<CefBrowserHost> host);
  static void RepaintRuns(SWND swnd, bool starts);
  void OnShowWindowMsg(BOOL show, UINT status);
  // Copies a frame into its bitmap; the part that changed, in the frame's
  // pixels (all of it when the bitmap was made or resized).
  CRect CopyFrame(CAutoRefPtr<IBitmap>& bitmap, const void* buffer, int width, int height,
                  const CefRenderHandler::RectList& dirty);
  // Restores the background under the control and draws the view with the
  // popup over it, straight onto the host window, within |area| (host
  // coordinates).
  void DrawFrames(const CRect& area);
  // The view bitmap at the control's corner, the popup over it where it is.
  void DrawBitmaps(IRenderTarget* rt, const CRect& rc);

  // Input.
  bool IsPopupHit(int x, int y) const;
  void MapToPopup(int& x, int& y) const;
  CPoint ControlPoint(LPARAM lp) const;
  // The page's event for a point of the control: over the popup when it is
  // hit there, in logical pixels, with the modifiers of |wp|.
  CefMouseEvent PageMouseEvent(CPoint pt, WPARAM wp) const;
  bool IsClickSeriesBroken(int x, int y, double time) const;
  void OnMouseMsg(UINT msg, WPARAM wp, LPARAM lp);
  void OnKeyMsg(UINT msg, WPARAM wp, LPARAM lp);
  void OnFocusMsg(UINT msg);
  LRESULT OnImeMsg(UINT msg, WPARAM wp, LPARAM lp);
  void EndImeComposition();

  CRect popup_rect_;
  bool popup_visible_ = false;
  bool painting_popup_ = false;
  // 1 while the runtime runs the repaint a paint asked for.
  int invalidating_ = 0;
  // A paint asked for a repaint that has not run yet.
  bool repaint_pending_ = false;
  CefRefPtr<browser::BrowserHandler> handler_;
  SStringW url_;
  // Asked for before the browser existed; loaded when it arrives.
  SStringW pending_url_;
  int cursor_outside_ = 0;
  int background_dirty_ = 1;
  CAutoRefPtr<IRenderTarget> background_;
  base::ScopedComPtr<browser::DropTargetWin> drop_target_;
  CAutoRefPtr<IBitmap> view_bitmap_;
  CAutoRefPtr<IBitmap> popup_bitmap_;
  CefBrowserHost::DragOperationsMask current_drag_op_ = DRAG_OPERATION_NONE;
  std::unique_ptr<browser::OsrImeHandlerWin> ime_handler_;
  bool never_shown_ = true;
  float scale_factor_;
  CPoint shift_drag_last_, shift_drag_current_;
  bool shift_dragging_ = false;
  bool mouse_tracking_ = false;
  int last_click_x_ = 0;
  int last_click_y_ = 0;
  int last_click_button_ = 0;
  int last_click_count_ = 0;
  double last_click_time_ = 0;
  bool last_down_on_view_ = false;
  CefRect reported_popup_rect_;
};

}  // namespace SOUI
