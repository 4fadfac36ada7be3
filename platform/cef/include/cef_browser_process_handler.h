// Browser-process callbacks of the application, all on the UI thread:
// OnContextInitialized at the end of CefInitialize; for the renderer,
// OnBeforeChildProcessLaunch then OnRenderProcessThreadCreated.
#pragma once

#include "cef_command_line.h"
#include "cef_print_handler.h"
#include "cef_values.h"

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnContextInitialized() {}
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {}
  // extra_info reaches the renderer's OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {}
  virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
  virtual void OnScheduleMessagePumpWork(int64_t delay_ms) {}
};
