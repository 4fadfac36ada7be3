// One hidden top-level window that lives as long as the main context.
#pragma once

#include <windows.h>

class TempWindowWin {
 public:
  TempWindowWin();
  ~TempWindowWin();
  TempWindowWin(const TempWindowWin&) = delete;
  TempWindowWin& operator=(const TempWindowWin&) = delete;

  // The single instance's window; null when none exists.
  static HWND WindowHandle();

 private:
  HWND hwnd_;
};

namespace browser {
using ::TempWindowWin;
}  // namespace browser
