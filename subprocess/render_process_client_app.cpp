#include "render_process_client_app.h"

RenderProcessClientApp::RenderProcessClientApp() {}

RenderProcessClientApp::~RenderProcessClientApp() {}

CefRefPtr<RenderProcessClientApp> RenderProcessClientApp::GetInstance() {
  static CefRefPtr<RenderProcessClientApp> instance;
  if (!instance) instance = new RenderProcessClientApp();
  return instance;
}

void RenderProcessClientApp::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                           CefRefPtr<CefCommandLine> command_line) {
  // Child processes always carry a process type; only a browser process
  // would get these switches. Certificate checks stay on.
  if (!process_type.empty()) return;
  if (!command_line->HasSwitch("disable-extensions") &&
      !command_line->HasSwitch("disable-pdf-extension")) {
    command_line->AppendSwitch("disable-surfaces");
  }
  command_line->AppendSwitch("disable-gpu");
  command_line->AppendSwitch("disable-gpu-compositing");
  command_line->AppendSwitch("enable-begin-frame-scheduling");
  command_line->AppendSwitch("--no-proxy-server");
  command_line->AppendSwitch("process-per-site");
  command_line->AppendSwitchWithValue("--renderer-process-limit", "1");
  command_line->AppendSwitchWithValue("--browser-subprocess-path", "quorvaleprocess.exe");
}

void RenderProcessClientApp::OnContextCreated(CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefFrame> frame,
                                              CefRefPtr<CefV8Context> context) {}

void RenderProcessClientApp::OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> frame,
                                                 CefRefPtr<CefV8Context> context,
                                                 CefRefPtr<CefV8Exception> exception,
                                                 CefRefPtr<CefV8StackTrace> stackTrace) {}

bool RenderProcessClientApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                      CefProcessId source_process,
                                                      CefRefPtr<CefProcessMessage> message) {
  return true;
}
