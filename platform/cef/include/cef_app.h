// The application object and the process-wide entry points.
#pragma once

#include "cef_browser_process_handler.h"
#include "cef_command_line.h"
#include "cef_render_process_handler.h"
#include "cef_scheme.h"

class CefResourceBundleHandler : public virtual CefBaseRefCounted {};

class CefApp : public virtual CefBaseRefCounted {
 public:
  // process_type is empty in the browser process.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// In a child process (command line with a "type" switch) runs it until the
// browser process shuts down or the channel breaks and returns its exit
// code (0). In the browser process returns -1 at once.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts the runtime on the calling thread, which becomes TID_UI. Its tasks
// run only inside CefDoMessageLoopWork. False when already running or when
// settings ask for what this runtime lacks (multi_threaded_message_loop,
// single_process).
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Closes what is left, ends the renderer and the IO thread. UI thread only.
void CefShutdown();

// Runs the UI tasks that are due, without waiting. Posting work from another
// thread posts a message to the UI thread so that an idle-driven loop runs.
void CefDoMessageLoopWork();

// Not supported: this runtime has no message loop of its own.
void CefRunMessageLoop();
void CefQuitMessageLoop();
void CefSetOSModalLoop(bool osModalLoop);

// Marks the process as DPI aware (SetProcessDPIAware when present).
void CefEnableHighDPISupport();
