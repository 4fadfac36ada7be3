#pragma once

#include <vector>

#include "cef_callback.h"

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The global manager; none while the runtime is not initialised. The
  // callback, if any, runs on the IO thread once the store is ready.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
  // Schemes (beside http and https) whose cookies are kept.
  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes,
                                   CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie,
                         CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                             CefRefPtr<CefCompletionCallback> callback) = 0;
  // Runtime extension for tests and diagnostics.
  virtual std::vector<CefString> GetSupportedSchemes() = 0;
};
