#include "base/file_util.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <objidl.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "base/scoped_handle.h"
#include "base/string_util.h"

namespace base {

namespace {

// Reads beyond the expected size come in pieces of this size.
const DWORD kReadChunk = 65536;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of |path|; empty when it has none or is too long.
std::wstring FolderOf(const std::wstring& path) {
  if (path.size() >= MAX_PATH) return std::wstring();
  wchar_t buffer[MAX_PATH] = {};
  path.copy(buffer, path.size());
  // The shell call knows only "\"; folders may also be written with "/".
  for (wchar_t& c : buffer) {
    if (c == L'/') c = L'\\';
  }
  if (!PathRemoveFileSpecW(buffer)) return std::wstring();
  return buffer;
}

bool CreateFolderOf(const std::wstring& path) {
  std::wstring folder = FolderOf(path);
  return !folder.empty() && CreateDirectoryTree(folder);
}

bool WriteAll(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Writes the pieces in order; small ones are gathered so that a text of
// many short pieces still takes few system calls.
bool WritePieces(HANDLE file, const std::vector<std::string_view>& pieces) {
  const size_t kGather = 65536;
  std::string gathered;
  for (std::string_view piece : pieces) {
    if (gathered.size() + piece.size() > kGather && !gathered.empty()) {
      if (!WriteAll(file, gathered.data(), gathered.size())) return false;
      gathered.clear();
    }
    if (piece.size() >= kGather) {
      if (!WriteAll(file, piece.data(), piece.size())) return false;
    } else {
      gathered.append(piece.data(), piece.size());
    }
  }
  return WriteAll(file, gathered.data(), gathered.size());
}

}  // namespace

ReadResult ReadWholeFile(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  if (path.empty()) return ReadResult::kFailed;
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                          : ReadResult::kFailed;
  }
  // One read for the size the file has now; the file may still grow or
  // shrink meanwhile, so reading goes on until a read returns nothing.
  LARGE_INTEGER size = {};
  DWORD want = kReadChunk;
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart < (1 << 30))
    want = static_cast<DWORD>(size.QuadPart) + 1;
  size_t used = 0;
  for (;;) {
    bytes.resize(used + want);
    DWORD got = 0;
    if (!ReadFile(file.get(), &bytes[used], want, &got, nullptr)) {
      bytes.clear();
      return ReadResult::kFailed;
    }
    used += got;
    if (got == 0) break;
    want = kReadChunk;
  }
  bytes.resize(used);
  return ReadResult::kOk;
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  return ReadWholeFile(path, bytes) == ReadResult::kOk;
}

size_t ReadFileText(const std::wstring& path, std::wstring& text) {
  if (path.empty()) return 0;
  text.clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return 0;
  text.reserve(bytes.size());
  for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return bytes.size();
}

bool IsUtf16Text(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  const unsigned char b0 = static_cast<unsigned char>(bytes[0]);
  const unsigned char b1 = static_cast<unsigned char>(bytes[1]);
  bool little;
  if (b0 == 0xFF && b1 == 0xFE)
    little = true;
  else if (b0 == 0xFE && b1 == 0xFF)
    little = false;
  else
    return false;
  if (bytes.size() == 2) return true;
  bool ascii = false;
  bool want_low = false;  // a high surrogate waits for its partner
  for (size_t i = 2; i < bytes.size(); i += 2) {
    const unsigned lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
    const unsigned hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
    const unsigned unit = hi << 8 | lo;
    const bool high = IsHighSurrogate(unit);
    const bool low = IsLowSurrogate(unit);
    if (want_low != low) return false;
    want_low = high;
    ascii = ascii || unit < 0x80;
  }
  return !want_low && ascii;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  return WriteFileBytes(path, std::vector<std::string_view>{bytes});
}

bool WriteFileBytes(const std::wstring& path, const std::vector<std::string_view>& pieces) {
  if (path.empty() || !CreateFolderOf(path)) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // Windows won't replace either; a read-only file isn't ours to change.
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return false;
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempFileNameW(FolderOf(path).c_str(), L"qv", 0, temp)) return false;
  bool ok = false;
  {
    ScopedHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // The flush keeps a crash from putting an unwritten file in the place of
    // the old one; with no old file there is nothing to lose, and a new file
    // is written as fast as any plain write.
    ok = file.is_valid() && WritePieces(file.get(), pieces) &&
         (!exists || FlushFileBuffers(file.get()));
    // The close itself can report a late write error.
    ok = file.close() && ok;
  }
  // The rename keeps the new file's attributes, so it takes the old ones.
  const DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (ok && exists && (attributes & kKept)) ok = SetFileAttributesW(temp, attributes & kKept);
  // Not ReplaceFileW: Wine's leaves a stray file behind when it fails.
  ok = ok &&
       MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  if (!ok) DeleteFileW(temp);
  return ok;
}

bool WriteFileText(const std::wstring& path, const std::wstring& text, int mode) {
  std::string bytes;
  switch (mode) {
    case kWriteAnsi:
      bytes = WideToMultiByte(text, CP_ACP);
      break;
    case kWriteUtf8:
      bytes = WideToMultiByte(text, CP_UTF8);
      break;
    case kWriteUtf16:
      bytes.reserve(text.size() * 2);
      for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
      }
      break;
    default:
      break;
  }
  return WriteFileBytes(path, bytes);
}

bool CopyFileCreatingDir(const std::wstring& source, const std::wstring& destination,
                         bool fail_if_exists) {
  if (source.empty() || destination.empty()) return false;
  if (!CreateFolderOf(destination)) return false;
  return CopyFileW(source.c_str(), destination.c_str(), fail_if_exists ? TRUE : FALSE) != FALSE;
}

bool CreateDirectoryTree(const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring full = path;
  if (!IsSeparator(full.back())) full.push_back(L'\\');
  if (PathIsDirectoryW(full.c_str())) return true;
  for (size_t i = 0; i < full.size(); ++i) {
    if (!IsSeparator(full[i])) continue;
    std::wstring prefix = full.substr(0, i) + L'\\';
    if (PathIsDirectoryW(prefix.c_str())) continue;
    if (!CreateDirectoryW(prefix.c_str(), nullptr)) {
      // Someone else may have created it meanwhile.
      if (GetLastError() != ERROR_ALREADY_EXISTS || !PathIsDirectoryW(prefix.c_str())) {
        return false;
      }
    }
  }
  return true;
}

bool IsDeletableFolder(const std::wstring& path, std::wstring* full_path) {
  if (path.empty() || PathIsRelativeW(path.c_str())) return false;
  std::wstring folder = path;
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  // "\foo" and "C:foo" are relative to the current drive or its folder.
  if (folder[0] == L'\\' && (folder.size() < 2 || folder[1] != L'\\')) return false;
  if (folder.size() >= 2 && folder[1] == L':' && (folder.size() == 2 || folder[2] != L'\\')) {
    return false;
  }
  wchar_t full[MAX_PATH] = {};
  DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  folder = full;
  while (folder.size() > 1 && folder.back() == L'\\') folder.pop_back();
  std::wstring with_slash = folder + L'\\';
  if (PathIsRootW(folder.c_str()) || PathIsRootW(with_slash.c_str())) return false;
  // A UNC share itself ("\\server\share") is a root too.
  if (with_slash.compare(0, 2, L"\\\\") == 0 &&
      std::count(with_slash.begin() + 2, with_slash.end(), L'\\') <= 2) {
    return false;
  }
  if (full_path) *full_path = with_slash;
  return true;
}

bool DeleteDirectory(const std::wstring& path) {
  std::wstring with_slash;
  if (!IsDeletableFolder(path, &with_slash)) return false;
  // The operation takes a double-NUL-terminated list.
  std::wstring from = with_slash;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  return SHFileOperationW(&op) == 0;
}

unsigned long GetFileSizeOf(const std::wstring& path) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return 0;
  DWORD size = GetFileSize(file.get(), nullptr);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

bool FindFileExists(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  ScopedFindHandle find(FindFirstFileW(path.c_str(), &data));
  return find.is_valid();
}

bool DirectoryExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool GetProductVersion(const std::wstring& path, int& major, int& minor, int& build,
                       int& revision) {
  const DWORD kMaxBlock = 2048;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0 || size > kMaxBlock) return false;
  std::unique_ptr<char[]> block(new char[kMaxBlock]);
  if (GetFileVersionInfoW(path.c_str(), 0, kMaxBlock, block.get()) != TRUE) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  if (VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&info), &info_size) != TRUE ||
      !info || info_size < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  major = HIWORD(info->dwProductVersionMS);
  minor = LOWORD(info->dwProductVersionMS);
  build = HIWORD(info->dwProductVersionLS);
  revision = LOWORD(info->dwProductVersionLS);
  return true;
}

std::wstring GetSpecialFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE) != TRUE) return std::wstring();
  std::wstring folder = buffer;
  if (folder.empty()) return folder;
  if (folder.back() != L'\\') folder.push_back(L'\\');
  return folder;
}

namespace {

std::wstring ModulePath() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(buffer, length);
}

}  // namespace

std::wstring GetModuleDirectory() {
  // Filled on first use, also from static initialisers of other files.
  static const std::wstring directory = [] {
    std::wstring path = ModulePath();
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  }();
  return directory;
}

std::wstring GetModuleFileTitle() {
  static const std::wstring title = [] {
    std::wstring path = ModulePath();
    size_t slash = path.rfind(L'\\');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
  }();
  return title;
}

HRESULT CreateShortcut(const std::wstring& link, const std::wstring& target,
                       const std::wstring& arguments, const std::wstring& icon,
                       const std::wstring& working_folder) {
  if (link.empty() || target.empty()) return -1;
  ScopedComInitializer com;
  ScopedComPtr<IShellLinkW> shell_link;  // released before COM ends
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shell_link.receive()));
  if (SUCCEEDED(hr)) {
    shell_link->SetPath(target.c_str());
    ScopedComPtr<IPersistFile> file;
    hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.receive()));
    if (SUCCEEDED(hr)) {
      shell_link->SetArguments(arguments.c_str());
      if (!icon.empty()) shell_link->SetIconLocation(icon.c_str(), 0);
      if (!working_folder.empty()) shell_link->SetWorkingDirectory(working_folder.c_str());
      hr = file->Save(link.c_str(), TRUE);
    }
  }
  return hr;
}

HRESULT CreateDesktopShortcut(const std::wstring& name, const std::wstring& target,
                              const std::wstring& arguments, const std::wstring& icon,
                              const std::wstring& working_folder) {
  std::wstring link = GetSpecialFolder(CSIDL_DESKTOP) + name;
  if (link.size() < 4 || link.compare(link.size() - 4, 4, L".lnk") != 0) link += L".lnk";
  std::wstring folder = working_folder;
  if (folder.empty()) {
    size_t slash = target.find_last_of(L"\\/");
    if (slash != std::wstring::npos) folder = target.substr(0, slash);
  }
  return CreateShortcut(link, target, arguments, icon, folder);
}

}  // namespace base
