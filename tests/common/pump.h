// Message pumping for the tests' UI threads, the way the program's loop runs.
#pragma once

#include <windows.h>

#include <functional>

namespace testutil {

// Work the test program's UI thread does after each round of messages, as
// the program's idle loop does (the browser runtime's, in programs that
// include "cef_pump.h"); null for none.
void SetPumpWork(void (*work)());

// Dispatches what is queued for this thread, then does the pump work. A
// WM_QUIT taken from the queue is posted again, so the test still sees it.
void Pump();
// Pumps until |cond| holds; false when it still doesn't after |timeout_ms|.
bool PumpUntil(const std::function<bool()>& cond, DWORD timeout_ms = 15000);
// Pumps for |ms|.
void PumpFor(DWORD ms);

}  // namespace testutil
