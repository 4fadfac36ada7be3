// Start-up: the time from starting quorvale.exe -launch to its main window
// shown, against a bare Win32 program that registers a class and shows one
// window, under the same Wine: the ratio per round, median and spread over
// several rounds, with the page engine the program picks itself and with the
// scripted one.
//   startup_bench [runs]        (default 7)
//   startup_bench --bare        the bare program itself
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "common/bench_util.h"
#include "common/program_run.h"

namespace {

const wchar_t kBareTitle[] = L"quorvale bare window";

LRESULT CALLBACK BareProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(1);
  return DefWindowProcW(wnd, msg, wp, lp);
}

// The reference: one class, one window of the main window's size, shown.
int RunBare(HINSTANCE inst) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = BareProc;
  wc.hInstance = inst;
  wc.lpszClassName = L"QvBareWindow";
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  if (!RegisterClassW(&wc)) return 2;
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, kBareTitle, WS_POPUP | WS_SYSMENU, 0, 0, 960, 725,
                             nullptr, nullptr, inst, nullptr);
  if (!wnd) return 2;
  ShowWindow(wnd, SW_SHOWNORMAL);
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

// One figure set for the page engine the program picks with |engine| in
// QUORVALE_PAGE_ENGINE (empty: its own choice, chromium when present).
// Each round times the bare program, then the program on a settled machine
// (the page engine it starts takes a moment to end and would otherwise slow
// whatever runs next); the ratio of the two is the round's figure.
bool MeasureEngine(const wchar_t* self, const bench::ProgramCopy& copy, const wchar_t* engine,
                   const char* label, int runs) {
  SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", *engine ? engine : nullptr);
  // One of each first, not counted: Wine loads its own DLLs then.
  TimeToWindow(self, L"--bare", L"", kBareTitle);
  TimeToWindow(copy.exe(), L"-launch", copy.dir(), L"quorvale");
  std::vector<double> program, bare, ratio;
  for (int i = 0; i < runs; ++i) {
    Sleep(2000);
    const double b = TimeToWindow(self, L"--bare", L"", kBareTitle);
    const double p = TimeToWindow(copy.exe(), L"-launch", copy.dir(), L"quorvale");
    if (b <= 0 || p < 0) {
      printf("%s: the %s window did not show\n", label, b <= 0 ? "bare" : "main");
      return false;
    }
    bare.push_back(b);
    program.push_back(p);
    ratio.push_back(p / b);
  }
  const auto [blo, bhi] = std::minmax_element(bare.begin(), bare.end());
  const auto [plo, phi] = std::minmax_element(program.begin(), program.end());
  printf("%s: start-up to the main window shown: %.1f ms (spread %.1f..%.1f)\n", label,
         bench::Median(program), *plo, *phi);
  printf("%s: bare Win32 program to its window shown: %.1f ms (spread %.1f..%.1f)\n", label,
         bench::Median(bare), *blo, *bhi);
  const std::string name = std::string(label) + ": start-up / bare window";
  bench::ReportFigure(name.c_str(), ratio, "x", bench::Goal::kAtMost, 1.5);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && wcscmp(argv[1], L"--bare") == 0) return RunBare(GetModuleHandleW(nullptr));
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
