// Shared by the browser tests: runs the UI thread the way the program's idle
// loop does.
#pragma once

#include <windows.h>

#include <functional>

#include "cef_app.h"

namespace testutil {

// Dispatches messages and does the runtime's UI work until cond holds;
// false when it still doesn't after timeout_ms.
inline bool PumpUntil(const std::function<bool()>& cond, DWORD timeout_ms = 15000) {
  DWORD start = GetTickCount();
  while (!cond()) {
    if (GetTickCount() - start > timeout_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    CefDoMessageLoopWork();
  }
  return true;
}

}  // namespace testutil
