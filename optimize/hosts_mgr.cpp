#include "optimize/hosts_mgr.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "base/string_util.h"

namespace quorvale {

namespace {

// Move-only owner of a file handle.
class ScopedFile {
 public:
  explicit ScopedFile(HANDLE handle) : handle_(handle) {}
  ~ScopedFile() { Close(); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    if (!valid()) return true;
    bool ok = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

enum class ReadResult { kOk, kMissing, kFailed };

// Reads the whole file; a file that isn't there is kMissing.
ReadResult ReadAll(const std::wstring& path, std::string* bytes) {
  bytes->clear();
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ReadResult::kMissing;
    return ReadResult::kFailed;
  }
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return ReadResult::kFailed;
    if (got == 0) break;
    bytes->append(buffer, got);
  }
  return ReadResult::kOk;
}

// UTF-16 (with or without its mark) lies outside the byte-per-character text
// we edit; rewriting it would corrupt it.
bool LooksLikeUtf16(const std::string& bytes) {
  if (bytes.size() >= 2) {
    unsigned char b0 = static_cast<unsigned char>(bytes[0]);
    unsigned char b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return true;
  }
  return bytes.find('\0') != std::string::npos;
}

// Writes |bytes| to a fresh file in |folder| and puts it in place of |path|
// in one step, so readers see either the old or the new file.
bool ReplaceWith(const std::wstring& folder, const std::wstring& path, bool exists,
                 const std::string& bytes) {
  DWORD attributes = exists ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
  // A read-only hosts file can't be opened for writing either: leave it as it is.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempFileNameW(folder.c_str(), L"qvh", 0, temp)) return false;
  bool ok = false;
  {
    ScopedFile file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
      DWORD put = 0;
      ok = bytes.empty() ||
           (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
            put == bytes.size());
      ok = ok && FlushFileBuffers(file.get());
      ok = file.Close() && ok;
    }
  }
  // Not every ReplaceFileW carries the old attributes over (Wine's doesn't);
  // a hidden or system hosts file must stay so.
  const DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (ok && attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept))
    SetFileAttributesW(temp, attributes & kKept);
  bool old_gone = false;
  if (ok) {
    // ReplaceFileW keeps the old file's attributes and rights.
    if (exists) {
      ok = ReplaceFileW(path.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr) != FALSE;
      // This failure may already have removed the old file: then the new
      // one is all there is, so it must not be thrown away.
      if (!ok && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
          GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        old_gone = true;
        ok = MoveFileExW(temp, path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
      }
    } else {
      ok = MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
    }
  }
  if (!ok && !old_gone) DeleteFileW(temp);
  return ok;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(const char* a, size_t length, const std::string& b) {
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// An address or host we write must be one field of one line.
bool IsEntryField(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c <= L' ' || c >= 0x7F || c == L'#') return false;
  return true;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
  return out;
}

std::wstring SystemEtcFolder() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  return base::FormatWString(L"%s\\drivers\\etc\\", system);
}

}  // namespace

namespace hosts {

namespace {

bool LineHasHost(const char* line, size_t length, const std::string& host) {
  const char* hash = static_cast<const char*>(memchr(line, '#', length));
  size_t end = hash ? static_cast<size_t>(hash - line) : length;
  size_t i = 0;
  int field = 0;
  while (i < end) {
    while (i < end && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < end && !IsBlank(line[i])) ++i;
    if (i == start) break;
    // The first field is the address; the rest are names.
    if (field++ > 0 && EqualsIgnoreAsciiCase(line + start, i - start, host)) return true;
  }
  return false;
}

}  // namespace

bool LineHasHost(const std::string& line, const std::string& host) {
  return LineHasHost(line.data(), line.size(), host);
}

std::string EditHostsText(const std::string& text, const std::string& host,
                          const std::string* entry, bool* changed) {
  std::string out;
  out.reserve(text.size() + (entry ? entry->size() + 2 : 0));
  bool dropped = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t newline = text.find('\n', pos);
    size_t next = newline == std::string::npos ? text.size() : newline + 1;
    size_t end = newline == std::string::npos ? text.size() : newline;
    if (end > pos && text[end - 1] == '\r') --end;
    const char* line = text.data() + pos;
    size_t length = end - pos;
    pos = next;
    if (LineHasHost(line, length, host)) {
      dropped = true;
      continue;
    }
    out.append(line, length);
    out += "\r\n";
  }
  if (entry) {
    out += *entry;
    out += "\r\n";
  }
  if (changed) *changed = dropped || entry;
  return out;
}

}  // namespace hosts

SHostsMgr* SHostsMgr::Instance() {
  static SHostsMgr instance;
  return &instance;
}

SHostsMgr::SHostsMgr() : SHostsMgr(SystemEtcFolder()) {}

SHostsMgr::SHostsMgr(std::wstring etc_folder)
    : etc_folder_(std::move(etc_folder)), backup_path_(etc_folder_ + L"quorvale_hosts") {}

SHostsMgr::~SHostsMgr() = default;

bool SHostsMgr::BackupHosts() {
  // Windows won't overwrite a read-only or hidden backup, and CopyFileW hands
  // those attributes on from the hosts file: keep the backup plain so that
  // every start can renew it.
  const DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  auto make_plain = [&] {
    DWORD attributes = GetFileAttributesW(backup_path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kBlocking))
      SetFileAttributesW(backup_path_.c_str(), attributes & ~kBlocking);
  };
  make_plain();
  std::wstring hosts = GetHostsPath();
  if (GetFileAttributesW(hosts.c_str()) != INVALID_FILE_ATTRIBUTES) {
    bool ok = CopyFileW(hosts.c_str(), backup_path_.c_str(), FALSE) != FALSE;
    if (ok) make_plain();
    return ok;
  }
  ScopedFile file(CreateFileW(backup_path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD put = 0;
  bool ok = WriteFile(file.get(), " ", 1, &put, nullptr) && put == 1;
  return file.Close() && ok;
}

bool SHostsMgr::SetHostEntry(const std::wstring& address, const std::wstring& host) {
  if (!IsEntryField(address) || !IsEntryField(host)) return false;
  return Rewrite(host, &address);
}

bool SHostsMgr::RemoveHostEntry(const std::wstring& host) {
  if (host.empty()) return false;
  return Rewrite(host, nullptr);
}

bool SHostsMgr::Rewrite(const std::wstring& host, const std::wstring* address) {
  std::wstring path = GetHostsPath();
  std::string text;
  ReadResult read = ReadAll(path, &text);
  if (read == ReadResult::kFailed) return false;
  if (LooksLikeUtf16(text)) return false;
  std::string entry;
  if (address) entry = Narrow(base::FormatWString(L"%s\t\t%s", address->c_str(), host.c_str()));
  bool changed = false;
  std::string edited =
      hosts::EditHostsText(text, Narrow(host), address ? &entry : nullptr, &changed);
  if (!changed) return true;
  return ReplaceWith(etc_folder_, path, read == ReadResult::kOk, edited);
}

}  // namespace quorvale
