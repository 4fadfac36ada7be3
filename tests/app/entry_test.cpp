#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "test_util.h"

namespace {

// The program's path from the environment (a Unix path; Wine maps / to Z:).
std::wstring ProgramPath() {
  const char* unix_path = getenv("QUORVALE_EXE");
  if (!unix_path) return {};
  std::wstring path = L"Z:" + testutil::Wide(unix_path);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Runs the program with the arguments; returns its exit code, or -1.
DWORD RunProgram(const std::wstring& args, DWORD timeout_ms, DWORD* elapsed_ms) {
  std::wstring line = L"\"" + ProgramPath() + L"\" " + args;
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  DWORD start = GetTickCount();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return static_cast<DWORD>(-1);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 99);
  *elapsed_ms = GetTickCount() - start;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST(Entry, WithoutLaunchExitsZeroAtOnce) {
  ASSERT_FALSE(ProgramPath().empty());
  const wchar_t* cases[] = {L"", L"-lunch", L"launch", L"--launch", L"-launchx"};
  for (const wchar_t* args : cases) {
    SCOPED_TRACE(testutil::Utf8(args));
    DWORD elapsed = 0;
    EXPECT_EQ(RunProgram(args, 20000, &elapsed), 0u);
    EXPECT_LT(elapsed, 10000u);
  }
}

}  // namespace
