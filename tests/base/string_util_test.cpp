/*
 * Tests the string helpers: code-page conversion in both directions, text-to-integer and
 * number-to-text, ASCII-only case mapping, exact prefix checks, printf-style formatting, digit
 * checks, repeated replacement, splitting on a delimiter, HTML escaping and command-line quoting.
 * Conversion cases come from CodePageCases, which adds entries that depend on the active ANSI code
 * page, so the set of cases differs from run to run. Several tests run the same table through both
 * the narrow and the wide form of a function. testutil::Wide and testutil::Utf8 turn table text
 * into the other form for inputs and trace messages.
 */
#include "base/string_util.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "test_util.h"

namespace {

using base::MultiByteToWide;
using base::WideToMultiByte;

// A narrow and a wide text that must convert into each other under code_page.
struct CodePageCase {
  unsigned int code_page;
  std::string narrow;
  std::wstring wide;
};

// Cases valid in every run plus those of the ANSI code page Wine picked from
// LC_ALL (1252 for C, 936 for zh_CN.UTF-8).
std::vector<CodePageCase> CodePageCases() {
  // The three-character case keeps an embedded NUL, so conversion has to go by length rather than
  // stop at a terminator.
  std::vector<CodePageCase> cases = {
      {CP_UTF8, "abc", L"abc"},
      {CP_UTF8, "\xE4\xB8\xAD\xE6\x96\x87", L"\x4E2D\x6587"},
      {CP_UTF8, std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {CP_ACP, "C:\\Games\\TslGame.exe", L"C:\\Games\\TslGame.exe"},
  };
  // Only code pages 936 and 1252 get extra cases; any other code page runs just the shared ones.
  if (GetACP() == 936) {
    cases.push_back({CP_ACP, "\xD6\xD0\xCE\xC4", L"\x4E2D\x6587"});
  } else if (GetACP() == 1252) {
    cases.push_back({CP_ACP, "caf\xE9", L"caf\x00E9"});
    cases.push_back({CP_ACP, "\x80", L"\x20AC"});
  }
  return cases;
}

TEST(CodePageConversion, RoundTripsInBothDirections) {
  for (const CodePageCase& c : CodePageCases()) {
    SCOPED_TRACE(testing::Message()
                 << "code page " << c.code_page << " text " << testutil::Utf8(c.wide));
    EXPECT_EQ(MultiByteToWide(c.narrow, c.code_page), c.wide);
    EXPECT_EQ(WideToMultiByte(c.wide, c.code_page), c.narrow);
  }
}

TEST(CodePageConversion, TextsLongerThanTheStackBufferConvertWhole) {
  // 3000 ASCII bytes, and UTF-8 text whose byte count passes 1024 while its
  // character count doesn't (and the other way round for the wide side).
  std::string ascii(3000, 'x');
  // Changing the last character makes a truncated or shifted result show up in back().
  ascii[2999] = 'y';
  std::wstring wide_ascii = MultiByteToWide(ascii, CP_ACP);
  ASSERT_EQ(wide_ascii.size(), 3000u);
  EXPECT_EQ(wide_ascii.back(), L'y');
  EXPECT_EQ(WideToMultiByte(wide_ascii, CP_ACP), ascii);

  std::wstring chinese;
  std::string utf8;
  // 600 wide units become 1800 UTF-8 bytes, so the byte count passes 1024 while the unit count
  // stays below it.
  for (int i = 0; i < 600; ++i) {
    chinese += L"\x4E2D";
    utf8 += "\xE4\xB8\xAD";
  }
  EXPECT_EQ(WideToMultiByte(chinese, CP_UTF8), utf8);  // 1800 bytes from 600 units
  EXPECT_EQ(MultiByteToWide(utf8, CP_UTF8), chinese);

  // Either side of the stack buffer's 1024 units, in both directions.
  for (size_t length : {1023u, 1024u, 1025u, 2049u}) {
    SCOPED_TRACE(length);
    std::string narrow(length, 'n');
    narrow.back() = 'z';
    std::wstring wide(length, L'n');
    wide.back() = L'z';
    EXPECT_EQ(MultiByteToWide(narrow, CP_ACP), wide);
    EXPECT_EQ(WideToMultiByte(wide, CP_ACP), narrow);
    // For this ASCII text the test expects UTF-8 to give the same bytes as the ANSI code page, so
    // one expected string serves both.
    EXPECT_EQ(WideToMultiByte(wide, CP_UTF8), narrow);
  }

  std::wstring long_chinese;
  for (int i = 0; i < 2000; ++i) long_chinese += L"\x6587";
  // 2000 units become 6000 UTF-8 bytes, which takes the round trip far past the buffer in both
  // directions.
  EXPECT_EQ(MultiByteToWide(WideToMultiByte(long_chinese, CP_UTF8), CP_UTF8), long_chinese);
}

TEST(CodePageConversion, EmptyAndInvalidGiveEmpty) {
  EXPECT_EQ(MultiByteToWide("", CP_ACP), L"");
  EXPECT_EQ(WideToMultiByte(L"", CP_UTF8), "");
  // A code page number the system rejects gives empty text rather than partial output.
  EXPECT_EQ(MultiByteToWide("abc", 12345), L"");
  EXPECT_EQ(WideToMultiByte(L"abc", 12345), "");
}

// as_int is 0 wherever the value does not fit in 32 bits.
struct IntCase {
  const char* text;
  int64_t as_int;    // expected from the 32-bit functions
  int64_t as_int64;  // expected from the 64-bit functions
};

// Leading whitespace, including tab, CR and LF, is skipped. The sign must touch the digits ("- 5"
// gives 0), and trailing text is ignored ("12px" gives 12). Overflow gives 0, not a clamped value:
// "2147483648" is 0 as int but exact as int64, and one past INT64_MAX is 0 for both.
TEST(TextToInteger, ReadsLeadingNumberOrGivesZero) {
  const IntCase cases[] = {
      {"", 0, 0},
      {"  42", 42, 42},
      {"-7", -7, -7},
      {"+5", 5, 5},
      {"12px", 12, 12},
      {"\t\r\n 9", 9, 9},
      {"px12", 0, 0},
      {"-", 0, 0},
      {"- 5", 0, 0},
      {"2147483647", INT_MAX, INT_MAX},
      {"-2147483648", INT_MIN, INT_MIN},
      {"2147483648", 0, 2147483648LL},
      {"-2147483649", 0, -2147483649LL},
      {"9223372036854775807", 0, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"9223372036854775808", 0, 0},
      {"99999999999999999999999", 0, 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::wstring wide = testutil::Wide(c.text);
    EXPECT_EQ(base::StringToInt(c.text), c.as_int);
    EXPECT_EQ(base::WStringToInt(wide), c.as_int);
    EXPECT_EQ(base::StringToInt64(c.text), c.as_int64);
    EXPECT_EQ(base::WStringToInt64(wide), c.as_int64);
  }
}

// The value starts at 77 and must stay 77 after the three failures. The success on "0" is what
// tells a real zero apart from a failed parse.
TEST(TextToInteger, TryFormTellsFailureApart) {
  int value = 77;
  EXPECT_FALSE(base::TryStringToInt(L"abc", &value));
  EXPECT_FALSE(base::TryStringToInt(L"", &value));
  EXPECT_FALSE(base::TryStringToInt(L"3000000000", &value));
  EXPECT_EQ(value, 77);
  EXPECT_TRUE(base::TryStringToInt(L"0", &value));
  EXPECT_EQ(value, 0);
}

TEST(IntegerToText, PlainDecimal) {
  EXPECT_EQ(base::IntToString(-1), "-1");
  EXPECT_EQ(base::IntToString(32), "32");
  EXPECT_EQ(base::IntToString(0), "0");
  // INT64_MIN has no positive counterpart in int64, yet it must still print in full.
  EXPECT_EQ(base::IntToString(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(base::IntToWString(-1), L"-1");
  EXPECT_EQ(base::IntToWString(INT64_MAX), L"9223372036854775807");
}

// 0.1f is stored slightly above 0.1 and still prints "0.10". -2.25 is exactly halfway, and the
// expected "-2.2" shows that halfway values are not rounded away from zero.
TEST(FloatToText, RoundsToDecimals) {
  struct Case {
    float value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.1f, 2, "0.10"},   {1.5f, 1, "1.5"}, {128.0f, 2, "128.00"},
      {-2.25f, 1, "-2.2"}, {0.0f, 0, "0"},   {100.0f, 0, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::FloatToString(c.value, c.decimals), c.text);
    EXPECT_EQ(base::FloatToWString(c.value, c.decimals), testutil::Wide(c.text));
  }
  // The widest float with the most decimals still fits.
  std::string widest = base::FloatToString(-FLT_MAX, 22);
  // FLT_MAX is about 3.4e38, so it has 39 integer digits: sign 1 + 39 digits + point 1 + 22
  // decimals = 63 characters.
  EXPECT_EQ(widest.size(), 1u + 39u + 1u + 22u);
}

TEST(CaseMapping, OnlyAsciiLettersChange) {
  EXPECT_EQ(base::ToUpper(L"tslgame.exe"), L"TSLGAME.EXE");
  EXPECT_EQ(base::ToLower(L"TslGame.EXE"), L"tslgame.exe");
  // CJK characters and accented Latin letters, in either case, must pass through unchanged.
  const std::wstring other = L"\x4E2D\x6587 \x00E9\x00C9 1-_";
  EXPECT_EQ(base::ToUpper(other), other);
  EXPECT_EQ(base::ToLower(other), other);
  // Narrow text: bytes of UTF-8 or a code page above 0x7F stay as they are.
  EXPECT_EQ(base::ToLower(std::string("LIVE://Tests/\xC3\x89")), "live://tests/\xC3\x89");
  // One byte: every value but the 26 capitals stays.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Only 'A' to 'Z' shift by 32, so 'A' (65) becomes 'a' (97).
    EXPECT_EQ(base::ToLower(c), b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c) << b;
  }
}

// Matching is case-sensitive, and an empty prefix matches any text, including empty text.
TEST(Prefixes, StartsWithIsExact) {
  struct {
    const char* text;
    const char* prefix;
    bool starts;
  } cases[] = {
      {"http://a", "http://", true},
      {"http://", "http://", true},
      {"http:/", "http://", false},
      {"HTTP://a", "http://", false},
      {"xhttp://", "http://", false},
      {"", "", true},
      {"a", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.prefix);
    EXPECT_EQ(base::StartsWith(std::string(c.text), std::string(c.prefix)), c.starts);
    // The table text is ASCII, so widening each byte on its own gives the matching wide string.
    const std::wstring wide_text(c.text, c.text + strlen(c.text));
    const std::wstring wide_prefix(c.prefix, c.prefix + strlen(c.prefix));
    EXPECT_EQ(base::StartsWith(wide_text, wide_prefix), c.starts);
  }
}

TEST(Formatting, PrintfConversions) {
  EXPECT_EQ(base::FormatWString(L"%s(%d)", L"10.0.0.1", 35), L"10.0.0.1(35)");
  // A std::wstring or std::string argument for %s is accepted alongside C strings.
  EXPECT_EQ(base::FormatWString(L"%s(%d)", std::wstring(L"\x4E2D"), -1), L"\x4E2D(-1)");
  // %05d zero-pads 42 to five digits, and %% prints a single percent sign.
  EXPECT_EQ(base::FormatWString(L"%.2f|%05d|%%", 1.5, 42), L"1.50|00042|%");
  EXPECT_EQ(base::FormatString("%s-%d-%s", "ab", 7, std::string("cd")), "ab-7-cd");
  EXPECT_EQ(base::FormatString("no conversions"), "no conversions");
}

// A missing argument, a mismatched argument type or a dangling % gives an empty string instead of
// partial output.
TEST(Formatting, RejectedFormatGivesEmpty) {
  EXPECT_EQ(base::FormatWString(L"%s %s", L"only one"), L"");
  EXPECT_EQ(base::FormatWString(L"%d", L"text"), L"");
  EXPECT_EQ(base::FormatString("%", 1), "");
  EXPECT_EQ(base::FormatString("%d %d", 1), "");
}

TEST(DigitTest, EveryCharacterADigit) {
  // Empty text counts as all digits, while a space or sign does not.
  EXPECT_TRUE(base::IsAllDigits(L""));
  EXPECT_TRUE(base::IsAllDigits(L"0123456789"));
  EXPECT_FALSE(base::IsAllDigits(L"12a"));
  EXPECT_FALSE(base::IsAllDigits(L" 1"));
  EXPECT_FALSE(base::IsAllDigits(L"-1"));
}

// As the table shows, the function repeats while the replacement is no longer than find and
// differs from it: "xaaay" becomes "xaay" and then "xay", and "abab" becomes "baba" and then
// "bbaa". A longer replacement, or one equal to find, gets a single pass over the original
// occurrences.
TEST(ReplaceAll, LeavesNoOccurrence) {
  struct Case {
    const wchar_t* text;
    const wchar_t* find;
    const wchar_t* replacement;
    const wchar_t* expected;
  } cases[] = {
      {L"abb", L"ab", L"a", L"a"},
      {L"a.b.c", L".", L"", L"abc"},
      {L"xaaay", L"aa", L"a", L"xay"},
      {L"abc", L"d", L"e", L"abc"},
      {L"", L"a", L"b", L""},
      {L"aaa", L"", L"x", L"aaa"},         // empty find: unchanged, no hang
      {L"a-a", L"a", L"aa", L"aa-aa"},     // replacement holds find: once each
      {L"abb", L"ab", L"bbaa", L"bbaab"},  // would regrow forever: once each
      {L"abab", L"ab", L"ba", L"bbaa"},    // same length: until none is left
      {L"aab", L"ab", L"ba", L"baa"},
      {L"xaay", L"aa", L"aa", L"xaay"},  // replacement equals find: no hang
      {L"\r\n\r\n", L"\r\n", L"\n", L"\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.text) + " / " + testutil::Utf8(c.find));
    EXPECT_EQ(base::ReplaceAll(c.text, c.find, c.replacement), c.expected);
  }
}

// A trailing empty piece is dropped ("a," gives one piece), but a leading one is kept unless
// skip_empty is set. Empty text gives no pieces, and an empty delimiter gives the whole text as
// one piece.
TEST(SplitString, PiecesByDelimiter) {
  using Pieces = std::vector<std::wstring>;
  struct Case {
    const wchar_t* text;
    std::wstring delimiter;
    bool skip_empty;
    Pieces expected;
  } cases[] = {
      {L"1.2.3.4", L".", false, {L"1", L"2", L"3", L"4"}},
      {L"", L".", false, {}},
      {L"abc", L"", false, {L"abc"}},
      {L"x", L"\r\n", false, {L"x"}},
      {L"a,,b", L",", false, {L"a", L"", L"b"}},
      {L"a,,b", L",", true, {L"a", L"b"}},
      {L"a,", L",", false, {L"a"}},
      {L",a", L",", false, {L"", L"a"}},
      {L",a", L",", true, {L"a"}},
      {L"k=1\r\nk=2\r\n\r\n", L"\r\n", true, {L"k=1", L"k=2"}},
      {L"a\r\nb", L"\r\n", false, {L"a", L"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.text));
    EXPECT_EQ(base::SplitString(c.text, c.delimiter, c.skip_empty), c.expected);
  }
  // NUL-separated name lists.
  std::wstring list(L"S1\0S2\0\0", 7);
  EXPECT_EQ(base::SplitString(list, std::wstring(1, L'\0'), true), (Pieces{L"S1", L"S2"}));
}

}  // namespace

// The five markup characters become entities, while non-ASCII bytes pass through untouched.
TEST(HtmlEscape, MarkupBecomesText) {
  EXPECT_EQ(base::EscapeHtml("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(base::EscapeHtml("plain \xE4\xB8\xAD"), "plain \xE4\xB8\xAD");
  EXPECT_EQ(base::EscapeHtml(""), "");
}

// Each argument, quoted and joined, splits back out unchanged.
TEST(CommandLineQuoting, SplitsBackUnchanged) {
  // The arguments include empty text, tabs, quotes and backslashes just before a quote or the end,
  // which are the cases where CommandLineToArgvW's backslash rules apply.
  const std::wstring args[] = {
      L"plain",        L"",         L"two words",         L"tab\there", L"say \"hi\"", L"C:\\dir\\",
      L"C:\\my dir\\", L"a\\\\\"b", L"\\\\server\\share", L"--x=1 2"};
  for (const std::wstring& arg : args) {
    SCOPED_TRACE(base::WideToMultiByte(arg, CP_UTF8));
    // A program name goes first because CommandLineToArgvW parses the first token by different
    // rules.
    const std::wstring line = L"prog.exe " + base::QuoteCommandLineArg(arg);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    // An argc of 2 shows the quoted text came back as exactly one argument, the empty one
    // included.
    EXPECT_EQ(argc, 2);
    if (argc == 2) EXPECT_EQ(std::wstring(argv[1]), arg);
    LocalFree(argv);
  }
  // Text that needs no quoting is returned unchanged.
  EXPECT_EQ(base::QuoteCommandLineArg(L"plain"), L"plain");
}
