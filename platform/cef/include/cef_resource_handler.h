// The resource-handler protocol, run on the IO thread: ProcessRequest (then
// the callback's Continue, or Cancel), GetResponseHeaders once, then
// ReadResponse until it returns false.
#pragma once

#include "cef_callback.h"
#include "cef_request.h"
#include "cef_response.h"

class CefBrowser;
class CefFrame;

class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // True to handle the request (call callback->Continue() when headers are
  // ready); false cancels the request.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // response_length -1 when unknown; a non-empty redirect_url redirects.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                  CefString& redirect_url) = 0;
  // False at the end of data. Returning true with bytes_read 0 means the
  // data comes later through callback->Continue().
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                            CefRefPtr<CefCallback> callback) = 0;
  virtual bool CanGetCookie(const CefCookie& cookie) { return true; }
  virtual bool CanSetCookie(const CefCookie& cookie) { return true; }
  virtual void Cancel() = 0;
};
