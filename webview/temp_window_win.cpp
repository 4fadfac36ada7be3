/*
 * Creates one hidden 1x1 overlapped window on construction and stores the instance in a file-level
 * pointer, so the static WindowHandle can reach it; destruction clears that pointer and destroys
 * the window.
 */
#include "temp_window_win.h"

#include "base/cef_logging.h"
#include "base/window_class.h"

namespace {

const wchar_t kWndClass[] = L"Client_TempWindow";
TempWindowWin* g_temp_window = nullptr;

}  // namespace

TempWindowWin::TempWindowWin() : hwnd_(nullptr) {
  g_temp_window = this;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  base::RegisterWindowClass(kWndClass, DefWindowProcW);
  hwnd_ = CreateWindowExW(0, kWndClass, nullptr, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1, 1,
                          nullptr, nullptr, instance, nullptr);
  CHECK(hwnd_);
}

TempWindowWin::~TempWindowWin() {
  g_temp_window = nullptr;
  DestroyWindow(hwnd_);
}

HWND TempWindowWin::WindowHandle() { return g_temp_window ? g_temp_window->hwnd_ : nullptr; }
