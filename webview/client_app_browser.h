// Application object of the browser process.
#pragma once

#include <set>

#include "client_app.h"

namespace browser {

// Both the CefApp of the browser process and its process handler; the runtime reaches the handler
// side through GetBrowserProcessHandler.
class ClientAppBrowser : public ClientApp, public CefBrowserProcessHandler {
 public:
  // Each hook has an empty default, so a delegate overrides only the events it needs; every hook
  // also receives the app itself.
  class Delegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnBeforeCommandLineProcessing(CefRefPtr<ClientAppBrowser> app,
                                               CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnContextInitialized(CefRefPtr<ClientAppBrowser> app) {}
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<ClientAppBrowser> app,
                                            CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnRenderProcessThreadCreated(CefRefPtr<ClientAppBrowser> app,
                                              CefRefPtr<CefListValue> extra_info) {}
  };
  // Keyed by pointer, so the same delegate object is held only once, and calls follow the set's
  // ordering rather than the order of insertion.
  typedef std::set<CefRefPtr<Delegate>> DelegateSet;

  ClientAppBrowser();
  // With a chosen delegate set (the program itself adds none).
  explicit ClientAppBrowser(const DelegateSet& delegates);

 private:
  // CefApp.
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler.
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  // Null once the context is initialized.
  CefRefPtr<CefPrintHandler> GetPrintHandler() override { return print_handler_; }

  DelegateSet delegates_;
  CefRefPtr<CefPrintHandler> print_handler_;

  IMPLEMENT_REFCOUNTING(ClientAppBrowser);
};

}  // namespace browser
