// Key events for a Chromium page: what a browser on Windows reports as the
// key (the layout's character or the key's name), the code of the physical
// key, its location and auto-repeat.
#include "chromium_keys.h"

#include <windows.h>

#include <cstdint>

#include "base/string_util.h"

namespace cef_internal {

namespace {

enum Location { kStandard = 0, kLeft = 1, kRight = 2, kNumpad = 3 };

// The code of each physical key by its scan code; 0xE000 marks the extended
// keys (bit 24 of the key data).
struct PhysicalKey {
  uint16_t scan;
  const char* code;
  Location location;
};

const PhysicalKey kPhysicalKeys[] = {
    {0x01, "Escape", kStandard},
    {0x02, "Digit1", kStandard},
    {0x03, "Digit2", kStandard},
    {0x04, "Digit3", kStandard},
    {0x05, "Digit4", kStandard},
    {0x06, "Digit5", kStandard},
    {0x07, "Digit6", kStandard},
    {0x08, "Digit7", kStandard},
    {0x09, "Digit8", kStandard},
    {0x0A, "Digit9", kStandard},
    {0x0B, "Digit0", kStandard},
    {0x0C, "Minus", kStandard},
    {0x0D, "Equal", kStandard},
    {0x0E, "Backspace", kStandard},
    {0x0F, "Tab", kStandard},
    {0x10, "KeyQ", kStandard},
    {0x11, "KeyW", kStandard},
    {0x12, "KeyE", kStandard},
    {0x13, "KeyR", kStandard},
    {0x14, "KeyT", kStandard},
    {0x15, "KeyY", kStandard},
    {0x16, "KeyU", kStandard},
    {0x17, "KeyI", kStandard},
    {0x18, "KeyO", kStandard},
    {0x19, "KeyP", kStandard},
    {0x1A, "BracketLeft", kStandard},
    {0x1B, "BracketRight", kStandard},
    {0x1C, "Enter", kStandard},
    {0x1D, "ControlLeft", kLeft},
    {0x1E, "KeyA", kStandard},
    {0x1F, "KeyS", kStandard},
    {0x20, "KeyD", kStandard},
    {0x21, "KeyF", kStandard},
    {0x22, "KeyG", kStandard},
    {0x23, "KeyH", kStandard},
    {0x24, "KeyJ", kStandard},
    {0x25, "KeyK", kStandard},
    {0x26, "KeyL", kStandard},
    {0x27, "Semicolon", kStandard},
    {0x28, "Quote", kStandard},
    {0x29, "Backquote", kStandard},
    {0x2A, "ShiftLeft", kLeft},
    {0x2B, "Backslash", kStandard},
    {0x2C, "KeyZ", kStandard},
    {0x2D, "KeyX", kStandard},
    {0x2E, "KeyC", kStandard},
    {0x2F, "KeyV", kStandard},
    {0x30, "KeyB", kStandard},
    {0x31, "KeyN", kStandard},
    {0x32, "KeyM", kStandard},
    {0x33, "Comma", kStandard},
    {0x34, "Period", kStandard},
    {0x35, "Slash", kStandard},
    {0x36, "ShiftRight", kRight},
    {0x37, "NumpadMultiply", kNumpad},
    {0x38, "AltLeft", kLeft},
    {0x39, "Space", kStandard},
    {0x3A, "CapsLock", kStandard},
    {0x3B, "F1", kStandard},
    {0x3C, "F2", kStandard},
    {0x3D, "F3", kStandard},
    {0x3E, "F4", kStandard},
    {0x3F, "F5", kStandard},
    {0x40, "F6", kStandard},
    {0x41, "F7", kStandard},
    {0x42, "F8", kStandard},
    {0x43, "F9", kStandard},
    {0x44, "F10", kStandard},
    {0x45, "Pause", kStandard},
    {0x46, "ScrollLock", kStandard},
    {0x47, "Numpad7", kNumpad},
    {0x48, "Numpad8", kNumpad},
    {0x49, "Numpad9", kNumpad},
    {0x4A, "NumpadSubtract", kNumpad},
    {0x4B, "Numpad4", kNumpad},
    {0x4C, "Numpad5", kNumpad},
    {0x4D, "Numpad6", kNumpad},
    {0x4E, "NumpadAdd", kNumpad},
    {0x4F, "Numpad1", kNumpad},
    {0x50, "Numpad2", kNumpad},
    {0x51, "Numpad3", kNumpad},
    {0x52, "Numpad0", kNumpad},
    {0x53, "NumpadDecimal", kNumpad},
    {0x54, "PrintScreen", kStandard},
    {0x56, "IntlBackslash", kStandard},
    {0x57, "F11", kStandard},
    {0x58, "F12", kStandard},
    {0x59, "NumpadEqual", kNumpad},
    {0x64, "F13", kStandard},
    {0x65, "F14", kStandard},
    {0x66, "F15", kStandard},
    {0x67, "F16", kStandard},
    {0x68, "F17", kStandard},
    {0x69, "F18", kStandard},
    {0x6A, "F19", kStandard},
    {0x6B, "F20", kStandard},
    {0x6C, "F21", kStandard},
    {0x6D, "F22", kStandard},
    {0x6E, "F23", kStandard},
    {0x70, "KanaMode", kStandard},
    {0x73, "IntlRo", kStandard},
    {0x76, "F24", kStandard},
    {0x79, "Convert", kStandard},
    {0x7B, "NonConvert", kStandard},
    {0x7D, "IntlYen", kStandard},
    {0x7E, "NumpadComma", kNumpad},
    {0xF1, "Lang2", kStandard},
    {0xF2, "Lang1", kStandard},
    {0xE010, "MediaTrackPrevious", kStandard},
    {0xE019, "MediaTrackNext", kStandard},
    {0xE01C, "NumpadEnter", kNumpad},
    {0xE01D, "ControlRight", kRight},
    {0xE020, "AudioVolumeMute", kStandard},
    {0xE021, "LaunchApp2", kStandard},
    {0xE022, "MediaPlayPause", kStandard},
    {0xE024, "MediaStop", kStandard},
    {0xE02E, "AudioVolumeDown", kStandard},
    {0xE030, "AudioVolumeUp", kStandard},
    {0xE032, "BrowserHome", kStandard},
    {0xE035, "NumpadDivide", kNumpad},
    {0xE037, "PrintScreen", kStandard},
    {0xE038, "AltRight", kRight},
    {0xE045, "NumLock", kStandard},
    {0xE046, "Pause", kStandard},
    {0xE047, "Home", kStandard},
    {0xE048, "ArrowUp", kStandard},
    {0xE049, "PageUp", kStandard},
    {0xE04B, "ArrowLeft", kStandard},
    {0xE04D, "ArrowRight", kStandard},
    {0xE04F, "End", kStandard},
    {0xE050, "ArrowDown", kStandard},
    {0xE051, "PageDown", kStandard},
    {0xE052, "Insert", kStandard},
    {0xE053, "Delete", kStandard},
    {0xE05B, "MetaLeft", kLeft},
    {0xE05C, "MetaRight", kRight},
    {0xE05D, "ContextMenu", kStandard},
    {0xE05E, "Power", kStandard},
    {0xE05F, "Sleep", kStandard},
    {0xE063, "WakeUp", kStandard},
    {0xE065, "BrowserSearch", kStandard},
    {0xE066, "BrowserFavorites", kStandard},
    {0xE067, "BrowserRefresh", kStandard},
    {0xE068, "BrowserStop", kStandard},
    {0xE069, "BrowserForward", kStandard},
    {0xE06A, "BrowserBack", kStandard},
    {0xE06B, "LaunchApp1", kStandard},
    {0xE06C, "LaunchMail", kStandard},
    {0xE06D, "MediaSelect", kStandard},
};

const PhysicalKey* FindPhysicalKey(int key_data) {
  uint16_t scan = static_cast<uint16_t>((key_data >> 16) & 0xFF);
  if (key_data & (1 << 24)) scan |= 0xE000;
  for (const PhysicalKey& k : kPhysicalKeys)
    if (k.scan == scan) return &k;
  return nullptr;
}

// Keys whose value is a name whatever the layout.
struct NamedKey {
  int vk;
  const char* name;
};

const NamedKey kNamedKeys[] = {
    {VK_BACK, "Backspace"},
    {VK_TAB, "Tab"},
    {VK_CLEAR, "Clear"},
    {VK_RETURN, "Enter"},
    {VK_SHIFT, "Shift"},
    {VK_CONTROL, "Control"},
    {VK_MENU, "Alt"},
    {VK_PAUSE, "Pause"},
    {VK_CAPITAL, "CapsLock"},
    {VK_KANA, "KanaMode"},
    {VK_JUNJA, "JunjaMode"},
    {VK_FINAL, "FinalMode"},
    {VK_HANJA, "HanjaMode"},
    {VK_ESCAPE, "Escape"},
    {VK_CONVERT, "Convert"},
    {VK_NONCONVERT, "NonConvert"},
    {VK_ACCEPT, "Accept"},
    {VK_MODECHANGE, "ModeChange"},
    {VK_PRIOR, "PageUp"},
    {VK_NEXT, "PageDown"},
    {VK_END, "End"},
    {VK_HOME, "Home"},
    {VK_LEFT, "ArrowLeft"},
    {VK_UP, "ArrowUp"},
    {VK_RIGHT, "ArrowRight"},
    {VK_DOWN, "ArrowDown"},
    {VK_SELECT, "Select"},
    {VK_PRINT, "Print"},
    {VK_EXECUTE, "Execute"},
    {VK_SNAPSHOT, "PrintScreen"},
    {VK_INSERT, "Insert"},
    {VK_DELETE, "Delete"},
    {VK_HELP, "Help"},
    {VK_LWIN, "Meta"},
    {VK_RWIN, "Meta"},
    {VK_APPS, "ContextMenu"},
    {VK_SLEEP, "Standby"},
    {VK_F1, "F1"},
    {VK_F2, "F2"},
    {VK_F3, "F3"},
    {VK_F4, "F4"},
    {VK_F5, "F5"},
    {VK_F6, "F6"},
    {VK_F7, "F7"},
    {VK_F8, "F8"},
    {VK_F9, "F9"},
    {VK_F10, "F10"},
    {VK_F11, "F11"},
    {VK_F12, "F12"},
    {VK_F13, "F13"},
    {VK_F14, "F14"},
    {VK_F15, "F15"},
    {VK_F16, "F16"},
    {VK_F17, "F17"},
    {VK_F18, "F18"},
    {VK_F19, "F19"},
    {VK_F20, "F20"},
    {VK_F21, "F21"},
    {VK_F22, "F22"},
    {VK_F23, "F23"},
    {VK_F24, "F24"},
    {VK_NUMLOCK, "NumLock"},
    {VK_SCROLL, "ScrollLock"},
    {VK_LSHIFT, "Shift"},
    {VK_RSHIFT, "Shift"},
    {VK_LCONTROL, "Control"},
    {VK_RCONTROL, "Control"},
    {VK_LMENU, "Alt"},
    {VK_RMENU, "Alt"},
    {VK_BROWSER_BACK, "BrowserBack"},
    {VK_BROWSER_FORWARD, "BrowserForward"},
    {VK_BROWSER_REFRESH, "BrowserRefresh"},
    {VK_BROWSER_STOP, "BrowserStop"},
    {VK_BROWSER_SEARCH, "BrowserSearch"},
    {VK_BROWSER_FAVORITES, "BrowserFavorites"},
    {VK_BROWSER_HOME, "BrowserHome"},
    {VK_VOLUME_MUTE, "AudioVolumeMute"},
    {VK_VOLUME_DOWN, "AudioVolumeDown"},
    {VK_VOLUME_UP, "AudioVolumeUp"},
    {VK_MEDIA_NEXT_TRACK, "MediaTrackNext"},
    {VK_MEDIA_PREV_TRACK, "MediaTrackPrevious"},
    {VK_MEDIA_STOP, "MediaStop"},
    {VK_MEDIA_PLAY_PAUSE, "MediaPlayPause"},
    {VK_LAUNCH_MAIL, "LaunchMail"},
    {VK_LAUNCH_MEDIA_SELECT, "LaunchMediaPlayer"},
    {VK_LAUNCH_APP1, "LaunchApplication1"},
    {VK_LAUNCH_APP2, "LaunchApplication2"},
    {VK_PROCESSKEY, "Process"},
    {VK_ATTN, "Attn"},
    {VK_CRSEL, "CrSel"},
    {VK_EXSEL, "ExSel"},
    {VK_EREOF, "EraseEof"},
    {VK_PLAY, "Play"},
    {VK_ZOOM, "ZoomToggle"},
    {VK_OEM_CLEAR, "Clear"},
};

const char* KeyName(int vk) {
  for (const NamedKey& k : kNamedKeys)
    if (k.vk == vk) return k.name;
  return nullptr;
}

// One character (a surrogate pair counts as one) that is not a control.
bool Printable(const wchar_t* s, int n) {
  if (n == 2) return base::IsHighSurrogate(s[0]) && base::IsLowSurrogate(s[1]);
  if (n != 1) return false;
  wchar_t c = s[0];
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !base::IsHighSurrogate(c) &&
         !base::IsLowSurrogate(c);
}

std::string Utf8(const wchar_t* s, size_t n) { return CefString(std::wstring(s, n)).ToString(); }

// What the layout types for the key with the modifiers of flags: the
// character, "Dead" for a dead key, empty for nothing printable.
std::string Typed(HKL layout, int vk, int scan, uint32_t flags) {
  BYTE state[256] = {};
  if (flags & EVENTFLAG_SHIFT_DOWN) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
  if (flags & EVENTFLAG_CONTROL_DOWN) state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
  if (flags & EVENTFLAG_ALT_DOWN) state[VK_MENU] = state[VK_LMENU] = 0x80;
  if (flags & EVENTFLAG_CAPS_LOCK_ON) state[VK_CAPITAL] = 0x01;
  if (flags & EVENTFLAG_NUM_LOCK_ON) state[VK_NUMLOCK] = 0x01;
  wchar_t out[8] = {};
  // Flag 4 leaves the thread's dead-key state alone: the message loop has
  // translated this key already and the next one may compose with it.
  int n = ToUnicodeEx(static_cast<UINT>(vk), static_cast<UINT>(scan), state, out, 8, 4, layout);
  if (n < 0) return "Dead";
  return Printable(out, n) ? Utf8(out, n) : std::string();
}

// Whether the layout types characters with AltGr (Ctrl+Alt), so that the
// right Alt key is AltGraph. Asked once per layout.
bool HasAltGr(HKL layout) {
  static HKL asked = nullptr;
  static bool has = false;
  if (layout == asked) return has;
  asked = layout;
  has = false;
  for (int vk = '0'; vk <= VK_OEM_102 && !has; ++vk) {
    if (KeyName(vk)) continue;
    std::string s = Typed(layout, vk, 0, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
    has = !s.empty() && s != "Dead";
  }
  return has;
}

// The key of a key-down or key-up: the layout's character with the event's
// modifiers, else (a shortcut such as Ctrl+C) with Shift alone, else the
// key's name.
std::string KeyValue(const CefKeyEvent& e) {
  const int vk = e.windows_key_code;
  if (vk <= 0 || vk > 0xFE) return "Unidentified";
  const HKL layout = GetKeyboardLayout(0);
  const bool extended = (e.native_key_code & (1 << 24)) != 0;
  if ((vk == VK_MENU || vk == VK_RMENU) && extended && HasAltGr(layout)) return "AltGraph";
  if (const char* name = KeyName(vk)) return name;
  const int scan = (e.native_key_code >> 16) & 0xFF;
  std::string typed = Typed(layout, vk, scan, e.modifiers);
  if (typed.empty() && (e.modifiers & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN)))
    typed = Typed(
        layout, vk, scan,
        e.modifiers & (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON));
  return typed.empty() ? "Unidentified" : typed;
}

// The key of a character event: the character, or the name of the keys
// whose characters are controls (Enter, Tab, Backspace, Escape).
std::string CharacterKey(const std::wstring& text) {
  if (Printable(text.data(), static_cast<int>(text.size()))) return Utf8(text.data(), text.size());
  if (text.size() != 1) return std::string();
  switch (text[0]) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
      return KeyName(text[0]);
    default:
      return std::string();
  }
}

}  // namespace

json::Value KeyEventParams(const CefKeyEvent& e, const std::wstring& text) {
  json::Value p = json::Value::object();
  const char* type = "rawKeyDown";
  if (e.type == KEYEVENT_KEYDOWN) type = "keyDown";
  if (e.type == KEYEVENT_KEYUP) type = "keyUp";
  if (e.type == KEYEVENT_CHAR) type = "char";
  p["type"] = type;
  p["windowsVirtualKeyCode"] = e.windows_key_code;
  // No native key code: an event without one is the page's alone, and the
  // engine's browser side acts on none of its own shortcuts for it (closing,
  // new windows, reload, zoom, history, its own tools). The page and its
  // editing read the key code, key and code, which are all given.
  if (e.is_system_key) p["isSystemKey"] = true;

  std::string key;
  if (e.type == KEYEVENT_CHAR) {
    std::wstring unmodified = text;
    if (e.unmodified_character && text.size() == 1) unmodified.assign(1, e.unmodified_character);
    p["text"] = CefString(text).ToString();
    p["unmodifiedText"] = CefString(unmodified).ToString();
    key = CharacterKey(text);
  } else {
    key = KeyValue(e);
  }
  if (!key.empty()) p["key"] = key;

  int location = kStandard;
  if (const PhysicalKey* k = FindPhysicalKey(e.native_key_code)) {
    p["code"] = k->code;
    location = k->location;
  } else if (e.modifiers & EVENTFLAG_IS_KEY_PAD) {
    location = kNumpad;
  } else if (e.modifiers & EVENTFLAG_IS_LEFT) {
    location = kLeft;
  } else if (e.modifiers & EVENTFLAG_IS_RIGHT) {
    location = kRight;
  }
  if (location == kNumpad)
    p["isKeypad"] = true;
  else if (location != kStandard)
    p["location"] = location;

  // Bit 30 of the key data: the key was down already.
  if (e.type != KEYEVENT_KEYUP && (e.native_key_code & (1 << 30))) p["autoRepeat"] = true;
  return p;
}

}  // namespace cef_internal
