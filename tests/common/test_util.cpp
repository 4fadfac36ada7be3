#include "test_util.h"

#include <windows.h>

#include <atomic>

#include "base/scoped_handle.h"

namespace testutil {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  for (;;) {
    std::wstring candidate = std::wstring(base) + L"qvtest-" +
                             std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate + L"\\";
      return;
    }
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string ReadBytes(const std::wstring& path) {
  base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  if (!file) return {};
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD put = 0;
  bool ok = bytes.empty() ||
            (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
             put == bytes.size());
  // A failed close can lose what was written.
  return file.close() && ok;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Calls |visit| for each entry of |folder| but "." and "..".
template <class Visit>
void ForEachEntry(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW data;
  base::ScopedFindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") visit(name, data.dwFileAttributes);
  } while (FindNextFileW(find.get(), &data));
}

void ReadTreeInto(const std::wstring& root, const std::wstring& rel,
                  std::map<std::wstring, std::string>* files) {
  ForEachEntry(root + rel, [&](const std::wstring& name, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      ReadTreeInto(root, rel + name + L"\\", files);
    else
      (*files)[rel + name] = ReadBytes(root + rel + name);
  });
}

}  // namespace

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  ForEachEntry(folder, [&](const std::wstring& name, DWORD) { names.push_back(name); });
  return names;
}

std::map<std::wstring, std::string> ReadTree(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  ReadTreeInto(folder, L"", &files);
  return files;
}

void RemoveTree(const std::wstring& path) {
  if (path.empty()) return;
  std::wstring dir = path;
  if (dir.back() != L'\\') dir += L'\\';
  ForEachEntry(dir, [&](const std::wstring& name, DWORD attributes) {
    const std::wstring full = dir + name;
    SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveTree(full);
    else
      DeleteFileW(full.c_str());
  });
  RemoveDirectoryW(dir.c_str());
}

GameDoubleProcess::GameDoubleProcess(const std::wstring& folder, const std::wstring& exe_name) {
  wchar_t unix_path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"QUORVALE_GAME_DOUBLE_EXE", unix_path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const std::wstring double_exe = std::wstring(L"Z:") + unix_path;
  const std::wstring exe = folder + exe_name;
  if (!CopyFileW(double_exe.c_str(), exe.c_str(), FALSE)) return;
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si = {sizeof(si)};
  si.dwFlags = STARTF_USESTDHANDLES;  // no output of its own
  PROCESS_INFORMATION pi = {};
  if (CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     &pi)) {
    process_.reset(pi.hProcess);
    base::ScopedHandle thread(pi.hThread);
  }
}

GameDoubleProcess::~GameDoubleProcess() {
  if (!process_) return;
  TerminateProcess(process_.get(), 0);
  WaitForSingleObject(process_.get(), 5000);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

}  // namespace testutil
