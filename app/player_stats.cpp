#include "app/player_stats.h"

#include <windows.h>

#include <regex>

#include "base/string_util.h"

namespace quorvale {

namespace {

bool IsHex(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool IsUnreserved(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'-' || c == L'.' || c == L'_' || c == L'~';
}

// Browsers take "%2e" for "." when they resolve dot segments.
bool IsDotSegment(const std::wstring& segment) {
  std::wstring s = base::ToLower(segment);
  s = base::ReplaceAll(s, L"%2e", L".");
  return s == L"." || s == L"..";
}

// Every character that has a meaning in the regular-expression grammar.
std::wstring EscapeRegex(const std::wstring& text) {
  static const wchar_t kSpecial[] = L"\\^$.|?*+()[]{}";
  std::wstring out;
  out.reserve(text.size() * 2);
  for (wchar_t c : text) {
    if (wcschr(kSpecial, c) && c != 0) out += L'\\';
    out += c;
  }
  return out;
}

}  // namespace

bool PlayerNameFromUrl(const std::wstring& url, std::wstring* name) {
  const std::wstring::size_type at = url.find(L"bindName");
  if (at == std::wstring::npos) return false;
  const std::wstring::size_type start = at + 9;
  *name = start < url.size() ? url.substr(start) : std::wstring();
  return true;
}

std::wstring EncodePathSegment(const std::wstring& name) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::wstring out;
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (IsUnreserved(c)) {
      out += c;
      continue;
    }
    if (c == L'%' && i + 2 < name.size() && IsHex(name[i + 1]) && IsHex(name[i + 2])) {
      out.append(name, i, 3);
      i += 2;
      continue;
    }
    // One character (a surrogate pair counts as one) as UTF-8 bytes.
    size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF)
      units = 2;
    const std::string bytes = base::WideToMultiByte(name.substr(i, units), CP_UTF8);
    for (unsigned char b : bytes) {
      out += L'%';
      out += static_cast<wchar_t>(kHexDigits[b >> 4]);
      out += static_cast<wchar_t>(kHexDigits[b & 15]);
    }
    i += units - 1;
  }
  return out;
}

std::wstring StatisticsUrlFor(const std::wstring& portal_url) {
  std::wstring name;
  if (!PlayerNameFromUrl(portal_url, &name)) return std::wstring();
  const std::wstring segment = EncodePathSegment(name);
  if (IsDotSegment(segment)) return std::wstring();
  return base::FormatWString(L"%s/player/%s", kStatisticsBase, segment.c_str());
}

std::vector<std::wstring> FindStatisticsResults(const std::wstring& page,
                                                const std::wstring& page_url) {
  std::vector<std::wstring> results;
  const std::wstring::size_type slash = page_url.find(L'/');
  const std::wstring tail = slash == std::wstring::npos ? page_url : page_url.substr(slash);
  const std::wstring pattern = base::FormatWString(L"<h1>%s</h1>", EscapeRegex(tail).c_str());
  try {
    const std::wregex re(pattern, std::regex_constants::ECMAScript);
    std::wstring::const_iterator from = page.begin();
    std::wsmatch match;
    while (std::regex_search(from, page.end(), match, re)) {
      results.emplace_back(from, page.end());
      if (match[0].second == from) break;  // an empty match would not move on
      from = match[0].second;
    }
  } catch (const std::exception&) {
    // A pattern the library refuses, or a search it gives up on: no results.
    results.clear();
  }
  return results;
}

}  // namespace quorvale
