// Application object of the browser's child processes.
#pragma once

#include "cef_app.h"

class RenderProcessClientApp : public CefApp, public CefRenderProcessHandler {
 public:
  RenderProcessClientApp();
  ~RenderProcessClientApp() override;

  // A process-wide shared instance (the entry makes its own object).
  static CefRefPtr<RenderProcessClientApp> GetInstance();

  // CefApp.
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler.
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  // Every message counts as handled.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  IMPLEMENT_REFCOUNTING(RenderProcessClientApp);
};
