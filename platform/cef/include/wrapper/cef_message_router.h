// Query routing between page script and the browser process, renderer side.
#pragma once

#include "cef_render_process_handler.h"

struct CefMessageRouterConfig {
  CefString js_query_function = "cefQuery";
  CefString js_cancel_function = "cefQueryCancel";
};

class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);
  // Queries waiting for an answer in the browser or context (none: all).
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  // True for the router's own answer messages.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};
