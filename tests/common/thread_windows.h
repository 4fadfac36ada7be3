// The calling thread's own top-level windows, for tests of windows that
// other test programs running at the same time may show too.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testutil {

namespace internal {
struct WindowsOfClass {
  const wchar_t* name;
  std::vector<HWND> found;
};
inline BOOL CALLBACK CollectWindowOfClass(HWND hwnd, LPARAM param) {
  WindowsOfClass* w = reinterpret_cast<WindowsOfClass*>(param);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (std::wstring(name) == w->name) w->found.push_back(hwnd);
  return TRUE;
}
}  // namespace internal

// This thread's top-level windows of class name.
inline std::vector<HWND> ThreadWindows(const wchar_t* name) {
  internal::WindowsOfClass w = {name, {}};
  EnumThreadWindows(GetCurrentThreadId(), internal::CollectWindowOfClass,
                    reinterpret_cast<LPARAM>(&w));
  return w.found;
}

inline std::wstring WindowText(HWND hwnd) {
  std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd, &text[0], static_cast<int>(text.size())));
  return text;
}

}  // namespace testutil
