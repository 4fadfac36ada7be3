// The kit as the program sets it up, over this test program's resources,
// with the notify center on the test's thread; and message pumping.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "soui/soui.h"

namespace apptest {

// The application object of the test program (set up once per program).
SOUI::SApplication* KitApp();

// Dispatches what is queued.
void Pump();
// Runs the message loop until |cond| holds; false when it still doesn't
// after |timeout_ms|.
bool PumpUntil(const std::function<bool()>& cond, DWORD timeout_ms = 5000);
// Runs the message loop for |ms|.
void PumpFor(DWORD ms);

}  // namespace apptest
