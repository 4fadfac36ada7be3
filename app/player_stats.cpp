#include "app/player_stats.h"

#include <windows.h>

#include <algorithm>
#include <vector>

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
  if (segment.size() > 6) return false;  // longer than "%2e%2e"
  std::wstring s = base::ToLower(segment);
  s = base::ReplaceAll(s, L"%2e", L".");
  return s == L"." || s == L"..";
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
    if (base::IsHighSurrogate(c) && i + 1 < name.size() && base::IsLowSurrogate(name[i + 1]))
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

std::wstring StatisticsHeading(const std::wstring& page_url) {
  const std::wstring::size_type slash = page_url.find(L'/');
  const std::wstring tail = slash == std::wstring::npos ? page_url : page_url.substr(slash);
  return L"<h1>" + tail + L"</h1>";
}

size_t FindStatisticsResults(const std::wstring& page, const std::wstring& page_url,
                             const std::function<void(std::wstring_view searched)>& on_match) {
  // A literal search (Knuth-Morris-Pratt): no pattern to compile, so no
  // address is too long for it, and no page can make it go back over text
  // it has passed, whatever near-matches it holds.
  const std::wstring heading = StatisticsHeading(page_url);
  const size_t m = heading.size();
  // border[i]: the length of the longest proper prefix of the first i
  // characters that is also their suffix.
  std::vector<size_t> border(m + 1, 0);
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && heading[i] != heading[k]) k = border[k];
    if (heading[i] == heading[k]) ++k;
    border[i + 1] = k;
  }
  const std::wstring_view text(page);
  size_t count = 0;
  size_t from = 0;  // where the current pass began
  size_t k = 0;     // characters of the heading matched so far
  for (size_t i = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != heading[k]) k = border[k];
    if (text[i] == heading[k]) ++k;
    if (k < m) continue;
    on_match(text.substr(from));
    ++count;
    // The next pass searches what follows the match only.
    from = i + 1;
    k = 0;
  }
  return count;
}

std::string AnsiPrefix(std::wstring_view text, size_t max_bytes) {
  // Each UTF-16 unit gives at least one byte, but a surrogate pair may give
  // one for both: max_bytes units nearly always do, twice that always.
  size_t units = std::min(text.size(), max_bytes);
  std::string out;
  for (;;) {
    size_t take = units;
    // Never split a surrogate pair: half of one converts differently.
    if (take > 0 && take < text.size() && base::IsHighSurrogate(text[take - 1]) &&
        base::IsLowSurrogate(text[take]))
      ++take;
    out = base::WideToMultiByte(std::wstring(text.substr(0, take)), CP_ACP);
    if (out.size() >= max_bytes || take >= text.size() || units >= 2 * max_bytes) break;
    units = std::min(text.size(), 2 * max_bytes);
  }
  if (out.size() > max_bytes) out.resize(max_bytes);
  return out;
}

}  // namespace quorvale
