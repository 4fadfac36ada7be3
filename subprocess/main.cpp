// quorvaleprocess: every child process of the embedded browser.
#include <windows.h>

#include "cef_app.h"
#include "crash_dump.h"
#include "render_process_client_app.h"

int wmain(int argc, wchar_t** argv, wchar_t** envp) {
  SetUnhandledExceptionFilter(WebProcessCrashFilter);
  CefMainArgs main_args(GetModuleHandleW(nullptr));
  CefRefPtr<RenderProcessClientApp> app = new RenderProcessClientApp();
  int exit_code = CefExecuteProcess(main_args, app.get(), nullptr);
  app = nullptr;
  return exit_code;
}
