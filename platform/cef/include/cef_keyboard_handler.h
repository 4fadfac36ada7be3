#pragma once

#include "cef_browser.h"

typedef MSG* CefEventHandle;

class CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  // True keeps the event from the page.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                             CefEventHandle os_event, bool* is_keyboard_shortcut) {
    return false;
  }
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                          CefEventHandle os_event) {
    return false;
  }
};
