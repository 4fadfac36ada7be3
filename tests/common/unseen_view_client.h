// A windowless browser's client for programs that only need a browser to
// exist: a 200 x 100 view whose frames nobody looks at.
#pragma once

#include "cef_client.h"

namespace testutil {

class UnseenViewClient : public CefClient, public CefRenderHandler {
 public:
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, 200, 100);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int,
               int) override {}
  IMPLEMENT_REFCOUNTING(UnseenViewClient);
};

}  // namespace testutil
