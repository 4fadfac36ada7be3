/*
 * Translates Win32 keyboard and mouse message data into the browser's event flags and key events,
 * and converts between logical and device pixels with a cached screen scale. The modifier builders
 * take a key-state function so tests can supply their own, while KeyModifiers and MouseModifiers
 * pass GetKeyState. Window user-data and window-procedure replacement are wrapped with checks.
 */
#include "util_win.h"

#include <cmath>

#include "base/cef_logging.h"
#include "base/scoped_gdi.h"

namespace browser {
namespace {

// GetKeyState sets the high bit while a key is down and the low bit while a toggle key such as
// Caps Lock is on.
bool Down(KeyStateFn ks, int vk) { return (ks(vk) & 0x8000) != 0; }
bool Toggled(KeyStateFn ks, int vk) { return (ks(vk) & 0x0001) != 0; }

}  // namespace

uint32_t KeyModifiersFrom(WPARAM wparam, LPARAM lparam, KeyStateFn ks) {
  uint32_t flags = 0;
  if (Down(ks, VK_SHIFT)) flags |= EVENTFLAG_SHIFT_DOWN;
  if (Down(ks, VK_CONTROL)) flags |= EVENTFLAG_CONTROL_DOWN;
  if (Down(ks, VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (Toggled(ks, VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (Toggled(ks, VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;

  // Bit 24 of a key message's lparam marks an extended key: Enter with it set comes from the
  // keypad, while navigation keys without it are the keypad's copies.
  const bool extended = (lparam & (1 << 24)) != 0;
  switch (wparam) {
    case VK_RETURN:
      if (extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      if (!extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_NUMLOCK:
    case VK_NUMPAD0:
    case VK_NUMPAD1:
    case VK_NUMPAD2:
    case VK_NUMPAD3:
    case VK_NUMPAD4:
    case VK_NUMPAD5:
    case VK_NUMPAD6:
    case VK_NUMPAD7:
    case VK_NUMPAD8:
    case VK_NUMPAD9:
    case VK_DIVIDE:
    case VK_MULTIPLY:
    case VK_SUBTRACT:
    case VK_ADD:
    case VK_DECIMAL:
    case VK_CLEAR:
      flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_SHIFT:
      // Left is checked first, so with both keys down only EVENTFLAG_IS_LEFT is set.
      if (Down(ks, VK_LSHIFT))
        flags |= EVENTFLAG_IS_LEFT;
      else if (Down(ks, VK_RSHIFT))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_CONTROL:
      if (Down(ks, VK_LCONTROL))
        flags |= EVENTFLAG_IS_LEFT;
      else if (Down(ks, VK_RCONTROL))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_MENU:
      if (Down(ks, VK_LMENU))
        flags |= EVENTFLAG_IS_LEFT;
      else if (Down(ks, VK_RMENU))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_LWIN:
      flags |= EVENTFLAG_IS_LEFT;
      break;
    case VK_RWIN:
      flags |= EVENTFLAG_IS_RIGHT;
      break;
  }
  return flags;
}

uint32_t MouseModifiersFrom(WPARAM wparam, KeyStateFn ks) {
  uint32_t flags = 0;
  if (wparam & MK_CONTROL) flags |= EVENTFLAG_CONTROL_DOWN;
  if (wparam & MK_SHIFT) flags |= EVENTFLAG_SHIFT_DOWN;
  // Mouse wparam carries Ctrl and Shift but not Alt, so Alt is read from key state.
  if (Down(ks, VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (wparam & MK_LBUTTON) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (wparam & MK_MBUTTON) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (wparam & MK_RBUTTON) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  if (Toggled(ks, VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (Toggled(ks, VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  return flags;
}

uint32_t KeyModifiers(WPARAM wparam, LPARAM lparam) {
  return KeyModifiersFrom(wparam, lparam, GetKeyState);
}

uint32_t MouseModifiers(WPARAM wparam) { return MouseModifiersFrom(wparam, GetKeyState); }

bool IsKeyPressed(WPARAM wparam) { return (GetKeyState(static_cast<int>(wparam)) & 0x8000) != 0; }

// The ratio of the screen's horizontal DPI to 96, read on the first call and cached, so later DPI
// changes are not seen.
float ScreenScaleFactor() {
  static float scale = 1.0f;
  static bool initialized = false;
  if (!initialized) {
    base::ScopedGetDC dc(nullptr);
    scale = static_cast<float>(GetDeviceCaps(dc.get(), LOGPIXELSX)) / 96.0f;
    initialized = true;
  }
  return scale;
}

namespace {

// The x87 unit keeps extra precision in registers; a store through a volatile
// float rounds to single precision, so 5 * 1.8f floors to 9, not 8.
int FloorAsFloat(float value) {
  volatile float rounded = value;
  return static_cast<int>(std::floor(rounded));
}

}  // namespace

int ToDevicePixels(int value, float scale) {
  return FloorAsFloat(static_cast<float>(value) * scale);
}

CefRect ToDevicePixels(const CefRect& rect, float scale) {
  return CefRect(ToDevicePixels(rect.x, scale), ToDevicePixels(rect.y, scale),
                 ToDevicePixels(rect.width, scale), ToDevicePixels(rect.height, scale));
}

// Floors the quotient: at scale 1.8, 9 device pixels give 5 logical ones.
int ToLogicalPixels(int value, float scale) {
  return FloorAsFloat(static_cast<float>(value) / scale);
}

void ToLogicalPixels(CefMouseEvent& event, float scale) {
  event.x = ToLogicalPixels(event.x, scale);
  event.y = ToLogicalPixels(event.y, scale);
}

CefKeyEvent MakeKeyEvent(UINT message, WPARAM wparam, LPARAM lparam) {
  CefKeyEvent event;
  event.windows_key_code = static_cast<int>(wparam);
  // The whole lparam, repeat count and scan code included, becomes the native code.
  event.native_key_code = static_cast<int>(lparam);
  event.is_system_key = message == WM_SYSCHAR || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
  // WM_CHAR, WM_SYSCHAR and any other message become a character event.
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
    event.type = KEYEVENT_RAWKEYDOWN;
  else if (message == WM_KEYUP || message == WM_SYSKEYUP)
    event.type = KEYEVENT_KEYUP;
  else
    event.type = KEYEVENT_CHAR;
  event.modifiers = KeyModifiers(wparam, lparam);
  return event;
}

// Text longer than 99 characters is truncated, and a missing id gives an empty string because the
// buffer starts zeroed.
std::wstring LoadResourceText(int id) {
  wchar_t buffer[100] = {};
  LoadStringW(GetModuleHandleW(nullptr), id, buffer, 100);
  return buffer;
}

void SetWindowUserData(HWND hwnd, void* ptr) {
  // Earlier user data may be 0, so the error is cleared first and a zero result counts as failure
  // only when GetLastError reports one.
  SetLastError(ERROR_SUCCESS);
  LONG_PTR result = SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ptr));
  CHECK(result != 0 || GetLastError() == ERROR_SUCCESS);
}

// Returns the replaced procedure so the caller can chain to it; a window with no procedure fails
// the first CHECK.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  CHECK(old != NULL);
  LONG_PTR result = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  CHECK(result != 0 || GetLastError() == ERROR_SUCCESS);
  return old;
}

}  // namespace browser
