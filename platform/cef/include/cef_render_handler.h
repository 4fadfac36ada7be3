// Off-screen rendering: geometry queries and frames (BGRA, top row first,
// view size times the device scale factor).
#pragma once

#include "cef_browser.h"

class CefRenderHandler : public virtual CefBaseRefCounted {
 public:
  // The typedefs give the callbacks short names for the shared runtime enums; DragOperation and
  // DragOperationsMask are the same bit-mask type, so a single operation and a set of them mix
  // freely.
  typedef cef_cursor_type_t CursorType;
  typedef cef_drag_operations_mask_t DragOperation;
  typedef cef_drag_operations_mask_t DragOperationsMask;
  typedef cef_paint_element_type_t PaintElementType;
  // RectList lists every dirty rectangle of one paint.
  typedef std::vector<CefRect> RectList;

  // Each optional query here returns false by default, leaving its output arguments as the caller
  // passed them.
  virtual bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) { return false; }
  // Must fill the view rectangle in logical pixels; false leaves it empty.
  virtual bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
  virtual bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                              int& screenY) {
    return false;
  }
  virtual bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
    return false;
  }
  virtual void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {}
  virtual void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {}
  // Pure virtual, like GetViewRect, so every handler must accept frames: an 800x600 view at scale
  // 1.5 arrives as width 1200, height 900, in a buffer of 1200*900*4 = 4,320,000 bytes; type tells
  // the view from a popup.
  virtual void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                       const RectList& dirtyRects, const void* buffer, int width, int height) = 0;
  virtual void OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor, CursorType type,
                              const CefCursorInfo& custom_cursor_info) {}
  virtual bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                             DragOperationsMask allowed_ops, int x, int y) {
    return false;
  }
  virtual void UpdateDragCursor(CefRefPtr<CefBrowser> browser, DragOperation operation) {}
  virtual void OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser, double x, double y) {}
  virtual void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser,
                                            const CefRange& selected_range,
                                            const RectList& character_bounds) {}
};
