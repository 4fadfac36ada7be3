// Scheme handler factories: consulted on the IO thread for every request of
// their scheme (and domain, for standard schemes).
#pragma once

#include "cef_resource_handler.h"

class CefSchemeRegistrar {
 public:
  virtual ~CefSchemeRegistrar() {}
  virtual bool AddCustomScheme(const CefString& scheme_name, bool is_standard, bool is_local,
                               bool is_display_isolated, bool is_secure, bool is_cors_enabled,
                               bool is_csp_bypassing) = 0;
};

class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  // browser and frame are none for requests not tied to a browser.
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefFrame> frame,
                                               const CefString& scheme_name,
                                               CefRefPtr<CefRequest> request) = 0;
};

// Registers (or, with a null factory, removes) the factory for the scheme
// and domain; an empty domain matches every host. False before CefInitialize
// or for an empty scheme.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();
