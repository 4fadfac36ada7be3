// Folders and plain writes shared by the benchmarks that measure files.
#pragma once

#include <windows.h>

#include <string>

#include "base/file_util.h"
#include "base/scoped_handle.h"

namespace bench {

// An empty folder "<temp>qv-<name>-<process id>\" (one left over from an
// earlier run is removed first); empty when it can't be made.
inline std::wstring FreshFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path =
      std::wstring(temp) + L"qv-" + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  base::DeleteDirectory(path);
  return base::CreateDirectoryTree(path) ? path : std::wstring();
}

// A plain write in place, not base's atomic replace: the least the file
// system can do, the floor the program's writes are held against.
inline bool WriteInPlace(const std::wstring& path, const std::string& bytes) {
  base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return false;
  DWORD put = 0;
  const bool ok =
      WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
      put == bytes.size();
  // The close itself can report a late write error.
  return file.close() && ok;
}

}  // namespace bench
