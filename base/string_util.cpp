/*
 * Converts text between code pages and UTF-16 through Win32, parses and formats numbers, maps
 * ASCII case, escapes HTML, quotes command-line arguments, formats printf-style text through fmt,
 * replaces and splits strings, and wraps HTML in the CF_HTML clipboard layout. Both conversions
 * try a fixed stack buffer first and go to the heap only when the result does not fit. Every
 * integer parser shares one range-checked decimal reader: the StringTo* forms map any failure to
 * 0, while the TryStringTo* forms report it and leave the output untouched.
 */
#include "base/string_util.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>

namespace base {

// Returns a pointer into |path| just past its last '/' or '\\', so "C:\\a/b.txt" gives "b.txt", a
// trailing separator gives "", and null gives "".
const char* PathFileName(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

namespace {

// Size of the stack buffers, in characters, used for conversions; longer results take a second
// call and a heap buffer.
const int kStackUnits = 1024;

// Reads an optional sign and decimal digits after leading white space, as
// strtol does. False when no digit follows or the value leaves [lo, hi].
template <typename Char>
bool ParseDecimal(const std::basic_string<Char>& text, int64_t lo, int64_t hi, int64_t* out) {
  // Leading space and '\t' through '\r' are skipped, and reading stops at the first non-digit, so
  // "  42px" gives 42, just as strtol would.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate the magnitude unsigned so INT64_MIN can be read.
  const uint64_t limit = negative ? uint64_t(0) - uint64_t(lo) : uint64_t(hi);
  uint64_t magnitude = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    uint64_t digit = uint64_t(text[i] - '0');
    // Rejects the digit when magnitude * 10 + digit would exceed |limit|. With INT_MAX, 214748364
    // then '8' fails because (2147483647 - 8) / 10 is 214748363, while '7' passes and gives
    // 2147483647.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // "", "-" or "abc" give no digit and so fail.
  if (!any) return false;
  *out = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
  return true;
}

// Empty, digit-less and out-of-range text all give 0, which is also the value of "0"; only the
// Try* forms can tell these apart.
template <typename Char>
int64_t ToInteger(const std::basic_string<Char>& text, int64_t lo, int64_t hi) {
  int64_t value = 0;
  if (text.empty() || !ParseDecimal(text, lo, hi, &value)) return 0;
  return value;
}

}  // namespace

// Empty input, input longer than INT_MAX and any conversion failure all give an empty string.
std::wstring MultiByteToWide(const std::string& text, unsigned int code_page) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(text.size());
  wchar_t stack_buffer[kStackUnits];
  int count = MultiByteToWideChar(code_page, 0, text.data(), size, stack_buffer, kStackUnits);
  if (count > 0) return std::wstring(stack_buffer, count);
  // A zero count means that the stack buffer was too small only with ERROR_INSUFFICIENT_BUFFER;
  // every other error is final.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::wstring();
  int needed = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::unique_ptr<wchar_t[]> heap(new wchar_t[needed]);
  count = MultiByteToWideChar(code_page, 0, text.data(), size, heap.get(), needed);
  if (count <= 0) return std::wstring();
  return std::wstring(heap.get(), count);
}

// Works like MultiByteToWide, with no default character, so the result may hold whatever the code
// page substitutes for characters it cannot represent.
std::string WideToMultiByte(const std::wstring& text, unsigned int code_page) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(text.size());
  char stack_buffer[kStackUnits];
  int count = WideCharToMultiByte(code_page, 0, text.data(), size, stack_buffer, kStackUnits,
                                  nullptr, nullptr);
  if (count > 0) return std::string(stack_buffer, count);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
  int needed = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::unique_ptr<char[]> heap(new char[needed]);
  count =
      WideCharToMultiByte(code_page, 0, text.data(), size, heap.get(), needed, nullptr, nullptr);
  if (count <= 0) return std::string();
  return std::string(heap.get(), count);
}

// Out-of-range text such as "3000000000" gives 0 rather than a clamped value.
int StringToInt(const std::string& text) {
  return static_cast<int>(ToInteger(text, INT_MIN, INT_MAX));
}

int64_t StringToInt64(const std::string& text) { return ToInteger(text, INT64_MIN, INT64_MAX); }

int WStringToInt(const std::wstring& text) {
  return static_cast<int>(ToInteger(text, INT_MIN, INT_MAX));
}

int64_t WStringToInt64(const std::wstring& text) { return ToInteger(text, INT64_MIN, INT64_MAX); }

// |value| is written only on success.
bool TryStringToInt(const std::wstring& text, int* value) {
  int64_t parsed = 0;
  if (!ParseDecimal(text, INT_MIN, INT_MAX, &parsed)) return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool TryStringToInt64(const std::wstring& text, int64_t* value) {
  return ParseDecimal(text, INT64_MIN, INT64_MAX, value);
}

std::string IntToString(int64_t value) { return std::to_string(static_cast<long long>(value)); }

std::wstring IntToWString(int64_t value) { return std::to_wstring(static_cast<long long>(value)); }

// Builds the format "%.<decimals>f" first, so decimals 2 turns 3.14159 into "3.14"; snprintf cuts
// the output to 63 characters.
std::string FloatToString(float value, int decimals) {
  char format[64];
  char result[64];
  std::snprintf(format, sizeof(format), "%%.%df", decimals);
  std::snprintf(result, sizeof(result), format, static_cast<double>(value));
  return result;
}

std::wstring FloatToWString(float value, int decimals) {
  wchar_t format[64];
  wchar_t result[64];
  std::swprintf(format, 64, L"%%.%df", decimals);
  std::swprintf(result, 64, format, static_cast<double>(value));
  return result;
}

// Only ASCII letters change; every other character stays as it is.
std::wstring ToUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

std::wstring ToLower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

std::string ToLower(std::string text) {
  for (char& c : text) c = ToLower(c);
  return text;
}

// An empty prefix always matches, and a prefix longer than |text| never matches.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Replaces all five HTML-special characters, so the result is safe both in element text and in
// either kind of quoted attribute.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An argument that is non-empty and holds no space, tab or quote is returned bare; an empty one
// becomes "". For example, a\"b becomes "a\\\"b".
std::wstring QuoteCommandLineArg(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others stay.
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled so that the closing quote is not read as escaped.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// A format_error yields an empty string instead of propagating; other exceptions are not caught.
std::string FormatString(fmt::string_view format, fmt::printf_args args) {
  std::string result;
  try {
    result = fmt::vsprintf(format, args);
  } catch (const fmt::format_error&) {
    result.clear();
  }
  return result;
}

std::wstring FormatWString(fmt::wstring_view format, fmt::wprintf_args args) {
  std::wstring result;
  try {
    result = fmt::vsprintf(format, args);
  } catch (const fmt::format_error&) {
    result.clear();
  }
  return result;
}

// Empty text gives true.
bool IsAllDigits(const std::wstring& text) {
  for (wchar_t c : text) {
    if (!std::iswdigit(c)) return false;
  }
  return true;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find,
                        const std::wstring& replacement) {
  std::wstring result = text;
  if (find.empty()) return result;
  if (replacement.size() > find.size() || replacement.find(find) != std::wstring::npos) {
    // Repeating until none is left need not end when the text grows
    // ("ab" -> "bbaa" on "abb" grows forever) or the replacement brings the
    // text back ("aa" -> "aa"): replace each original occurrence once instead.
    for (size_t pos = result.find(find); pos != std::wstring::npos;
         pos = result.find(find, pos + replacement.size())) {
      // The next search starts after the inserted replacement, so the replacement's own characters
      // are never rescanned.
      result.replace(pos, find.size(), replacement);
    }
    return result;
  }
  // Here the text never grows, so replacing until none is left must end, and occurrences that a
  // replacement brings about are also replaced: "aab" with "ab" -> "b" gives "ab", then "b".
  size_t pos = result.find(find);
  while (pos != std::wstring::npos) {
    result.replace(pos, find.size(), replacement);
    // Nothing before the match held an occurrence, so a new one can only
    // start within |find| characters before it.
    size_t back = find.size() > pos ? pos : find.size();
    // The search moves back by at most |find| characters, or to the start of the text when the
    // match is nearer than that.
    pos = result.find(find, pos - back);
  }
  return result;
}

// Empty text gives no pieces, and an empty delimiter gives the whole text as one piece. A trailing
// delimiter adds no final empty piece, so "a,,b," split on "," gives "a", "", "b", and "a", "b"
// with |skip_empty|.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter,
                                      bool skip_empty) {
  std::vector<std::wstring> pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t pos = text.find(delimiter, start);
    if (pos == std::wstring::npos) pos = text.size();
    if (!(skip_empty && pos == start)) pieces.push_back(text.substr(start, pos - start));
    start = pos + delimiter.size();
  }
  return pieces;
}

namespace {

// The offsets are zero-padded to 10 digits, so the header is always 13 + 22 + 20 + 26 + 24 = 105
// bytes, which is the value of kCfHtmlHeaderLength.
const char kCfHtmlHeader[] =
    "Version:0.9\r\nStartHTML:%010u\r\nEndHTML:%010u\r\nStartFragment:%010u\r\n"
    "EndFragment:%010u\r\n";
const size_t kCfHtmlHeaderLength = 105;
const char kCfHtmlStart[] = "<html>\r\n<body>\r\n<!--StartFragment-->";
const char kCfHtmlEnd[] = "<!--EndFragment-->\r\n</body>\r\n</html>";
const char kCfHtmlSourceUrl[] = "SourceURL:";

}  // namespace

// All offsets are byte offsets from the start of the output, and the +2 counts the CRLF after the
// SourceURL line. For an 8-byte fragment with no URL: StartHTML 105, StartFragment 105 + 36 = 141,
// EndFragment 149, EndHTML 149 + 36 = 185. Empty HTML gives an empty string.
std::string WrapCfHtml(const std::string& html, const std::string& base_url) {
  if (html.empty()) return std::string();
  size_t start_html = kCfHtmlHeaderLength;
  if (!base_url.empty()) start_html += strlen(kCfHtmlSourceUrl) + base_url.size() + 2;
  size_t start_fragment = start_html + strlen(kCfHtmlStart);
  size_t end_fragment = start_fragment + html.size();
  size_t end_html = end_fragment + strlen(kCfHtmlEnd);
  // Holds the 105 header bytes plus the terminator; any unsigned value fits in the 10 digits of
  // each field.
  char header[kCfHtmlHeaderLength + 1];
  snprintf(header, sizeof(header), kCfHtmlHeader, static_cast<unsigned>(start_html),
           static_cast<unsigned>(end_html), static_cast<unsigned>(start_fragment),
           static_cast<unsigned>(end_fragment));
  std::string out = header;
  if (!base_url.empty()) out += kCfHtmlSourceUrl + base_url + "\r\n";
  out += kCfHtmlStart;
  out += html;
  out += kCfHtmlEnd;
  return out;
}

}  // namespace base
