// Runs quorvale.exe the way a user does, from a copy in a temporary folder,
// and finds its windows; shared by the start-up and idle benchmarks.
#pragma once

#include <windows.h>

#include <string>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "files.h"

namespace bench {

// A Unix path given at build time, as Wine sees it (Z:\...).
inline std::wstring WinePath(const char* unix_path) {
  std::wstring path = L"Z:";
  for (const char* p = unix_path; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

// A fresh folder under the temporary folder holding copies of the program
// and its browser child; removed (best effort) on destruction.
class ProgramCopy {
 public:
  ProgramCopy(const std::wstring& program, const std::wstring& child) {
    dir_ = FreshFolder(L"program-bench");
    ok_ = !dir_.empty() && CopyFileW(program.c_str(), (dir_ + L"quorvale.exe").c_str(), FALSE) &&
          CopyFileW(child.c_str(), (dir_ + L"quorvaleprocess.exe").c_str(), FALSE);
  }
  ~ProgramCopy() { base::DeleteDirectory(dir_); }
  bool ok() const { return ok_; }
  const std::wstring& dir() const { return dir_; }
  std::wstring exe() const { return dir_ + L"quorvale.exe"; }

 private:
  std::wstring dir_;
  bool ok_ = false;
};

struct WindowSearch {
  DWORD pid;
  const wchar_t* title;
  HWND found;
};

inline BOOL CALLBACK FindVisibleWindow(HWND wnd, LPARAM lp) {
  WindowSearch* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != s->pid || !IsWindowVisible(wnd)) return TRUE;
  wchar_t title[64] = {};
  GetWindowTextW(wnd, title, 64);
  if (wcscmp(title, s->title) != 0) return TRUE;
  s->found = wnd;
  return FALSE;
}

// A started process; ended (WM_CLOSE to its window, then by force) on
// destruction.
class RunningProgram {
 public:
  RunningProgram(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
    std::wstring line = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
      return;
    base::ScopedHandle thread(pi.hThread);
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
  }
  ~RunningProgram() {
    if (!process_) return;
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.get(), 20000) != WAIT_OBJECT_0)
      TerminateProcess(process_.get(), 99);
  }
  bool started() const { return process_.is_valid(); }
  HANDLE process() const { return process_.get(); }

  // Polls every millisecond until a visible window with |title| belongs to
  // the process; null after |timeout_ms| or when the process ended.
  HWND WaitWindow(const wchar_t* title, DWORD timeout_ms) {
    WindowSearch s = {pid_, title, nullptr};
    const DWORD start = GetTickCount();
    while (!s.found && GetTickCount() - start < timeout_ms &&
           WaitForSingleObject(process_.get(), 1) == WAIT_TIMEOUT)
      EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&s));
    window_ = s.found;
    return s.found;
  }

 private:
  base::ScopedHandle process_;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
};

}  // namespace bench
