/*
 * Browser-process application object. Before the runtime starts, it appends fixed switches to the
 * browser process's own command line. Once the context is up, it sets the cookie schemes and
 * clears the print handler. Each of these events, plus child-process launch and render-thread
 * creation, then goes to every delegate in the set after the object's own work.
 */
#include "client_app_browser.h"

#include "cef_cookie.h"

namespace browser {

ClientAppBrowser::ClientAppBrowser() {}

ClientAppBrowser::ClientAppBrowser(const DelegateSet& delegates) : delegates_(delegates) {}

void ClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                     CefRefPtr<CefCommandLine> command_line) {
  // Only the browser process (no process type) gets the switches. Certificate
  // errors are not switched off: they go to the client's certificate-error
  // handling like any other site's.
  if (!process_type.empty()) return;
  // Software rendering, and direct connections with no proxy lookup.
  command_line->AppendSwitch("--disable-gpu");
  command_line->AppendSwitch("--no-proxy-server");
  // One renderer process serves every browser, so renderer-side state must be kept per browser.
  command_line->AppendSwitchWithValue("--renderer-process-limit", "1");
  // Child processes are started from this separate executable, not from the main program.
  command_line->AppendSwitchWithValue("--browser-subprocess-path", "quorvaleprocess.exe");
  command_line->AppendSwitch("--enable-media-stream");
  command_line->AppendSwitch("process-per-site");
  // Delegates run after the fixed switches and find them already on the line.
  for (const auto& delegate : delegates_)
    delegate->OnBeforeCommandLineProcessing(this, command_line);
}

void ClientAppBrowser::OnContextInitialized() {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  // Passes the empty scheme list, so cookies stay with the default schemes; nothing is set when
  // there is no global manager.
  if (manager) manager->SetSupportedSchemes(cookieable_schemes_, nullptr);
  // From here on, GetPrintHandler answers null.
  print_handler_ = nullptr;
  for (const auto& delegate : delegates_) delegate->OnContextInitialized(this);
}

void ClientAppBrowser::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  for (const auto& delegate : delegates_) delegate->OnBeforeChildProcessLaunch(this, command_line);
}

void ClientAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& delegate : delegates_) delegate->OnRenderProcessThreadCreated(this, extra_info);
}

}  // namespace browser
