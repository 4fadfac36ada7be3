#include "crash_dump.h"

#include <dbghelp.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "base/file_util.h"
#include "base/scoped_handle.h"

namespace {

// "呀，好像出错了！-_-!"
const wchar_t kCaption[] = L"\x5440\xFF0C\x597D\x50CF\x51FA\x9519\x4E86\xFF01-_-!";
// "崩溃转储文件未能写入：" and a line break, then the program path.
const wchar_t kNotWritten[] =
    L"\x5D29\x6E83\x8F6C\x50A8\x6587\x4EF6\x672A\x80FD\x5199\x5165\xFF1A\n";

// Exit code when the exception record is missing.
const DWORD kUnknownCode = EXCEPTION_NONCONTINUABLE_EXCEPTION;

}  // namespace

bool WriteWebProcessDump(const wchar_t* path, EXCEPTION_POINTERS* pointers) {
  base::ScopedHandle file(
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  MINIDUMP_EXCEPTION_INFORMATION info = {};
  info.ThreadId = GetCurrentThreadId();
  info.ExceptionPointers = pointers;
  info.ClientPointers = TRUE;
  BOOL ok = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file.get(),
                              MiniDumpNormal, pointers ? &info : nullptr, nullptr, nullptr);
  return ok != FALSE;
}

bool DumpPathsFor(const std::wstring& program_folder, wchar_t* folder, wchar_t* file) {
  folder[0] = file[0] = L'\0';
  if (program_folder.empty()) return false;
  int n = swprintf(folder, MAX_PATH, L"%lsLog\\DumpLog", program_folder.c_str());
  if (n < 0 || n >= MAX_PATH) {
    folder[0] = L'\0';
    return false;
  }
  n = swprintf(file, MAX_PATH, L"%ls\\WebProcess.dmp", folder);
  if (n < 0 || n >= MAX_PATH) {
    file[0] = L'\0';
    return false;
  }
  return true;
}

LONG WINAPI WebProcessCrashFilter(EXCEPTION_POINTERS* pointers) {
  // The message names the program when no dump could be written.
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  wchar_t folder[MAX_PATH], file[MAX_PATH];
  bool written = false;
  if (DumpPathsFor(base::GetModuleDirectory(), folder, file)) {
    SHCreateDirectoryExW(nullptr, folder, nullptr);
    written = WriteWebProcessDump(file, pointers);
  }
  std::wstring text = written ? std::wstring(file) : std::wstring(kNotWritten) + module;
  MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK);
  DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode
                                                     : kUnknownCode;
  TerminateProcess(GetCurrentProcess(), code ? code : kUnknownCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
