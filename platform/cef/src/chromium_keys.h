// Key events for a Chromium page as a browser on Windows fills them: the key
// from the keyboard layout and the modifiers, the code from the scan code in
// the key data (native_key_code, a key message's lParam), the location and
// auto-repeat.
#pragma once

#include <string>

#include "cef_client.h"
#include "json.h"

namespace cef_internal {

// The parameters of the engine's Input.dispatchKeyEvent for e, all but the
// modifiers. text is what a character event types (one character, or a
// surrogate pair put together from two events); other events take none.
json::Value KeyEventParams(const CefKeyEvent& e, const std::wstring& text);

}  // namespace cef_internal
