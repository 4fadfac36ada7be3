#include "double_log.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "base/scoped_handle.h"

namespace steam_double {

// Win32 calls only: the tests change the variables after the DLL is loaded,
// and the runtime's getenv would not see that. Read as UTF-16 and converted
// here: Wine's ANSI variant cuts multi-byte text short. No thread-local
// buffers: the DLL is unloaded after each lookup, and a thread's TLS clean-up
// would then call into code that is gone.
std::string Env(const char* name) {
  std::vector<wchar_t> wide(32768);
  std::vector<char> narrow(wide.size() * 2);
  std::wstring wname(name, name + strlen(name));
  DWORD len = GetEnvironmentVariableW(wname.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
  if (len == 0 || len >= wide.size()) return std::string();
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(len), narrow.data(),
                                  static_cast<int>(narrow.size()), nullptr, nullptr);
  return std::string(narrow.data(), bytes > 0 ? bytes : 0);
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
