// The program started as a process of the test, from a copy in a temporary
// folder (its settings, browser cache and logs stay there), in the build's
// Wine prefix: the hosts backup it writes is the prefix's.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "test_util.h"

namespace {

// A program's path from the environment (a Unix path; Wine maps / to Z:).
std::wstring PathFromEnv(const char* var) {
  const char* unix_path = getenv(var);
  if (!unix_path) return {};
  std::wstring path = L"Z:" + testutil::Wide(unix_path);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::wstring HostsBackupPath() {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system) + L"\\drivers\\etc\\quorvale_hosts";
}

struct Found {
  DWORD pid;
  HWND wnd;
};

BOOL CALLBACK FindMainWindow(HWND wnd, LPARAM lp) {
  Found* found = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  wchar_t title[64] = {};
  GetWindowTextW(wnd, title, 64);
  if (pid != found->pid || !IsWindowVisible(wnd) || wcscmp(title, L"quorvale") != 0) return TRUE;
  found->wnd = wnd;
  return FALSE;
}

// Visible top-level windows of the process.
BOOL CALLBACK CountWindows(HWND wnd, LPARAM lp) {
  auto* counted = reinterpret_cast<std::pair<DWORD, int>*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == counted->first && IsWindowVisible(wnd)) ++counted->second;
  return TRUE;
}

// Processes started by |parent| that still run.
std::vector<DWORD> ChildrenOf(DWORD parent) {
  std::vector<DWORD> children;
  base::ScopedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return children;
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL ok = Process32FirstW(snap.get(), &entry); ok; ok = Process32NextW(snap.get(), &entry))
    if (entry.th32ParentProcessID == parent) children.push_back(entry.th32ProcessID);
  return children;
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(lang);
  return TRUE;
}

// Replaces one resource (every language of it) of a program file with bytes
// that are no XML document.
bool SpoilResource(const std::wstring& exe, const wchar_t* type, const wchar_t* name) {
  std::vector<WORD> langs;
  base::ScopedModule module(LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return false;
  EnumResourceLanguagesW(module.get(), type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&langs));
  module.reset();  // the file can't be updated while it is loaded
  if (langs.empty()) return false;
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (!update) return false;
  char junk[] = "<<";
  bool ok = true;
  for (WORD lang : langs) ok = UpdateResourceW(update, type, name, lang, junk, 2) && ok;
  if (!EndUpdateResourceW(update, !ok) || !ok) return false;
  // Read back: the update must have taken.
  module.reset(LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return false;
  HRSRC res = FindResourceW(module.get(), name, type);
  return res && SizeofResource(module.get(), res) == 2;
}

class EntryTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring program = PathFromEnv("QUORVALE_EXE");
    const std::wstring child = PathFromEnv("QUORVALEPROCESS_EXE");
    ASSERT_FALSE(program.empty());
    ASSERT_FALSE(child.empty());
    exe_ = dir_ / L"quorvale.exe";
    ASSERT_TRUE(CopyFileW(program.c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(child.c_str(), (dir_ / L"quorvaleprocess.exe").c_str(), FALSE));
    DeleteFileW(HostsBackupPath().c_str());
  }
  void TearDown() override {
    if (pi_.hProcess) {
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
      WaitForSingleObject(pi_.hProcess, 10000);
    }
  }

  bool Start(const std::wstring& args) {
    std::wstring line = L"\"" + exe_ + L"\" " + args;
    STARTUPINFOW si = {sizeof si};
    started_ = GetTickCount();
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.path().c_str(),
                        &si, &pi_))
      return false;
    base::ScopedHandle thread(pi_.hThread);
    process_.reset(pi_.hProcess);
    return true;
  }
  // The exit code, or -1 when the process still runs after |ms|.
  DWORD WaitExit(DWORD ms) {
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0)
      GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }
  HWND WaitMainWindow(DWORD ms) {
    Found found = {pi_.dwProcessId, nullptr};
    const DWORD start = GetTickCount();
    while (!found.wnd && GetTickCount() - start < ms &&
           WaitForSingleObject(pi_.hProcess, 100) == WAIT_TIMEOUT)
      EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
    return found.wnd;
  }

  // The program's own log ("log\\quorvale_*.log" beside it), every file of
  // it, which is then deleted.
  std::string TakeProgramLog() {
    std::string text;
    WIN32_FIND_DATAW data;
    base::ScopedFindHandle find(FindFirstFileW((dir_ / L"log\\quorvale_*.log").c_str(), &data));
    if (!find) return text;
    do {
      const std::wstring file = dir_ / (std::wstring(L"log\\") + data.cFileName);
      text += testutil::ReadBytes(file);
      DeleteFileW(file.c_str());
    } while (FindNextFileW(find.get(), &data));
    return text;
  }

  testutil::TempDir dir_;
  std::wstring exe_;
  PROCESS_INFORMATION pi_ = {};
  base::ScopedHandle process_;  // owns pi_.hProcess
  DWORD started_ = 0;
};

TEST_F(EntryTest, WithoutLaunchReturnsZeroAtOnceWithoutAWindowOrBackup) {
  const wchar_t* cases[] = {L"", L"-launc", L"-lunch", L"launch", L"--launch", L"-launchx"};
  for (const wchar_t* args : cases) {
    SCOPED_TRACE(testutil::Utf8(args));
    ASSERT_TRUE(Start(args));
    // Watch for a window while it runs.
    std::pair<DWORD, int> windows(pi_.dwProcessId, 0);
    while (WaitForSingleObject(pi_.hProcess, 10) == WAIT_TIMEOUT &&
           GetTickCount() - started_ < 20000)
      EnumWindows(CountWindows, reinterpret_cast<LPARAM>(&windows));
    EXPECT_EQ(0u, WaitExit(0));
    EXPECT_LT(GetTickCount() - started_, 10000u);
    EXPECT_EQ(0, windows.second);
    EXPECT_FALSE(testutil::FileExists(HostsBackupPath()));
    process_.reset();
    pi_ = {};
  }
}

TEST_F(EntryTest, LaunchShowsTheMainWindowAndACloseEndsWithOne) {
  // Any letter case, anywhere on the line.
  ASSERT_TRUE(Start(L"-x 1 -LAUNCH"));
  const HWND wnd = WaitMainWindow(60000);
  ASSERT_TRUE(wnd) << "no main window";
  RECT rc;
  GetWindowRect(wnd, &rc);
  EXPECT_EQ(960, rc.right - rc.left);
  EXPECT_EQ(725, rc.bottom - rc.top);
  // Centred in the work area of its monitor.
  MONITORINFO info = {sizeof(info)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ((info.rcWork.left + info.rcWork.right) / 2 - 960 / 2, rc.left);
  EXPECT_EQ((info.rcWork.top + info.rcWork.bottom) / 2 - 725 / 2, rc.top);
  EXPECT_TRUE(testutil::FileExists(HostsBackupPath()));
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::string hosts = testutil::ReadBytes(std::wstring(system) + L"\\drivers\\etc\\hosts");
  if (!hosts.empty()) EXPECT_EQ(hosts, testutil::ReadBytes(HostsBackupPath()));

  PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(1u, WaitExit(30000));
  // The browser's child process ended with the runtime.
  const DWORD start = GetTickCount();
  while (!ChildrenOf(pi_.dwProcessId).empty() && GetTickCount() - start < 10000) Sleep(50);
  EXPECT_TRUE(ChildrenOf(pi_.dwProcessId).empty());
}

// A start-up that fails before the main window shows must not read as a run
// without "-launch" (0) or a closed window (1): it ends with its own code and
// says why in the program's log, which exists only when start-up made the
// "quorvale" logger.
TEST_F(EntryTest, StartupFailureEndsWithItsOwnCodeAndALogLine) {
  struct Case {
    const wchar_t* type;
    const wchar_t* name;
    DWORD code;
    const char* line;
  } cases[] = {
      {L"UIDEF", L"XML_INIT", 2u, "the window kit could not be set up, exit code 2"},
      {L"LAYOUT", L"XML_MAINWND", 3u, "the main window could not be created, exit code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.name));
    ASSERT_TRUE(CopyFileW(PathFromEnv("QUORVALE_EXE").c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(SpoilResource(exe_, c.type, c.name));
    ASSERT_TRUE(Start(L"-launch"));
    EXPECT_EQ(c.code, WaitExit(60000));
    TerminateProcess(pi_.hProcess, 99);
    WaitForSingleObject(pi_.hProcess, 10000);
    const std::string log = TakeProgramLog();
    EXPECT_NE(std::string::npos, log.find(std::string("ERROR [start] ") + c.line)) << log;
    process_.reset();
    pi_ = {};
  }
}

TEST_F(EntryTest, CloseButtonEndsTheRunLikeTheCloseMessage) {
  ASSERT_TRUE(Start(L"-launch"));
  const HWND wnd = WaitMainWindow(60000);
  ASSERT_TRUE(wnd);
  // The close button sits at (-25, 14) of the content frame (5, 3 in).
  RECT rc;
  GetWindowRect(wnd, &rc);
  const int x = rc.right - rc.left - 5 - 25 + 8;
  const int y = 3 + 14 + 8;
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_EQ(1u, WaitExit(30000));
}

}  // namespace
