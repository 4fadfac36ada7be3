#include "pump.h"

namespace testutil {

namespace {

void (*g_work)() = nullptr;

// One round of messages and work; a WM_QUIT seen sets |quit| and |code|
// instead of being lost.
void Round(bool* quit, int* code) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *quit = true;
      *code = static_cast<int>(msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (g_work) g_work();
}

}  // namespace

void SetPumpWork(void (*work)()) { g_work = work; }

void Pump() {
  bool quit = false;
  int code = 0;
  Round(&quit, &code);
  if (quit) PostQuitMessage(code);
}

bool PumpUntil(const std::function<bool()>& cond, DWORD timeout_ms) {
  bool quit = false;
  int code = 0;
  const DWORD start = GetTickCount();
  bool held = false;
  for (;;) {
    Round(&quit, &code);
    if (cond()) {
      held = true;
      break;
    }
    if (GetTickCount() - start > timeout_ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  if (quit) PostQuitMessage(code);
  return held;
}

void PumpFor(DWORD ms) {
  bool quit = false;
  int code = 0;
  const DWORD start = GetTickCount();
  do {
    Round(&quit, &code);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (GetTickCount() - start < ms);
  if (quit) PostQuitMessage(code);
}

}  // namespace testutil
