#include "double_log.h"

#include <windows.h>

#include <vector>

namespace steam_double {

// Win32 calls only: the tests change the variables after the DLL is loaded,
// and the runtime's getenv would not see that.
std::string Env(const char* name) {
  DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return std::string();
  std::vector<char> buffer(size + 1);
  DWORD len = GetEnvironmentVariableA(name, buffer.data(), size + 1);
  if (len == 0 || len > size) return std::string();
  return std::string(buffer.data(), len);
}

bool HasMode(const char* flag) {
  std::string mode = "," + Env("QV_STEAM_MODE") + ",";
  return mode.find("," + std::string(flag) + ",") != std::string::npos;
}

void Log(const std::string& line) {
  std::string path = Env("QV_STEAM_LOG");
  if (path.empty()) return;
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace steam_double
