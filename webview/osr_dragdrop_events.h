// What an OLE drop target hands to the control that shows the browser.
#pragma once

#include "cef_browser.h"
#include "cef_drag_data.h"

namespace browser {

// Mouse events carry host-window client coordinates; each call answers with
// the operations the browser accepts.
class OsrDragEvents {
 public:
  virtual CefBrowserHost::DragOperationsMask OnDragEnter(
      CefRefPtr<CefDragData> drag_data, CefMouseEvent ev,
      CefBrowserHost::DragOperationsMask effect) = 0;
  virtual CefBrowserHost::DragOperationsMask OnDragOver(
      CefMouseEvent ev, CefBrowserHost::DragOperationsMask effect) = 0;
  virtual void OnDragLeave() = 0;
  virtual CefBrowserHost::DragOperationsMask OnDrop(CefMouseEvent ev,
                                                    CefBrowserHost::DragOperationsMask effect) = 0;
  virtual ~OsrDragEvents() {}
};

}  // namespace browser
