#include "double_log.h"

#include <windows.h>

#include <cstring>

#include "base/scoped_handle.h"

namespace steam_double {

// Win32 calls only: the tests change the variables after the DLL is loaded,
// and the runtime's getenv would not see that. Read as UTF-16 and converted
// here: Wine's ANSI variant cuts multi-byte text short.
std::string Env(const char* name) {
  static thread_local wchar_t wide[32768];
  static thread_local char narrow[32768 * 2];
  std::wstring wname(name, name + strlen(name));
  DWORD len = GetEnvironmentVariableW(wname.c_str(), wide, 32768);
  if (len == 0 || len >= 32768) return std::string();
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(len), narrow, sizeof(narrow),
                                  nullptr, nullptr);
  return std::string(narrow, bytes > 0 ? bytes : 0);
}

bool HasMode(const char* flag) {
  std::string mode = "," + Env("QV_STEAM_MODE") + ",";
  return mode.find("," + std::string(flag) + ",") != std::string::npos;
}

void Log(const std::string& line) {
  std::string path = Env("QV_STEAM_LOG");
  if (path.empty()) return;
  base::ScopedHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace steam_double
