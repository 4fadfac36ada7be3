// Start-up: the time from starting quorvale.exe -launch to its main window
// shown, against a bare Win32 program that registers a class and shows one
// window, under the same Wine: the ratio per round, median and spread over
// several rounds, with the page engine the program picks itself and with the
// scripted one. Each round also times a floor: the system calls no start of
// the program can leave out before its window shows (OLE, the browser
// runtime's hidden window, a translucent window of the main window's size
// uploaded whole), so the figures say how much is the program's own.
//   startup_bench [runs]        (default 7)
//   startup_bench --bare        the bare program itself
//   startup_bench --floor       the floor program itself
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "common/bench_util.h"
#include "base/scoped_handle.h"
#include "base/window_class.h"
#include "common/program_run.h"
#include "common/translucent.h"

namespace {

const wchar_t kBareTitle[] = L"quorvale bare window";
const wchar_t kFloorTitle[] = L"quorvale floor window";
constexpr int kMainWidth = 960;
constexpr int kMainHeight = 725;

int RunLoop();

LRESULT CALLBACK BareProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(1);
  return DefWindowProcW(wnd, msg, wp, lp);
}

// The bench's window classes: the arrow cursor, nothing else.
base::WindowClassOptions ArrowClass(HINSTANCE inst) {
  base::WindowClassOptions options;
  options.cursor = IDC_ARROW;
  options.instance = inst;
  return options;
}

// The reference: one class, one window of the main window's size, shown.
int RunBare(HINSTANCE inst) {
  if (!base::RegisterWindowClass(L"QvBareWindow", BareProc, ArrowClass(inst))) return 2;
  HWND wnd = CreateWindowExW(0, L"QvBareWindow", kBareTitle, WS_POPUP | WS_SYSMENU, 0, 0,
                             kMainWidth, kMainHeight, nullptr, nullptr, inst, nullptr);
  if (!wnd) return 2;
  ShowWindow(wnd, SW_SHOWNORMAL);
  return RunLoop();
}

// The floor: OLE initialised as the entry does, the browser runtime's hidden
// temporary window (an overlapped 1 x 1 window, never shown), then a
// translucent window of the main window's size with icons, its content (an
// opaque panel with a fading edge, premultiplied) uploaded whole before it
// shows.
int RunFloor(HINSTANCE inst) {
  base::ScopedOleInitializer ole;
  if (!base::RegisterWindowClass(L"QvFloorTemp", DefWindowProcW, ArrowClass(inst))) return 2;
  if (!CreateWindowExW(0, L"QvFloorTemp", nullptr, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1,
                       1, nullptr, nullptr, inst, nullptr))
    return 2;
  if (!base::RegisterWindowClass(L"QvFloorWindow", BareProc, ArrowClass(inst))) return 2;
  HWND wnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, L"QvFloorWindow", kFloorTitle,
                             WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 0,
                             kMainWidth, kMainHeight, nullptr, nullptr, inst, nullptr);
  if (!wnd) return 2;
  HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
  SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

  // Filled before the clock's end like the kit's first paint; the process's
  // end frees it.
  static bench::TranslucentContent content(kMainWidth, kMainHeight);
  if (!content.Upload(wnd)) return 2;
  ShowWindow(wnd, SW_SHOWNORMAL);
  return RunLoop();
}

int RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// Milliseconds from CreateProcess to a visible window of that title; < 0
// when it didn't show within a minute.
double TimeToWindow(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                    const wchar_t* title) {
  const double start = bench::Now();
  bench::RunningProgram run(exe, args, folder);
  if (!run.started()) return -1;
  if (!run.WaitWindow(title, 60000)) return -1;
  return bench::Now() - start;
}

// Min and max of |v| as "lo..hi".
std::string Spread(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  char text[64];
  snprintf(text, sizeof(text), "%.1f..%.1f", *lo, *hi);
  return text;
}

// One figure set for the page engine the program picks with |engine| in
// QUORVALE_PAGE_ENGINE (empty: its own choice, chromium when present).
// Each round times the bare program, the floor, then the program on a
// settled machine (the page engine it starts takes a moment to end and
// would otherwise slow whatever runs next); the ratios within a round are
// the round's figures.
bool MeasureEngine(const wchar_t* self, const bench::ProgramCopy& copy, const wchar_t* engine,
                   const char* label, int runs) {
  SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", *engine ? engine : nullptr);
  // One of each first, not counted: Wine loads its own DLLs then.
  TimeToWindow(self, L"--bare", L"", kBareTitle);
  TimeToWindow(self, L"--floor", L"", kFloorTitle);
  TimeToWindow(copy.exe(), L"-launch", copy.dir(), L"quorvale");
  std::vector<double> program, bare, floor, ratio, floor_ratio, over_floor;
  for (int i = 0; i < runs; ++i) {
    Sleep(2000);
    const double b = TimeToWindow(self, L"--bare", L"", kBareTitle);
    Sleep(500);
    const double f = TimeToWindow(self, L"--floor", L"", kFloorTitle);
    Sleep(500);
    const double p = TimeToWindow(copy.exe(), L"-launch", copy.dir(), L"quorvale");
    if (b <= 0 || f <= 0 || p < 0) {
      printf("%s: the %s window did not show\n", label,
             b <= 0   ? "bare"
             : f <= 0 ? "floor"
                      : "main");
      return false;
    }
    bare.push_back(b);
    floor.push_back(f);
    program.push_back(p);
    ratio.push_back(p / b);
    floor_ratio.push_back(f / b);
    over_floor.push_back(p / f);
  }
  printf("%s: start-up to the main window shown: %.1f ms (spread %s)\n", label,
         bench::Median(program), Spread(program).c_str());
  printf("%s: bare Win32 program to its window shown: %.1f ms (spread %s)\n", label,
         bench::Median(bare), Spread(bare).c_str());
  printf(
      "%s: floor (OLE, hidden window, translucent window uploaded whole) shown: %.1f ms "
      "(spread %s)\n",
      label, bench::Median(floor), Spread(floor).c_str());
  const std::string name = std::string(label) + ": start-up / bare window";
  bench::ReportFigure(name.c_str(), ratio, "x", bench::Goal::kAtMost, 1.5);
  bench::PrintFigure((std::string(label) + ": floor / bare window").c_str(), floor_ratio, "x", "");
  bench::PrintFigure((std::string(label) + ": start-up / floor").c_str(), over_floor, "x", "");
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && wcscmp(argv[1], L"--bare") == 0) return RunBare(GetModuleHandleW(nullptr));
  if (argc > 1 && wcscmp(argv[1], L"--floor") == 0) return RunFloor(GetModuleHandleW(nullptr));
  int runs = argc > 1 ? _wtoi(argv[1]) : 0;
  if (runs <= 0) runs = 7;

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  bench::ProgramCopy copy(bench::WinePath(QUORVALE_EXE), bench::WinePath(QUORVALEPROCESS_EXE));
  if (!copy.ok()) {
    printf("cannot copy the program\n");
    return 1;
  }
  bool ok = MeasureEngine(self, copy, L"", "own engine choice (chromium when present)", runs);
  ok = MeasureEngine(self, copy, L"scripted", "scripted engine", runs) && ok;
  return ok ? 0 : 1;
}
