// Test-only renderer: the program's renderer application object with its
// delegate, as the main program's file would run it with "--type=renderer".
#include <windows.h>

#include "client_app_renderer.h"

int wmain(int, wchar_t**) {
  CefMainArgs args(GetModuleHandleW(nullptr));
  CefRefPtr<CefApp> app = new browser::ClientAppRenderer();
  return CefExecuteProcess(args, app, nullptr);
}
