// Idle: the CPU time quorvale.exe takes over 10 seconds (five windows of 2 s)
// with its main window shown and nothing happening, as a share of one core. The hot-key poll's 20
// events a second are part of the program and counted.
//   idle_bench [seconds]        (default 10)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "common/bench_util.h"
#include "common/program_run.h"

namespace {

// The whole of a small file (the host's /proc files report no size).
std::string ReadSmallFile(const std::wstring& path) {
  std::string bytes;
  base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  if (!file) return bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buf, sizeof(buf), &got, nullptr) && got > 0) bytes.append(buf, got);
  return bytes;
}

// Wine's own process times of another process are coarse and stale, so the
// host's are read: the /proc folder (Z:\proc) of the host process whose
// command line names |exe|.
std::wstring FindHostProcFolder(const std::wstring& exe) {
  const std::string wanted(exe.begin(), exe.end());  // the copy's path is ASCII
  WIN32_FIND_DATAW data;
  base::ScopedFindHandle find(FindFirstFileW(L"Z:\\proc\\*", &data));
  if (!find) return {};
  std::wstring found;
  do {
    if (data.cFileName[0] < L'0' || data.cFileName[0] > L'9') continue;
    const std::wstring folder = std::wstring(L"Z:\\proc\\") + data.cFileName + L"\\";
    std::string cmdline = ReadSmallFile(folder + L"cmdline");
    if (cmdline.compare(0, wanted.size(), wanted) == 0) {
      found = folder;
      break;
    }
  } while (FindNextFileW(find.get(), &data));
  return found;
}

// User plus system time of every thread of the host process, in ms; < 0
// when it can't be read.
double HostCpuMs(const std::wstring& proc_folder) {
  const std::string stat = ReadSmallFile(proc_folder + L"stat");
  // Fields after the command name in parentheses: utime and stime are the
  // 12th and 13th of them, in clock ticks of 10 ms.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i)
    if (i >= 12) ticks += atof(field.c_str());
  return ticks * 10.0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int seconds = argc > 1 ? _wtoi(argv[1]) : 0;
  if (seconds <= 0) seconds = 10;
  bench::ProgramCopy copy(bench::WinePath(QUORVALE_EXE), bench::WinePath(QUORVALEPROCESS_EXE));
  if (!copy.ok()) {
    printf("cannot copy the program\n");
    return 1;
  }
  bench::RunningProgram run(copy.exe(), L"-launch", copy.dir());
  if (!run.started() || !run.WaitWindow(L"quorvale", 60000)) {
    printf("the main window did not show\n");
    return 1;
  }
  // Let the start-up's own work (the page load, the first paints) finish.
  Sleep(3000);
  const std::wstring proc = FindHostProcFolder(copy.exe());
  if (proc.empty()) {
    printf("cannot find the program's host process\n");
    return 1;
  }
  // Several windows of the same length, so one busy moment of the machine
  // doesn't decide; the host counts in steps of 10 ms.
  const int windows = 5;
  const DWORD window_ms = static_cast<DWORD>(seconds) * 1000 / windows;
  std::vector<double> shares;
  double cpu_total = 0, wall_total = 0;
  for (int i = 0; i < windows; ++i) {
    const double cpu0 = HostCpuMs(proc);
    const double t0 = bench::Now();
    Sleep(window_ms);
    const double cpu1 = HostCpuMs(proc);
    const double wall = bench::Now() - t0;
    if (cpu0 < 0 || cpu1 < 0) {
      printf("cannot read the program's times\n");
      return 1;
    }
    shares.push_back((cpu1 - cpu0) / wall * 100.0);
    cpu_total += cpu1 - cpu0;
    wall_total += wall;
  }
  printf("CPU time over %.1f s idle: %.0f ms (10 ms steps)\n", wall_total / 1000.0, cpu_total);
  bench::ReportFigure("idle share of one core, main window shown", shares, "%",
                      bench::Goal::kAtMost, 1.0);
  return 0;
}
