// Start-up: the time from starting quorvale.exe -launch to its main window
// shown, against a bare Win32 program that registers a class and shows one
// window, each the median of several runs under the same Wine.
//   startup_bench [runs]        (default 7)
//   startup_bench --bare        the bare program itself
#include <windows.h>

#include <cstdio>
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
  std::vector<double> program, bare;
  // One run of each first, not counted: Wine loads its own DLLs then.
  TimeToWindow(self, L"--bare", L"", kBareTitle);
  for (int i = 0; i < runs; ++i) {
    const double b = TimeToWindow(self, L"--bare", L"", kBareTitle);
    if (b < 0) {
      printf("the bare window did not show\n");
      return 1;
    }
    bare.push_back(b);
  }
  // The program runs after the bare ones, each on a settled machine: the page
  // engine it starts (chromium, when present) takes a moment to end after it
  // and would otherwise slow whatever runs next.
  TimeToWindow(copy.exe(), L"-launch", copy.dir(), L"quorvale");
  for (int i = 0; i < runs; ++i) {
    Sleep(2000);
    const double p = TimeToWindow(copy.exe(), L"-launch", copy.dir(), L"quorvale");
    if (p < 0) {
      printf("the main window did not show\n");
      return 1;
    }
    program.push_back(p);
  }
  const double mp = bench::Median(program), mb = bench::Median(bare);
  printf("start-up to the main window shown, median of %d runs: %.1f ms\n", runs, mp);
  printf("bare Win32 program to its window shown, median of %d runs: %.1f ms\n", runs, mb);
  printf("ratio: %.2f\n", mb > 0 ? mp / mb : 0.0);
  printf("goal: at most 1.5 times the bare program\n");
  return 0;
}
