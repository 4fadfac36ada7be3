// A resource handler that answers with the contents of a stream.
#pragma once

#include "cef_resource_handler.h"
#include "cef_stream.h"

// Serves one CefStreamReader as the response body, with a status, status text, MIME type and
// header map fixed at construction.
class CefStreamResourceHandler : public CefResourceHandler {
 public:
  // Status 200 "OK".
  CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);
  // Lets the caller choose a status other than 200 and add response headers, which are kept in
  // header_map_.
  CefStreamResourceHandler(int status_code, const CefString& status_text,
                           const CefString& mime_type, CefResponse::HeaderMap header_map,
                           CefRefPtr<CefStreamReader> stream);

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirect_url) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    CefRefPtr<CefCallback> callback) override;
  // Cancel does nothing, so stream_ stays referenced until the handler itself is released.
  void Cancel() override {}

 private:
  int status_code_;
  CefString status_text_;
  CefString mime_type_;
  CefResponse::HeaderMap header_map_;
  // Every byte of the body comes from this reader; the handler keeps a reference to it for its
  // whole life.
  CefRefPtr<CefStreamReader> stream_;
  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};
