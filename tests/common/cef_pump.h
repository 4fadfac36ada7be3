// Included by the test programs that link the browser runtime: their pumps
// do the runtime's UI work after each round of messages, as the program's
// idle loop does.
#pragma once

#include "cef_app.h"
#include "pump.h"

namespace testutil {
namespace internal {

inline const bool kPumpDoesRuntimeWork = (SetPumpWork([] { CefDoMessageLoopWork(); }), true);

}  // namespace internal
}  // namespace testutil
