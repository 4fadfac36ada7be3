/*
 * Hosts an off-screen browser inside a SOUI window control: WM_CREATE creates the browser and drop
 * target, mouse, key, focus and IME messages are turned into browser input in logical pixels, and
 * painted frames come back through OnPaint into a view bitmap and a popup bitmap drawn over a
 * captured background. Browser notices about address changes, finished loads and process messages
 * are re-raised as SOUI events. Until the control is first visible, never_shown_ blocks input,
 * resizes and repaint requests. A URL set before the browser exists is held in pending_url_ and
 * loaded from OnAfterCreated. The popup is drawn at popup_rect_, which may be moved from where the
 * browser put it (reported_popup_rect_), and mouse points are mapped back across that shift.
 */
#include "cef_webview.h"

#include <shellapi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cef_task.h"
#include "main_context.h"
#include "osr_dragdrop_win.h"
#include "osr_ime_handler_win.h"
#include "util_win.h"

namespace SOUI {

namespace {

// Asks for the page source and hands it to the caller's callback.
class Visitor : public CefStringVisitor {
 public:
  // The callback is moved in, so the caller's function object is left empty after construction.
  explicit Visitor(std::function<void(const CefString&)>&& callback)
      : callback_(std::move(callback)) {}
  void Visit(const CefString& string) override {
    // An empty callback is skipped, so a visitor built from an empty function does nothing when
    // the source text arrives.
    if (callback_) callback_(string);
  }

 private:
  std::function<void(const CefString&)> callback_;
  IMPLEMENT_REFCOUNTING(Visitor);
};

// These are the messages ProcessSwndMessage sends to OnMouseMsg before any other dispatch;
// double-click messages are not among them.
bool IsMouseMsg(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
      return true;
  }
  return false;
}

// Every message not listed, left button messages included, maps to MBT_LEFT.
CefBrowserHost::MouseButtonType ButtonOf(UINT msg) {
  switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return MBT_RIGHT;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return MBT_MIDDLE;
  }
  return MBT_LEFT;
}

// Places a span of |size| at |pos| inside [0, limit).
int PlaceInside(int pos, int size, int limit) {
  // Example: pos 90, size 30, limit 100 gives 90 + 30 > 100, so pos becomes 70. With size 150 and
  // limit 100, pos becomes -50 and the last check clamps it to 0, so the span starts at the left
  // edge and runs past the limit.
  if (pos < 0) pos = 0;
  if (pos + size > limit) pos = limit - size;
  if (pos < 0) pos = 0;
  return pos;
}

}  // namespace

// The scale factor is read once here and used for every device/logical pixel conversion
// afterwards; the three event types are registered so FireEvent can raise them.
SCefWebView::SCefWebView()
    : handler_(new browser::BrowserHandler()), scale_factor_(browser::ScreenScaleFactor()) {
  SetFocusable(true);
  SetDrawFocusRect(false);
  GetEventSet()->AddEvent(EventWebViewNotify::EventID, EventWebViewNotify::GetClassName());
  GetEventSet()->AddEvent(EventWebviewLoadEnd::EventID, EventWebviewLoadEnd::GetClassName());
  GetEventSet()->AddEvent(EventURLChange::EventID, EventURLChange::GetClassName());
}

SCefWebView::~SCefWebView() {
  handler_ = nullptr;
  ime_handler_.reset();
  view_bitmap_ = nullptr;
  popup_bitmap_ = nullptr;
  drop_target_.reset();
  background_ = nullptr;
}

// Only the url attribute is handled here. While loading from layout the URL is only stored and
// OnCreateMsg loads it; at run time it loads at once and S_FALSE is passed on to AfterAttribute.
HRESULT SCefWebView::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"url") != 0) return SWindow::SetAttribute(name, value, bLoading);
  url_ = value;
  if (!bLoading) LoadURL(value);
  HRESULT hr = bLoading ? S_OK : S_FALSE;
  return AfterAttribute(name, value, bLoading, hr);
}

HWND SCefWebView::GetHostWindow() {
  return GetContainer() ? GetContainer()->GetHostHwnd() : nullptr;
}

// Null until the handler has created its browser; every caller below checks for that.
CefRefPtr<CefBrowser> SCefWebView::Browser() { return handler_ ? handler_->GetBrowser() : nullptr; }

CefRefPtr<CefBrowserHost> SCefWebView::Host() {
  CefRefPtr<CefBrowser> browser = Browser();
  return browser ? browser->GetHost() : nullptr;
}

CefRefPtr<CefFrame> SCefWebView::MainFrame() {
  CefRefPtr<CefBrowser> browser = Browser();
  return browser ? browser->GetMainFrame() : nullptr;
}

// --- public operations ---

bool SCefWebView::LoadURL(const SStringW& url) {
  if (!handler_) return false;
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  if (!browser) {
    // Kept for OnAfterCreated, so an early request is not lost.
    pending_url_ = url;
    return true;
  }
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame) return false;
  // url_ changes only when a load is actually issued to the main frame.
  url_ = url;
  frame->LoadURL(CefString(url.c_str()));
  return true;
}

// The source arrives later through Visitor::Visit; with no main frame the visitor is released
// unused and the callback never runs.
void SCefWebView::GetWebViewSource(std::function<void(const CefString&)>&& callback) {
  CefRefPtr<Visitor> visitor = new Visitor(std::move(callback));
  CefRefPtr<CefFrame> frame = MainFrame();
  if (frame) frame->GetSource(visitor.get());
}

void SCefWebView::ExecuteJavaScript(const SStringW& code) {
  CefRefPtr<CefFrame> frame = MainFrame();
  if (frame) frame->ExecuteJavaScript(CefString(code.c_str()), CefString(), 0);
}

bool SCefWebView::CanGoBack() {
  CefRefPtr<CefBrowser> b = Browser();
  return b && b->CanGoBack();
}

bool SCefWebView::CanGoForward() {
  CefRefPtr<CefBrowser> b = Browser();
  return b && b->CanGoForward();
}

bool SCefWebView::IsLoading() {
  CefRefPtr<CefBrowser> b = Browser();
  return b && b->IsLoading();
}

// Takes a pointer to a no-argument CefBrowser member so the four navigation commands share one
// null check; with no browser the command is dropped.
void SCefWebView::CallBrowser(void (CefBrowser::*call)()) {
  if (CefRefPtr<CefBrowser> b = Browser()) (b.get()->*call)();
}

void SCefWebView::GoBack() { CallBrowser(&CefBrowser::GoBack); }

void SCefWebView::GoForward() { CallBrowser(&CefBrowser::GoForward); }

void SCefWebView::Reload() { CallBrowser(&CefBrowser::Reload); }

void SCefWebView::StopLoad() { CallBrowser(&CefBrowser::StopLoad); }

void SCefWebView::SetAsBrowserClient() {
  if (browser::MainContext* context = browser::MainContext::Get()) context->SetBrowserClient(this);
}

// --- message map ---

BOOL SCefWebView::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // result stays 0 for every message except the IME ones.
  result = 0;
  // Mouse messages are tested first, so none of them reaches SWindow's own handling.
  if (IsMouseMsg(msg)) {
    OnMouseMsg(msg, wp, lp);
    return TRUE;
  }
  switch (msg) {
    case WM_CREATE:
      OnCreateMsg();
      return TRUE;
    case WM_DESTROY:
      OnDestroyMsg();
      return TRUE;
    case WM_SIZE:
      // The low and high words of lp carry the new width and height.
      OnSizeMsg(static_cast<UINT>(wp), CSize(LOWORD(lp), HIWORD(lp)));
      return TRUE;
    case WM_PAINT:
      // For this message the render target pointer travels in wp.
      OnPaintMsg(reinterpret_cast<IRenderTarget*>(wp));
      return TRUE;
    case WM_SHOWWINDOW:
      OnShowWindowMsg(static_cast<BOOL>(wp), static_cast<UINT>(lp));
      return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      OnKeyMsg(msg, wp, lp);
      return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      OnFocusMsg(msg);
      return TRUE;
    case WM_IME_SETCONTEXT:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      result = OnImeMsg(msg, wp, lp);
      return TRUE;
  }
  return SWindow::ProcessSwndMessage(msg, wp, lp, result);
}

// --- life cycle ---

void SCefWebView::OnCreateMsg() {
  // The drop target and the IME handler both work on the host window handle. The browser is
  // created only once; if CreateBrowser fails, no delegate or message handler is set, so no frames
  // or messages arrive.
  HWND host = GetHostWindow();
  browser::DropTargetWin* target = browser::DropTargetWin::Create(this, host);
  drop_target_.reset(target);
  if (GetContainer()) GetContainer()->RegisterDragDrop(GetSwnd(), drop_target_.get());
  ime_handler_.reset(new browser::OsrImeHandlerWin(host));
  if (handler_ && !handler_->GetBrowser()) {
    CRect rc = GetWindowRect();
    if (handler_->CreateBrowser(host, rc)) {
      handler_->SetOsrDelegate(this);
      handler_->SetMessageHandler(this);
    }
  }
  // A URL from the layout is loaded here; if the browser does not exist yet, LoadURL keeps it in
  // pending_url_ for OnAfterCreated.
  if (!url_.empty()) LoadURL(url_);
}

// Drag-drop is revoked before anything else, the browser is closed with its force flag set and the
// delegate detached, and the background is marked dirty so a later paint captures it afresh;
// SWindow then runs its own WM_DESTROY handling.
void SCefWebView::OnDestroyMsg() {
  if (GetContainer()) GetContainer()->RevokeDragDrop(GetSwnd());
  ime_handler_.reset();
  if (handler_) {
    handler_->CloseBrowser(true);
    handler_->SetOsrDelegate(nullptr);
    handler_->RemoveMessageHandler(this);
    background_dirty_ = 1;
    view_bitmap_ = nullptr;
    popup_bitmap_ = nullptr;
  }
  LRESULT result = 0;
  SWindow::ProcessSwndMessage(WM_DESTROY, 0, 0, result);
}

void SCefWebView::OnSizeMsg(UINT type, CSize size) {
  LRESULT result = 0;
  // The base handling runs first so GetWindowRect below returns the new rectangle.
  SWindow::ProcessSwndMessage(WM_SIZE, type, MAKELPARAM(size.cx, size.cy), result);
  CRect rc = GetWindowRect();
  if (!background_) {
    if (SApplication* app = SApplication::getSingletonPtr()) {
      if (app->GetRenderFactory())
        app->GetRenderFactory()->CreateRenderTarget(&background_, rc.Width(), rc.Height());
    }
  } else {
    background_->Resize(rc.Size());
  }
  // The origin -left,-top lets the background be addressed in host coordinates, matching the
  // rectangles OnPaintMsg and DrawFrames copy with; marking it dirty makes the next paint capture
  // what now lies under the control.
  if (background_) background_->SetViewportOrg(CPoint(-rc.left, -rc.top));
  background_dirty_ = 1;
  // The IME follows every size message, whether or not the browser hears
  // of it.
  if (ime_handler_) ime_handler_->SetWindowOffset(CefPoint(rc.left, rc.top));
  // A size message matching the current frame size, for example one sent by a move, is not passed
  // to the browser.
  if (view_bitmap_ && view_bitmap_->Width() == size.cx && view_bitmap_->Height() == size.cy) return;
  // Sizes before the first show are held back; OnShowWindowMsg sends one WasResized when the
  // control first becomes visible.
  if (never_shown_) return;
  if (CefRefPtr<CefBrowserHost> host = Host()) host->WasResized();
}

void SCefWebView::OnShowWindowMsg(BOOL show, UINT status) {
  LRESULT result = 0;
  SWindow::ProcessSwndMessage(WM_SHOWWINDOW, show, status, result);
  bool first_show = false;
  // never_shown_ is cleared only once IsVisible(true) reports the control visible; until then the
  // browser is not told anything.
  if (never_shown_) {
    if (IsVisible(true)) {
      never_shown_ = false;
      first_show = true;
    }
    if (never_shown_) return;
  }
  CefRefPtr<CefBrowserHost> host = Host();
  if (!host) return;
  // Sizes that arrived while hidden were never passed on.
  if (first_show) host->WasResized();
  // WasHidden(true) on hide; on show the control also takes focus and tells the browser it has it.
  host->WasHidden(show == 0);
  if (show) {
    SetFocus();
    host->SendFocusEvent(true);
  }
}

// --- painting ---

void SCefWebView::OnPaintMsg(IRenderTarget* rt) {
  CRect rc = GetWindowRect();
  // The area under the control is copied from the host's target into the background only while
  // dirty, before the base paint and the frames are drawn over it; DrawFrames later restores parts
  // of it before drawing frames directly.
  if (background_dirty_ && background_) {
    background_dirty_ = 0;
    background_->BitBlt(&rc, rt, rc.left, rc.top, SRCCOPY);
  }
  LRESULT result = 0;
  SWindow::ProcessSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(rt), 0, result);
  // After the first show each paint asks the browser for a view repaint through AskRepaint; the
  // frames then arrive in OnPaint.
  if (!never_shown_ && handler_) {
    CefRefPtr<CefBrowserHost> host = Host();
    if (!host) return;
    AskRepaint(host);
  }
  // The cached bitmaps are drawn now, so this paint shows the latest frames already received.
  DrawBitmaps(rt, rc);
}

// The runtime posts the repaint and runs posted work in order, so two tasks
// of our own around it raise the invalidating flag for just the time the
// repaint runs: its frames are the ones this paint already shows, and only
// a frame the page sends on its own in between is drawn directly. Until the
// repaint has run, further paints do not ask again.
void SCefWebView::AskRepaint(CefRefPtr<CefBrowserHost> host) {
  if (repaint_pending_) return;
  SWND swnd = GetSwnd();
  // If the opening task cannot be posted, nothing is asked, repaint_pending_ stays false and the
  // next paint tries again.
  if (!CefPostTask(TID_UI, base::Bind(&SCefWebView::RepaintRuns, swnd, true))) return;
  repaint_pending_ = true;
  host->Invalidate(PET_VIEW);
  // The closing task clears both invalidating_ and repaint_pending_.
  CefPostTask(TID_UI, base::Bind(&SCefWebView::RepaintRuns, swnd, false));
}

void SCefWebView::RepaintRuns(SWND swnd, bool starts) {
  // Gone meanwhile: the handle is never given to another window.
  SCefWebView* web = static_cast<SCefWebView*>(SwndFromHandle(swnd));
  if (!web) return;
  // While invalidating_ is set, DrawFrames draws nothing directly.
  web->invalidating_ = starts ? 1 : 0;
  if (!starts) web->repaint_pending_ = false;
}

// The view bitmap is drawn unscaled at the control's top-left; the popup is drawn over it at
// popup_rect_, only while popup_visible_ is set.
void SCefWebView::DrawBitmaps(IRenderTarget* rt, const CRect& rc) {
  if (view_bitmap_) {
    CRect dst(rc.TopLeft(), view_bitmap_->Size());
    rt->DrawBitmap(&dst, view_bitmap_, 0, 0, 255);
  }
  if (popup_visible_ && popup_bitmap_) {
    CRect dst(rc.left + popup_rect_.left, rc.top + popup_rect_.top,
              rc.left + popup_rect_.left + popup_bitmap_->Width(),
              rc.top + popup_rect_.top + popup_bitmap_->Height());
    rt->DrawBitmap(&dst, popup_bitmap_, 0, 0, 255);
  }
}

// Copies a frame of 4 bytes per pixel into bitmap and returns the changed area in frame
// coordinates, or an empty rectangle when the bitmap can't be created or locked. A null bitmap is
// created, and a bitmap of another size is re-initialised and gets the whole buffer.
CRect SCefWebView::CopyFrame(CAutoRefPtr<IBitmap>& bitmap, const void* buffer, int width,
                             int height, const CefRenderHandler::RectList& dirty) {
  CRect whole(0, 0, width, height);
  bool same_size = bitmap && bitmap->Width() == width && bitmap->Height() == height;
  if (!bitmap) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app || !app->GetRenderFactory() || !app->GetRenderFactory()->CreateBitmap(&bitmap))
      return CRect();
  }
  if (!same_size) bitmap->Init(width, height, nullptr);
  void* bits = bitmap->LockPixelBits();
  if (!bits) return CRect();
  // A bitmap of the same size takes only what changed.
  CRect changed;
  if (!same_size) {
    memcpy(bits, buffer, static_cast<size_t>(width) * height * 4);
    changed = whole;
  } else {
    // Each dirty rectangle is clipped to the frame and those fully outside are skipped. Example:
    // width 800 and a dirty rectangle at x 10, y 20, 100 wide, 5 high copy rows 20 to 24, 400
    // bytes each, row 20 starting at byte (20 * 800 + 10) * 4 = 64040.
    for (const CefRect& d : dirty) {
      CRect r(d.x, d.y, d.x + d.width, d.y + d.height);
      if (!r.IntersectRect(r, whole)) continue;
      for (int y = r.top; y < r.bottom; ++y) {
        size_t at = (static_cast<size_t>(y) * width + r.left) * 4;
        memcpy(static_cast<char*>(bits) + at, static_cast<const char*>(buffer) + at,
               static_cast<size_t>(r.Width()) * 4);
      }
      // The result is the union of the clipped dirty rectangles.
      changed = changed | r;
    }
  }
  bitmap->UnlockPixelBits(bits);
  return changed;
}

void SCefWebView::OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                          const CefRenderHandler::RectList& dirtyRects, const void* buffer,
                          int width, int height) {
  // Other paint element types are ignored.
  if (type != PET_VIEW && type != PET_POPUP) return;
  CRect changed =
      CopyFrame(type == PET_VIEW ? view_bitmap_ : popup_bitmap_, buffer, width, height, dirtyRects);
  // A frame that arrives while the popup invalidation below is in progress is only copied; the
  // outer call draws it as part of the view's changed area.
  if (painting_popup_) return;
  // Popup changes are moved from popup to view coordinates, and below into host coordinates.
  if (type == PET_POPUP) changed.OffsetRect(popup_rect_.TopLeft());
  if (type == PET_VIEW && popup_visible_) {
    painting_popup_ = true;
    if (browser) browser->GetHost()->Invalidate(PET_POPUP);
    painting_popup_ = false;
    changed = changed | popup_rect_;  // the popup's frame just came too
  }
  CRect rc = GetWindowRect();
  changed.OffsetRect(rc.TopLeft());
  DrawFrames(changed);
}

void SCefWebView::DrawFrames(const CRect& area) {
  // Direct drawing outside WM_PAINT happens only outside a requested repaint, with a clean
  // captured background and a view frame present.
  if (invalidating_ || !background_ || background_dirty_ || !view_bitmap_) return;
  CRect rc = GetWindowRect();
  CRect part;
  if (!part.IntersectRect(area, rc)) return;
  IRenderTarget* rt = GetRenderTarget(&part, OLEDC_NODRAW);
  if (!rt) return;
  // The background under the changed part is restored first, then both bitmaps are drawn over it.
  rt->BitBlt(&part, background_, part.left, part.top, SRCCOPY);
  DrawBitmaps(rt, rc);
  ReleaseRenderTarget(rt);
}

// --- answers to the browser ---

void SCefWebView::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // pending_url_ wins over url_; it is cleared before the call, so if LoadURL stores it again that
  // value stays.
  SStringW url = pending_url_.empty() ? url_ : pending_url_;
  pending_url_.clear();
  if (!url.empty()) LoadURL(url);
}

bool SCefWebView::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  // The view always starts at 0,0 with the control's size in logical pixels, and the call always
  // succeeds.
  CRect rc = GetWindowRect();
  rect = CefRect(0, 0, browser::ToLogicalPixels(rc.Width(), scale_factor_),
                 browser::ToLogicalPixels(rc.Height(), scale_factor_));
  return true;
}

bool SCefWebView::GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                                 int& screenY) {
  // View coordinates go back to device pixels, then from the host window's client space to the
  // screen.
  POINT pt = {browser::ToDevicePixels(viewX, scale_factor_),
              browser::ToDevicePixels(viewY, scale_factor_)};
  ClientToScreen(GetHostWindow(), &pt);
  screenX = pt.x;
  screenY = pt.y;
  return true;
}

bool SCefWebView::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  // A hidden control reports no screen info; both the screen and the available rectangle are set
  // to the view rectangle.
  if (!IsVisible(false)) return false;
  CefRect view;
  GetViewRect(browser, view);
  screen_info.device_scale_factor = scale_factor_;
  screen_info.rect = view;
  screen_info.available_rect = view;
  return true;
}

void SCefWebView::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  // Only hiding is handled here; OnPopupSize is what marks the popup visible.
  if (show) return;
  reported_popup_rect_ = CefRect();
  // Cleared too, so clicks after the list closes land where the user clicked.
  popup_rect_.SetRectEmpty();
  popup_visible_ = false;
  popup_bitmap_ = nullptr;
  if (never_shown_) return;
  // A full view repaint is asked for to clear the popup area, except before the first show.
  if (CefRefPtr<CefBrowserHost> host = Host()) host->Invalidate(PET_VIEW);
}

void SCefWebView::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  // reported_popup_rect_ keeps the browser's placement in device pixels; popup_rect_ is the same
  // size moved inside the control. Example: a control 300 wide and a popup at x 250, 100 wide is
  // placed at x 200. A zero or negative size keeps the previous placement and visibility.
  reported_popup_rect_ = browser::ToDevicePixels(rect, scale_factor_);
  const CefRect& r = reported_popup_rect_;
  if (r.width <= 0 || r.height <= 0) return;
  CRect rc = GetWindowRect();
  int x = PlaceInside(r.x, r.width, rc.Width());
  int y = PlaceInside(r.y, r.height, rc.Height());
  popup_rect_ = CRect(x, y, x + r.width, y + r.height);
  popup_visible_ = true;
}

void SCefWebView::OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor,
                                 CefRenderHandler::CursorType type,
                                 const CefCursorInfo& custom_cursor_info) {
  // cursor_outside_ is set on every mouse move; the browser's cursor is applied only while the
  // pointer is inside the control or it holds the capture.
  if (cursor_outside_ == 0) ::SetCursor(cursor);
}

void SCefWebView::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const CefString& target_url, const CefString& target_frame_name,
                                CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                                bool user_gesture, const CefPopupFeatures& popupFeatures,
                                CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                CefBrowserSettings& settings, bool* no_javascript_access) {
  ::ShellExecuteW(nullptr, nullptr, target_url.c_str(), nullptr, nullptr, SW_HIDE);
}

void SCefWebView::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& url) {
  // url_ follows the browser's reported address, so OnAfterCreated falls back to the latest
  // address.
  url_ = url.c_str();
  EventURLChange evt(this);
  evt.url = url_;
  FireEvent(evt);
}

void SCefWebView::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            int httpStatusCode) {
  EventWebviewLoadEnd evt(this);
  evt.httpStatusCode = httpStatusCode;
  FireEvent(evt);
}

bool SCefWebView::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                           CefProcessId source_process,
                                           CefRefPtr<CefProcessMessage> message) {
  EventWebViewNotify evt(this);
  evt.messageName = message->GetName().c_str();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Each argument is read with GetString and added in order; FireEvent's result is returned as
  // whether the message was handled.
  for (size_t i = 0; args && i < args->GetSize(); ++i)
    evt.arguments.push_back(SStringW(args->GetString(i).c_str()));
  return FireEvent(evt);
}

// --- input ---

bool SCefWebView::IsPopupHit(int x, int y) const {
  // Right and bottom edges are excluded, and an empty popup_rect_ after OnPopupShow(false) hits
  // nothing.
  return x >= popup_rect_.left && x < popup_rect_.right && y >= popup_rect_.top &&
         y < popup_rect_.bottom;
}

void SCefWebView::MapToPopup(int& x, int& y) const {
  if (!IsPopupHit(x, y)) return;
  // Example: popup reported at x 250 but drawn at 200, so a click at 210 becomes 260, where the
  // browser places the popup.
  x += reported_popup_rect_.x - popup_rect_.left;
  y += reported_popup_rect_.y - popup_rect_.top;
}

CPoint SCefWebView::ControlPoint(LPARAM lp) const {
  CRect rc = GetWindowRect();
  // lp holds host client coordinates; the short casts keep points left of or above the host
  // negative, and the control's origin is subtracted.
  return CPoint(static_cast<short>(LOWORD(lp)) - rc.left, static_cast<short>(HIWORD(lp)) - rc.top);
}

CefMouseEvent SCefWebView::PageMouseEvent(CPoint pt, WPARAM wp) const {
  CefMouseEvent ev;
  ev.x = pt.x;
  ev.y = pt.y;
  // Popup mapping is done in device pixels, before the conversion to logical pixels.
  MapToPopup(ev.x, ev.y);
  browser::ToLogicalPixels(ev, scale_factor_);
  ev.modifiers = browser::MouseModifiers(wp);
  return ev;
}

bool SCefWebView::IsClickSeriesBroken(int x, int y, double time) const {
  // Distance is measured from the first click of the series: with SM_CXDOUBLECLK 4 a move of more
  // than 2 pixels breaks it, as does more than the double-click time since the last press.
  return std::abs(last_click_x_ - x) > GetSystemMetrics(SM_CXDOUBLECLK) / 2 ||
         std::abs(last_click_y_ - y) > GetSystemMetrics(SM_CYDOUBLECLK) / 2 ||
         time - last_click_time_ > static_cast<double>(GetDoubleClickTime());
}

void SCefWebView::OnMouseMsg(UINT msg, WPARAM wp, LPARAM lp) {
  if (never_shown_) return;
  CefRefPtr<CefBrowserHost> host = Host();
  if (!host) return;
  HWND hwnd = GetHostWindow();
  CPoint pt = ControlPoint(lp);
  bool broken = false;
  double time = 0;
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN ||
      msg == WM_MBUTTONDOWN || msg == WM_MOUSELEAVE) {
    time = static_cast<double>(GetMessageTime());
    broken = IsClickSeriesBroken(pt.x, pt.y, time);
    // A move or leave that breaks the series resets it, so the next press counts as 1.
    if (broken && (msg == WM_MOUSEMOVE || msg == WM_MOUSELEAVE)) {
      last_click_count_ = 0;
      last_click_x_ = 0;
      last_click_y_ = 0;
      last_click_time_ = 0;
    }
  }
  CefMouseEvent ev;
  switch (msg) {
    case WM_MOUSEMOVE: {
      CPoint host_pt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      CRect rc = GetWindowRect();
      cursor_outside_ = (::PtInRect(&rc, host_pt) || IsCaptured()) ? 0 : 1;
      // During a shift-drag, moves only update the drag points and repaint the control; the page
      // sees nothing.
      if (shift_dragging_) {
        shift_drag_current_ = pt;
        shift_drag_last_ = pt;
        Invalidate();
        return;
      }
      // Tracking is armed once per entry so WM_MOUSELEAVE arrives; the leave case clears the flag.
      if (!mouse_tracking_) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
        mouse_tracking_ = true;
      }
      ev = PageMouseEvent(pt, wp);
      host->SendMouseMoveEvent(ev, false);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      SetCapture();
      SetFocus();
      // A shift press starts a local drag that the page never hears of.
      if (wp & MK_SHIFT) {
        shift_drag_last_ = pt;
        shift_drag_current_ = pt;
        shift_dragging_ = true;
        return;
      }
      int button = ButtonOf(msg);
      // Example: a second left press close enough in time and place gets count 2, a double click;
      // a different button or a broken series restarts at 1 and records the new point.
      if (!broken && button == last_click_button_) {
        ++last_click_count_;
      } else {
        last_click_count_ = 1;
        last_click_x_ = pt.x;
        last_click_y_ = pt.y;
      }
      last_click_button_ = button;
      last_click_time_ = time;
      // Whether the press landed outside the popup is kept for the matching release.
      last_down_on_view_ = !IsPopupHit(pt.x, pt.y);
      ev = PageMouseEvent(pt, wp);
      host->SendMouseClickEvent(ev, ButtonOf(msg), false, last_click_count_);
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // The kit capture goes too when a modal loop (an OLE drag) took the
      // Windows capture from the host meanwhile.
      if (::GetCapture() == hwnd || IsCaptured()) ReleaseCapture();
      if (shift_dragging_) {
        shift_dragging_ = false;
        Invalidate();
        return;
      }
      bool offset =
          reported_popup_rect_.x != popup_rect_.left || reported_popup_rect_.y != popup_rect_.top;
      // When the popup was moved to fit, a release inside it after a press on the view is not sent
      // to the page.
      if (last_down_on_view_ && IsPopupHit(pt.x, pt.y) && offset) return;
      ev = PageMouseEvent(pt, wp);
      host->SendMouseClickEvent(ev, ButtonOf(msg), true, last_click_count_);
      return;
    }
    case WM_MOUSEWHEEL: {
      POINT screen = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      ClientToScreen(hwnd, &screen);
      // The wheel is ignored unless the window under the point is the host window; with Shift held
      // the delta is sent as horizontal scrolling.
      if (WindowFromPoint(screen) != hwnd) return;
      int delta = static_cast<short>(HIWORD(wp));
      ev = PageMouseEvent(pt, wp);
      if (browser::IsKeyPressed(VK_SHIFT))
        host->SendMouseWheelEvent(ev, delta, 0);
      else
        host->SendMouseWheelEvent(ev, 0, delta);
      return;
    }
    case WM_MOUSELEAVE: {
      // WM_MOUSELEAVE carries no position, so the current cursor is used, without popup mapping,
      // and the move is flagged as leaving.
      mouse_tracking_ = false;
      POINT cursor = {0, 0};
      GetCursorPos(&cursor);
      ScreenToClient(hwnd, &cursor);
      CRect rc = GetWindowRect();
      ev.x = cursor.x - rc.left;
      ev.y = cursor.y - rc.top;
      browser::ToLogicalPixels(ev, scale_factor_);
      ev.modifiers = browser::MouseModifiers(wp);
      host->SendMouseMoveEvent(ev, true);
      return;
    }
  }
}

void SCefWebView::OnKeyMsg(UINT msg, WPARAM wp, LPARAM lp) {
  if (never_shown_) return;
  CefRefPtr<CefBrowserHost> host = Host();
  if (!host) return;
  // Each keyboard message becomes one key event built by MakeKeyEvent.
  host->SendKeyEvent(browser::MakeKeyEvent(msg, wp, lp));
}

void SCefWebView::OnFocusMsg(UINT msg) {
  if (never_shown_) return;
  CefRefPtr<CefBrowserHost> host = Host();
  if (!host) return;
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    host->SendFocusEvent(msg == WM_SETFOCUS);
  } else if (!shift_dragging_) {
    host->SendCaptureLostEvent();
  }
}

void SCefWebView::EndImeComposition() {
  CefRefPtr<CefBrowserHost> host = Host();
  if (!host) return;
  // Without a host nothing is cancelled or cleared.
  host->ImeCancelComposition();
  ime_handler_->ClearCompositionState();
  ime_handler_->DestroySystemCaret();
}

LRESULT SCefWebView::OnImeMsg(UINT msg, WPARAM wp, LPARAM lp) {
  if (!ime_handler_) return 0;
  switch (msg) {
    case WM_IME_SETCONTEXT:
      ::DefWindowProcW(GetHostWindow(), msg, wp,
                       lp & ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW));
      ime_handler_->CreateSystemCaret();
      ime_handler_->PlaceImeWindows();
      return 0;
    case WM_IME_STARTCOMPOSITION:
      ime_handler_->CreateSystemCaret();
      ime_handler_->PlaceImeWindows();
      ime_handler_->ClearCompositionState();
      return 0;
    case WM_IME_COMPOSITION: {
      CefRefPtr<CefBrowserHost> host = Host();
      if (!host) return 0;
      CefString text;
      // One message can carry both a finished result and a new composition, so the result is
      // committed first and the remaining composition read afterwards; when none remains, the
      // composition is ended.
      if (ime_handler_->ReadResultText(lp, text)) {
        host->ImeCommitText(text, CefRange(UINT32_MAX, UINT32_MAX), 0);
        ime_handler_->ClearCompositionState();
      }
      std::vector<CefCompositionUnderline> underlines;
      int start = 0;
      if (ime_handler_->ReadComposition(lp, text, underlines, start)) {
        host->ImeSetComposition(text, underlines, CefRange(UINT32_MAX, UINT32_MAX),
                                CefRange(start, start + static_cast<int>(text.length())));
        ime_handler_->SetCaretIndex(start - 1);
      } else {
        EndImeComposition();
      }
      return 0;
    }
    case WM_IME_ENDCOMPOSITION:
      EndImeComposition();
      return 0;
  }
  return 0;
}

void SCefWebView::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser,
                                               const CefRange& selected_range,
                                               const CefRenderHandler::RectList& character_bounds) {
  if (!ime_handler_) return;
  std::vector<CefRect> bounds;
  // Character bounds go back to device pixels so the IME handler places its windows in control
  // pixels.
  for (const CefRect& r : character_bounds)
    bounds.push_back(browser::ToDevicePixels(r, scale_factor_));
  ime_handler_->SetCompositionBounds(selected_range, bounds);
}

// --- OLE drags ---

CefBrowserHost::DragOperationsMask SCefWebView::OnDragEnter(
    CefRefPtr<CefDragData> drag_data, CefMouseEvent ev, CefBrowserHost::DragOperationsMask effect) {
  // Drag points come in host coordinates; the control's origin is subtracted before the conversion
  // to logical pixels.
  CRect rc = GetWindowRect();
  ev.x -= rc.left;
  ev.y -= rc.top;
  if (CefRefPtr<CefBrowserHost> host = Host()) {
    browser::ToLogicalPixels(ev, scale_factor_);
    host->DragTargetDragEnter(drag_data, ev, effect);
    // Enter is followed by an over so the browser answers at once; the returned value is whatever
    // UpdateDragCursor last stored.
    host->DragTargetDragOver(ev, effect);
  }
  return current_drag_op_;
}

CefBrowserHost::DragOperationsMask SCefWebView::OnDragOver(
    CefMouseEvent ev, CefBrowserHost::DragOperationsMask effect) {
  CRect rc = GetWindowRect();
  ev.x -= rc.left;
  ev.y -= rc.top;
  if (CefRefPtr<CefBrowserHost> host = Host()) {
    browser::ToLogicalPixels(ev, scale_factor_);
    host->DragTargetDragOver(ev, effect);
  }
  return current_drag_op_;
}

void SCefWebView::OnDragLeave() {
  if (CefRefPtr<CefBrowserHost> host = Host()) host->DragTargetDragLeave();
}

CefBrowserHost::DragOperationsMask SCefWebView::OnDrop(CefMouseEvent ev,
                                                       CefBrowserHost::DragOperationsMask effect) {
  CRect rc = GetWindowRect();
  ev.x -= rc.left;
  ev.y -= rc.top;
  browser::ToLogicalPixels(ev, scale_factor_);
  if (CefRefPtr<CefBrowserHost> host = Host()) {
    // The drop point is sent as an over first, then as the drop.
    host->DragTargetDragOver(ev, effect);
    host->DragTargetDrop(ev);
  }
  return current_drag_op_;
}

void SCefWebView::UpdateDragCursor(CefRefPtr<CefBrowser> browser,
                                   CefRenderHandler::DragOperation operation) {
  // Stored and returned from the next OLE drag callback.
  current_drag_op_ = operation;
}

bool SCefWebView::StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                                CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) {
  if (!drop_target_) return false;
  // The modal drag runs the message loop, where the control may be
  // destroyed (a posted WM_CLOSE): it outlives the drag, and so does the
  // drop target, which holds itself.
  CAutoRefPtr<SCefWebView> hold(this);
  current_drag_op_ = DRAG_OPERATION_NONE;
  CefBrowserHost::DragOperationsMask result =
      drop_target_->StartDragging(browser, drag_data, allowed_ops, x, y);
  current_drag_op_ = DRAG_OPERATION_NONE;
  // Its browser is closed and its host gone: nothing is left to tell.
  if (IsDestroyed()) return true;
  // The cursor is read after the drag, turned into host client coordinates and reported to the
  // browser in logical pixels.
  HWND hwnd = GetHostWindow();
  POINT pt = {0, 0};
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  if (browser) {
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    host->DragSourceEndedAt(browser::ToLogicalPixels(pt.x, scale_factor_),
                            browser::ToLogicalPixels(pt.y, scale_factor_), result);
    host->DragSourceSystemDragEnded();
  }
  // The page's drag ended outside the control: the press that began it
  // must not keep the kit's capture.
  ReleaseCapture();
  // The modal drag swallowed the real button release.
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  return true;
}

}  // namespace SOUI
