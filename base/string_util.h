// Text conversion and printf-style formatting shared by the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/printf.h>
#include <fmt/xchar.h>

namespace base {

// Whether a UTF-16 code unit is the first or the second half of a surrogate
// pair.
constexpr bool IsHighSurrogate(unsigned int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(unsigned int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The file name at the end of |path| (after its last '/' or '\\'): what a log
// line names as its source. Null gives "".
const char* PathFileName(const char* path);

// Converts text in the given code page (0 = ANSI, 65001 = UTF-8) to UTF-16.
// Empty on failure or for empty input.
std::wstring MultiByteToWide(const std::string& text, unsigned int code_page);
// Converts UTF-16 text to the given code page. Empty on failure or for empty input.
std::string WideToMultiByte(const std::wstring& text, unsigned int code_page);

// Decimal text to integer by strtol's rules ("  42" -> 42, "12px" -> 12).
// Text with no number at its start, or out of range, gives 0.
int StringToInt(const std::string& text);
int64_t StringToInt64(const std::string& text);
int WStringToInt(const std::wstring& text);
int64_t WStringToInt64(const std::wstring& text);

// Same rules, but reports whether a number was read in range; |value| is only
// set on success. Lets callers fall back to a default of their own.
bool TryStringToInt(const std::wstring& text, int* value);
bool TryStringToInt64(const std::wstring& text, int64_t* value);

std::string IntToString(int64_t value);
std::wstring IntToWString(int64_t value);

// "%.<decimals>f" of the float. |decimals| must be within 0..22.
std::string FloatToString(float value, int decimals);
std::wstring FloatToWString(float value, int decimals);

// Maps ASCII letters only; everything else stays as it is.
constexpr char ToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::wstring ToUpper(std::wstring text);
std::wstring ToLower(std::wstring text);
std::string ToLower(std::string text);

// Whether |text| begins with |prefix|, letter case included.
bool StartsWith(const std::string& text, const std::string& prefix);
bool StartsWith(const std::wstring& text, const std::wstring& prefix);

// Text made safe to stand inside HTML text or a quoted attribute: & < > " '
// become entities; everything else (UTF-8 included) stays as it is.
std::string EscapeHtml(const std::string& text);

// One command-line argument quoted so that CommandLineToArgvW splits it back
// out unchanged (quotes only when it holds blanks or quotes, or is empty).
std::wstring QuoteCommandLineArg(const std::wstring& arg);

// printf-style formatting through fmt. A format fmt rejects (malformed, wrong
// argument kind, too few arguments) gives an empty string.
std::string FormatString(fmt::string_view format, fmt::printf_args args);
std::wstring FormatWString(fmt::wstring_view format, fmt::wprintf_args args);

template <typename... Args>
std::string FormatString(fmt::string_view format, const Args&... args) {
  return FormatString(format, fmt::printf_args(fmt::make_printf_args(args...)));
}

template <typename... Args>
std::wstring FormatWString(fmt::wstring_view format, const Args&... args) {
  return FormatWString(format, fmt::wprintf_args(fmt::make_wprintf_args(args...)));
}

// True when every character is a decimal digit; true for an empty text.
bool IsAllDigits(const std::wstring& text);

// Replaces until no occurrence of |find| is left ("abb", "ab" -> "a" gives
// "a"). An empty |find| returns the text unchanged; when |replacement| is
// longer than |find|, each original occurrence is replaced once.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find,
                        const std::wstring& replacement);

// Splits on |delimiter|. A trailing delimiter yields no empty last piece; an
// empty delimiter yields the whole text as the one piece.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter,
                                      bool skip_empty);

// "HTML Format" (CF_HTML) text around a UTF-8 fragment: the header with its
// byte offsets (and SourceURL when |base_url| is given), then the fragment
// inside a document between the StartFragment and EndFragment comments.
// Empty for empty HTML.
std::string WrapCfHtml(const std::string& html, const std::string& base_url);

}  // namespace base
