// For the tests of what the browser runtime does while its UI thread is away
// in a modal loop: a message box that stays up for a while (its loop
// dispatches messages, the runtime's wake window's too, but does no runtime
// work), this process's private bytes, and a page that draws its clock in a
// form its frames give back.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cwchar>

namespace testutil {

// This process's private bytes; 0 when they can't be read. Windows gives
// them as PrivateUsage and PagefileUsage alike; Wine leaves PrivateUsage 0
// and gives the anonymous memory in use as PagefileUsage.
inline size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

// The wall clock as a page's Date.now() reads it: milliseconds since 1970.
inline int64_t WallMs() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  return static_cast<int64_t>((t.QuadPart - 116444736000000000ull) / 10000);
}

// A page that draws its clock, the low 24 bits of Date.now(), as the colour
// of its whole view (0xRRGGBB) and as its title ("clock N") at each
// animation frame, and says "down N" with its clock when the mouse is
// pressed on it (in the console and as its text).
const char kClockPage[] =
    "<body style='margin:0;overflow:hidden'><canvas id=c></canvas><script>"
    "c.width = innerWidth; c.height = innerHeight; var g = c.getContext('2d');"
    "function draw() {"
    "  var t = Date.now() & 16777215;"
    "  g.fillStyle = 'rgb(' + (t >> 16) + ',' + (t >> 8 & 255) + ',' + (t & 255) + ')';"
    "  g.fillRect(0, 0, c.width, c.height);"
    "  document.title = 'clock ' + t;"
    "  requestAnimationFrame(draw);"
    "}"
    "draw();"
    "onmousedown = function() {"
    "  var down = 'down ' + (Date.now() & 16777215);"
    "  console.log(down);"
    "  document.body.append(down);"
    "};"
    "</script>";

// How long before wall time |now| the page's clock showed |clock| (its low
// 24 bits, as the page draws it), in milliseconds; negative when after.
inline int64_t ClockAge(uint32_t clock, int64_t now) {
  const int64_t age = (now - static_cast<int64_t>(clock & 0xFFFFFF)) & 0xFFFFFF;
  return age >= 0x800000 ? age - 0x1000000 : age;
}

namespace internal {

struct ModalLoop {
  DWORD start = 0, ms = 0;
  size_t base = 0, peak = 0, give_up = 0;
  bool ended = false;
};

inline ModalLoop& TheModalLoop() {
  static ModalLoop loop;
  return loop;
}

inline BOOL CALLBACK EndMessageBox(HWND hwnd, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (wcscmp(name, L"#32770") == 0) EndDialog(hwnd, IDOK);
  return TRUE;
}

inline void CALLBACK ModalTick(HWND, UINT, UINT_PTR, DWORD) {
  ModalLoop& loop = TheModalLoop();
  const size_t now = PrivateBytes();
  // Measured from the first tick, with the box up: its own memory is not
  // what the loop is about.
  if (!loop.base) loop.base = now;
  if (now > loop.peak) loop.peak = now;
  if (loop.ended) return;
  if (GetTickCount() - loop.start >= loop.ms || loop.peak - loop.base > loop.give_up) {
    loop.ended = true;
    EnumThreadWindows(GetCurrentThreadId(), EndMessageBox, 0);
  }
}

}  // namespace internal

// Shows a message box owned by |owner| (may be null) for |ms|, closed from a
// timer of its own loop; this process's private bytes are sampled ten times
// a second meanwhile. Returns how far they grew at most; the box closes
// early once they grew past |give_up|.
inline size_t MessageBoxFor(HWND owner, DWORD ms, size_t give_up) {
  internal::ModalLoop& loop = internal::TheModalLoop();
  loop = internal::ModalLoop();
  loop.start = GetTickCount();
  loop.ms = ms;
  loop.give_up = give_up;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, internal::ModalTick);
  MessageBoxW(owner, L"A modal loop of the test", L"modal loop", MB_OK);
  KillTimer(nullptr, timer);
  return loop.peak - loop.base;
}

}  // namespace testutil
