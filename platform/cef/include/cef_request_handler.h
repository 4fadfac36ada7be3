/*
 * Declares the callbacks a client overrides to judge navigations, resource loads, quota requests,
 * certificate errors and renderer exits, each with a default body so a client overrides only what
 * it needs. Decisions that take time get a CefRequestCallback to answer through later with
 * Continue or Cancel. Since OnBeforeBrowse and OnCertificateError run on the UI thread but
 * OnBeforeResourceLoad and GetResourceHandler on the IO thread, any state a client shares between
 * them crosses threads.
 */
#pragma once

#include "cef_browser.h"
#include "cef_resource_handler.h"
#include "cef_ssl_info.h"

class CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

// An empty interface, so a filter returned from GetResourceResponseFilter carries only its
// reference count.
class CefResponseFilter : public virtual CefBaseRefCounted {};

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_return_value_t ReturnValue;
  typedef cef_termination_status_t TerminationStatus;
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // UI thread. True cancels the navigation.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool is_redirect) {
    return false;
  }
  // OnOpenURLFromTab and OnQuotaRequest both return false by default without using their
  // arguments; new_size is 64-bit so sizes above 2 GiB fit.
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const CefString& target_url,
                                WindowOpenDisposition target_disposition, bool user_gesture) {
    return false;
  }
  // IO thread.
  virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request,
                                           CefRefPtr<CefRequestCallback> callback) {
    // The default returns RV_CONTINUE (1) without touching the request or the callback.
    return RV_CONTINUE;
  }
  // IO thread.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                           CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) {
    return nullptr;
  }
  virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request,
                                                                 CefRefPtr<CefResponse> response) {
    return nullptr;
  }
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
                              int64_t new_size, CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  // The default leaves allow_os_execution as the caller set it, since the reference is neither
  // read nor written.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                   bool& allow_os_execution) {}
  // UI thread. False cancels the request; true waits for the callback.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                                  const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                                  CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  // Takes no action by default; status tells abnormal exit, kill and crash apart.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};
