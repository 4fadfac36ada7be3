#include "base/local_config.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <memory>
#include <string_view>

#include "base/file_util.h"
#include "base/string_util.h"

namespace base {

namespace {

const DWORD kValueBuffer = 8192;

// One line of the preamble: text in [begin, end), its line break (CR LF, LF,
// a lone CR or none at the end of the file) in [end, next).
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

struct Preamble {
  size_t start = 0;  // after a UTF-8 byte-order mark, if any
  size_t end = 0;    // start of the first section header line, or the file's end
  std::vector<Line> lines;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The preamble ends at the first line whose first non-blank character is
// "[". A "[" inside a line (also a DBCS trail byte) doesn't end it.
Preamble FindPreamble(const std::string& bytes) {
  Preamble preamble;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) preamble.start = 3;
  size_t pos = preamble.start;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string::npos) {
      end = next = bytes.size();
    } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
      next = end + 2;
    } else {
      next = end + 1;
    }
    size_t first = pos;
    while (first < end && IsBlank(bytes[first])) ++first;
    if (first < end && bytes[first] == '[') break;
    preamble.lines.push_back({pos, end, next});
    pos = next;
  }
  preamble.end = pos;
  return preamble;
}

// Text that the preamble functions and a merge may edit as bytes. The
// profile functions take a file that starts with a UTF-16 mark for UTF-16
// whatever follows the mark, so such a file is none; nor is one holding a
// NUL byte (UTF-16 without its mark).
bool IsByteText(const std::string& bytes) {
  const bool mark = bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
  return !mark && bytes.find('\0') == std::string::npos;
}

// A file that exists but can't be read, or isn't byte text, is left alone.
bool IsRefused(ReadResult read, const std::string& bytes) {
  return read == ReadResult::kFailed || !IsByteText(bytes);
}

bool FitsOnOneLine(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool IsKeyLine(const std::string& bytes, const Line& line, const std::string& key) {
  size_t length = line.end - line.begin;
  return length > key.size() && bytes.compare(line.begin, key.size(), key) == 0 &&
         bytes[line.begin + key.size()] == '=';
}

// Writes every key of every named section of |other| (|size| characters at
// most) into |path| through the profile functions.
void CopySections(const std::wstring& other, DWORD size, const std::wstring& path) {
  CLocalConfigMgr source(other);
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]);
  for (const std::wstring& section : source.GetSectionNames()) {
    for (const std::wstring& key : source.GetKeyNames(section)) {
      buffer[0] = L'\0';
      GetPrivateProfileStringW(section.c_str(), key.c_str(), nullptr, buffer.get(), size,
                               other.c_str());
      WritePrivateProfileStringW(section.c_str(), key.c_str(), buffer.get(), path.c_str());
    }
  }
}

// A new empty file in the folder of |path|; empty when none can be made.
std::wstring NewFileBeside(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
  wchar_t name[MAX_PATH] = {};
  if (!GetTempFileNameW(folder.c_str(), L"qv", 0, name)) return std::wstring();
  return name;
}

// Calls GetPrivateProfileStringW for a NUL-separated name list, growing the
// buffer when the list was cut.
std::vector<std::wstring> ReadNameList(const wchar_t* section, const std::wstring& path) {
  std::vector<std::wstring> names;
  DWORD size = GetFileSizeOf(path);
  if (size == 0) return names;
  size += 2;
  for (;;) {
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]());
    DWORD count =
        GetPrivateProfileStringW(section, nullptr, nullptr, buffer.get(), size, path.c_str());
    if (count + 2 >= size && size < (1u << 26)) {
      size *= 2;
      continue;
    }
    names = SplitString(std::wstring(buffer.get(), count), std::wstring(1, L'\0'), true);
    return names;
  }
}

}  // namespace

CLocalConfigMgr::CLocalConfigMgr(std::wstring path) : path_(std::move(path)) {}

CLocalConfigMgr::~CLocalConfigMgr() = default;

std::wstring CLocalConfigMgr::GetPath() const { return path_; }

bool CLocalConfigMgr::DeleteConfigFile() const { return DeleteFileW(path_.c_str()) != FALSE; }

std::wstring CLocalConfigMgr::GetText() const {
  std::wstring text;
  ReadFileText(path_, text);
  return text;
}

std::vector<std::wstring> CLocalConfigMgr::GetSectionNames() const {
  return ReadNameList(nullptr, path_);
}

std::vector<std::wstring> CLocalConfigMgr::GetKeyNames(std::wstring section) const {
  if (section.empty()) return std::vector<std::wstring>();
  return ReadNameList(section.c_str(), path_);
}

std::wstring CLocalConfigMgr::GetString(std::wstring section, std::wstring key,
                                        std::wstring def) const {
  if (section.empty()) return ReadPreambleValue(path_, key, std::wstring());
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[kValueBuffer]());
  DWORD count = GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buffer.get(),
                                         kValueBuffer, path_.c_str());
  return std::wstring(buffer.get(), count < kValueBuffer ? count : kValueBuffer - 1);
}

bool CLocalConfigMgr::GetBool(std::wstring section, std::wstring key, bool def) const {
  std::wstring text = GetString(section, key, def ? L"True" : L"False");
  return lstrcmpiW(text.c_str(), L"True") == 0;
}

int CLocalConfigMgr::GetInt(std::wstring section, std::wstring key, int def) const {
  std::wstring text = GetString(section, key, IntToWString(def));
  int value = def;
  return TryStringToInt(text, &value) ? value : def;
}

float CLocalConfigMgr::GetFloat(std::wstring section, std::wstring key, float def) const {
  std::wstring text = GetString(section, key, std::to_wstring(def));
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  errno = 0;
  float value = std::wcstof(begin, &end);
  if (end == begin || errno == ERANGE) return def;
  return value;
}

void CLocalConfigMgr::SetString(std::wstring section, std::wstring key, std::wstring value) const {
  if (key.empty() && value.empty()) {
    // Deletes the section. The preamble isn't a section: Windows refuses the
    // empty name, Wine would drop those lines.
    if (!section.empty())
      WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, path_.c_str());
    return;
  }
  if (section.empty()) {
    WritePreambleValue(key, value, path_);
    return;
  }
  WritePrivateProfileStringW(section.c_str(), key.c_str(), value.empty() ? nullptr : value.c_str(),
                             path_.c_str());
}

void CLocalConfigMgr::SetBool(std::wstring section, std::wstring key, bool value) const {
  SetString(section, key, value ? L"True" : L"False");
}

void CLocalConfigMgr::SetInt(std::wstring section, std::wstring key, int value) const {
  SetString(section, key, IntToWString(value));
}

void CLocalConfigMgr::SetFloat(std::wstring section, std::wstring key, float value) const {
  SetString(section, key, std::to_wstring(value));
}

void CLocalConfigMgr::MergeFrom(std::wstring other) const {
  if (other.empty()) return;
  const DWORD size = GetFileSizeOf(other);
  if (size == 0) return;
  // A file the preamble functions refuse gets nothing written, so that it
  // isn't left half in another encoding.
  std::string before;
  if (IsRefused(ReadWholeFile(path_, before), before)) return;
  const Preamble preamble = FindPreamble(before);
  if (preamble.end == preamble.start) {
    CopySections(other, size + 2, path_);
    return;
  }
  // The profile functions rewrite the lines before the first section: blank
  // lines and blanks go, bytes the ANSI code page can't decode are garbled,
  // and bytes FF FE left at the start become a UTF-16 mark. They get a copy
  // of the sections (behind a UTF-8 mark, if any) instead, and the preamble
  // goes back in front of what they made, as it was.
  const std::wstring copy = NewFileBeside(path_);
  if (copy.empty()) return;
  const std::string sections = before.substr(0, preamble.start) + before.substr(preamble.end);
  std::string merged;
  if (WriteFileBytes(copy, sections)) {
    CopySections(other, size + 2, copy);
    if (!ReadFileBytes(copy, merged)) merged = sections;
  }
  DeleteFileW(copy.c_str());
  if (merged.empty() || merged == sections) return;
  if (merged.compare(0, preamble.start, before, 0, preamble.start) == 0)
    merged.erase(0, preamble.start);
  // A last preamble line without its break mustn't run into the first header.
  const char last = before[preamble.end - 1];
  const std::string_view gap = last == '\n' || last == '\r' ? "" : "\r\n";
  WriteFileBytes(path_, {std::string_view(before).substr(0, preamble.end), gap, merged});
}

std::wstring CLocalConfigMgr::ReadPreambleValue(std::wstring path, std::wstring key,
                                                std::wstring def) {
  std::string value;
  if (ReadPreambleBytes(path, WideToMultiByte(key, CP_ACP), &value) != PreambleRead::kFound)
    return def;
  return MultiByteToWide(value, CP_ACP);
}

bool CLocalConfigMgr::WritePreambleValue(std::wstring key, std::wstring value, std::wstring path) {
  return WritePreambleBytes(WideToMultiByte(key, CP_ACP), WideToMultiByte(value, CP_ACP), path);
}

CLocalConfigMgr::PreambleRead CLocalConfigMgr::ReadPreambleBytes(const std::wstring& path,
                                                                 const std::string& key,
                                                                 std::string* value) {
  value->clear();
  if (path.empty()) return PreambleRead::kMissing;
  std::string bytes;
  if (IsRefused(ReadWholeFile(path, bytes), bytes)) return PreambleRead::kRefused;
  Preamble preamble = FindPreamble(bytes);
  for (const Line& line : preamble.lines) {
    if (!IsKeyLine(bytes, line, key)) continue;
    const size_t value_begin = line.begin + key.size() + 1;
    value->assign(bytes, value_begin, line.end - value_begin);
    return PreambleRead::kFound;
  }
  return PreambleRead::kMissing;
}

bool CLocalConfigMgr::WritePreambleBytes(const std::string& key, const std::string& value,
                                         const std::wstring& path) {
  if (path.empty() || !FitsOnOneLine(key) || !FitsOnOneLine(value)) return false;
  const size_t first = key.find_first_not_of(" \t");
  if (first != std::string::npos && key[first] == '[') return false;
  std::string bytes;
  // Not replaced when unreadable; lines added to UTF-16 text would be
  // garbage to every reader.
  if (IsRefused(ReadWholeFile(path, bytes), bytes)) return false;

  const std::string new_line = key + "=" + value;
  if (bytes.empty()) return WriteFileBytes(path, new_line + "\r\n");

  Preamble preamble = FindPreamble(bytes);
  std::string result;
  result.reserve(bytes.size() + new_line.size() + 2);
  for (const Line& line : preamble.lines) {
    if (IsKeyLine(bytes, line, key)) {
      // Only this line changes; its own line break is kept.
      if (bytes.compare(line.begin, line.end - line.begin, new_line) == 0) return true;
      result.append(bytes, 0, line.begin);
      result += new_line;
      result.append(bytes, line.end, std::string::npos);
      return WriteFileBytes(path, result);
    }
  }
  // No line for the key: add one after the last non-blank preamble line.
  size_t insert_at = preamble.start;
  bool needs_break = false;
  for (const Line& line : preamble.lines) {
    bool blank = true;
    for (size_t i = line.begin; i < line.end; ++i) blank = blank && IsBlank(bytes[i]);
    if (!blank) {
      insert_at = line.next;
      needs_break = line.next == line.end;  // last line of the file, no break
    }
  }
  result.append(bytes, 0, insert_at);
  if (needs_break) result += "\r\n";
  result += new_line + "\r\n";
  result.append(bytes, insert_at, std::string::npos);
  return WriteFileBytes(path, result);
}

}  // namespace base
