// Resource handlers for the tests' own schemes: a fixed answer, and a
// factory that makes each request's handler with a function.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "cef_scheme.h"

namespace testutil {

// Answers at once with |body| as |mime| under |status|.
class BodyHandler : public CefResourceHandler {
 public:
  BodyHandler(std::string mime, std::string body, int status = 200);
  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> r, int64_t& len, CefString&) override;
  bool ReadResponse(void* out, int n, int& read, CefRefPtr<CefCallback>) override;
  void Cancel() override {}

 private:
  const std::string mime_, body_;
  const int status_;
  size_t pos_ = 0;
  IMPLEMENT_REFCOUNTING(BodyHandler);
};

// Makes the handler of each request with |make|.
class HandlerFactory : public CefSchemeHandlerFactory {
 public:
  using Make = std::function<CefRefPtr<CefResourceHandler>(CefRefPtr<CefRequest>)>;
  explicit HandlerFactory(Make make) : make_(std::move(make)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> r) override {
    return make_(r);
  }

 private:
  const Make make_;
  IMPLEMENT_REFCOUNTING(HandlerFactory);
};

}  // namespace testutil
