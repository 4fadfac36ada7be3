#include "base/cmdline.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>

#include "base/file_util.h"
#include "base/string_util.h"

namespace base {

namespace {

const size_t kMaxFileName = 259;

wchar_t* CopyText(const wchar_t* begin, size_t length) {
  wchar_t* copy = new wchar_t[length + 1];
  std::wmemcpy(copy, begin, length);
  copy[length] = L'\0';
  return copy;
}

bool IsNarrowSpace(wchar_t c) { return c < 0x80 && std::isspace(static_cast<int>(c)); }

// A response file as text: UTF-16 or UTF-8 when it says so (or is valid
// UTF-8), else the ANSI code page. False when it can't be read.
bool ReadResponseFile(const std::wstring& name, std::wstring& text) {
  std::string bytes;
  if (!ReadFileBytes(name, bytes)) return false;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    text.clear();
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return true;
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = MultiByteToWide(bytes.substr(3), CP_UTF8);
    return true;
  }
  if (!bytes.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                            static_cast<int>(bytes.size()), nullptr, 0) > 0) {
    text = MultiByteToWide(bytes, CP_UTF8);
  } else {
    text = MultiByteToWide(bytes, CP_ACP);
  }
  return true;
}

}  // namespace

CCmdLineParser::CCmdLineParser() = default;

CCmdLineParser::~CCmdLineParser() {
  FreeTokens();
  delete[] line_;
}

void CCmdLineParser::Parse(const wchar_t* text) {
  delete[] line_;
  line_ = nullptr;
  if (!text) text = L"";

  std::wstring buffer;
  const size_t kKeep = kBufferSize - 1;
  bool quoted = false;
  size_t after_quote = std::wstring::npos;  // index just after the last switching quote
  size_t length = std::wcslen(text);
  size_t i = 0;
  while (i < length) {
    wchar_t c = text[i];
    if (c == L'"' && (i == 0 || (text[i - 1] != L'/' && text[i - 1] != L'\\'))) {
      quoted = !quoted;
      after_quote = i + 1;
    }
    bool response = c == L'@' && (i == 0 || (quoted && i == after_quote) ||
                                  (!quoted && IsNarrowSpace(text[i - 1])));
    if (!response) {
      if (buffer.size() >= kKeep) break;
      buffer.push_back(c);
      ++i;
      continue;
    }

    // "@name": the name runs to a space, or to the closing quote when quoted.
    size_t start = i + 1;
    size_t end = start;
    while (end < length && text[end] != (quoted ? L'"' : L' ')) ++end;
    std::wstring name(text + start, end - start);
    i = end < length ? end + 1 : end;
    if (quoted && end < length) {
      // The closing quote is used up: drop the opening one already copied so
      // the rest of the line isn't swallowed by an unclosed quoted token.
      if (!buffer.empty() && buffer.back() == L'"') buffer.pop_back();
      quoted = false;
    }
    size_t room = kBufferSize - buffer.size();
    if (room < 3) break;
    std::wstring content;
    if (name.empty() || name.size() > kMaxFileName || !ReadResponseFile(name, content)) continue;
    size_t limit = room - 2;
    size_t used = 0;
    for (size_t k = 0; k < content.size() && used < limit; ++k) {
      wchar_t ch = content[k];
      if (ch == L'\r' && k + 1 < content.size() && content[k + 1] == L'\n') continue;
      if (ch == L'\n' || ch == L'\r') ch = L' ';
      buffer.push_back(ch);
      ++used;
    }
    buffer.push_back(L' ');
  }
  if (buffer.size() > kKeep) buffer.resize(kKeep);
  line_ = CopyText(buffer.c_str(), buffer.size());
  Tokenize();
}

void CCmdLineParser::FreeTokens() {
  for (int i = 0; i < count_; ++i) {
    delete[] tokens_[i];
    tokens_[i] = nullptr;
  }
  count_ = 0;
}

void CCmdLineParser::Tokenize() {
  FreeTokens();
  if (!line_) return;
  const wchar_t* p = line_;
  while (*p && count_ < kMaxTokens) {
    if (std::iswspace(*p)) {
      ++p;
      continue;
    }
    const wchar_t* start;
    const wchar_t* end;
    if (*p == L'"') {
      start = p + 1;
      end = start;
      while (*end && *end != L'"') ++end;
      p = *end ? end + 1 : end;
    } else {
      start = p;
      end = p;
      while (*end && !std::iswspace(*end)) ++end;
      p = end;
    }
    if (end > start) tokens_[count_++] = CopyText(start, end - start);
  }
}

const wchar_t* CCmdLineParser::FindOption(const wchar_t* name, const wchar_t** value) const {
  if (value) *value = nullptr;
  if (!name) return nullptr;
  for (int i = 0; i < count_; ++i) {
    if (_wcsicmp(tokens_[i], name) != 0) continue;
    if (value) *value = i + 1 < count_ ? tokens_[i + 1] : nullptr;
    return tokens_[i];
  }
  return nullptr;
}

namespace {

bool IsOptionStart(const wchar_t* token) { return token[0] == L'-' || token[0] == L'+'; }

}  // namespace

int CCmdLineParser::GetIntValue(const wchar_t* name, int def) const {
  const wchar_t* value = nullptr;
  if (!FindOption(name, &value) || !value || IsOptionStart(value)) return def;
  return _wtoi(value);
}

float CCmdLineParser::GetFloatValue(const wchar_t* name, float def) const {
  const wchar_t* value = nullptr;
  if (!FindOption(name, &value) || !value || IsOptionStart(value)) return def;
  return static_cast<float>(_wtof(value));
}

const wchar_t* CCmdLineParser::GetStringValue(const wchar_t* name, const wchar_t* def) const {
  const wchar_t* value = nullptr;
  if (!FindOption(name, &value) || !value || IsOptionStart(value)) return def;
  return value;
}

const wchar_t* CCmdLineParser::GetToken(int index) const {
  if (index < 0 || index >= count_) return L"";
  return tokens_[index];
}

void CCmdLineParser::RemoveOption(const wchar_t* name) {
  if (!line_ || !name || !*name) return;
  std::wstring line = line_;
  const std::wstring upper_name = ToUpper(name);
  size_t from = 0;
  for (;;) {
    size_t at = ToUpper(line).find(upper_name, from);
    if (at == std::wstring::npos) break;
    size_t word_end = line.find(L' ', at);
    if (word_end == std::wstring::npos) word_end = line.size();
    if (word_end - at > upper_name.size() + 1) {
      from = word_end;  // a longer option that merely starts the same way
      continue;
    }
    size_t next = line.find_first_of(L"-+", at + upper_name.size());
    if (next == std::wstring::npos) {
      line.erase(at);
      break;
    }
    line.erase(at, next - at);
    from = at;
  }
  while (!line.empty() && line.back() == L' ') line.pop_back();
  delete[] line_;
  line_ = CopyText(line.c_str(), line.size());
  Tokenize();
}

void CCmdLineParser::AppendOption(const wchar_t* name, const wchar_t* value) {
  if (!name) return;
  std::wstring line;
  if (line_) {
    RemoveOption(name);
    line = line_;
    line += L' ';
  }
  line += name;
  if (value) {
    line += L' ';
    line += value;
  }
  delete[] line_;
  line_ = CopyText(line.c_str(), line.size());
  Tokenize();
}

void CCmdLineParser::SetOption(const wchar_t* name, const wchar_t* value) {
  RemoveOption(name);
  AppendOption(name, value);
}

void CCmdLineParser::SetIntOption(const wchar_t* name, int number) {
  SetOption(name, IntToWString(number).c_str());
}

CCmdLineParser& GetCommandLineObject() {
  static CCmdLineParser parser;
  return parser;
}

}  // namespace base
