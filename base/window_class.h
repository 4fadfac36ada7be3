// Window classes of this program: one way to register them.
#pragma once

#include <windows.h>

namespace base {

// What a window class sets beyond its name and procedure; the rest is 0.
struct WindowClassOptions {
  UINT style = 0;
  // A system cursor such as IDC_ARROW; null leaves the class without one.
  LPCWSTR cursor = nullptr;
  HBRUSH background = nullptr;
  // Null: the running program's module.
  HINSTANCE instance = nullptr;
};

// Registers the class |name| with |proc| for the module. True when the class
// is registered, by this call or before it: a class registered already keeps
// what it was registered with.
bool RegisterWindowClass(LPCWSTR name, WNDPROC proc, const WindowClassOptions& options = {});

}  // namespace base
