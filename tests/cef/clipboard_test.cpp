// The Windows clipboard as the runtime's pages share it: "HTML Format", the
// text of a clipboard block, line ends, what the engine's clipboard helper
// reports, and the clipboard itself as other programs see it.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "base/string_util.h"
#include "clipboard_probe.h"
#include "guarded_bytes.h"
#include "mutate.h"
#include "src/chromium_clipboard.h"
#include "src/windows_clipboard.h"
#include "test_util.h"

namespace {

using cef_internal::kMaxClipboardUnits;
using testutil::Utf8;

// Each fragment is wrapped with no source URL and a NUL is appended, since the clipboard block
// carries one; the strict parser must give the fragment back byte for byte. The last fragment
// holds the end comment itself, so only a parser that trusts EndFragment rather than searching for
// the comment passes.
TEST(CfHtml, TheHeaderPointsAtTheDocumentAndTheFragment) {
  const std::string kFragments[] = {
      "<b>bold</b>",
      "\xE4\xB8\xAD\xE6\x96\x87 <i>\xE6\x96\x9C\xE4\xBD\x93</i> Latin",  // 中文 <i>斜体</i> Latin
      "line\r\nline\n",
      // The offsets say where the fragment ends, not the first comment like
      // its end.
      "a<!--EndFragment-->b",
  };
  for (const std::string& fragment : kFragments) {
    SCOPED_TRACE(fragment);
    // ParseCfHtml takes EndHTML either at the block's end or at a NUL; with the appended NUL,
    // EndHTML 188 in a 189-byte block points at that NUL.
    const std::string block = base::WrapCfHtml(fragment, std::string()) + '\0';
    const testutil::CfHtml html = testutil::ParseCfHtml(block);
    ASSERT_TRUE(html.ok) << html.why << "\n" << block;
    EXPECT_EQ(html.fragment, fragment);
  }
  // The offsets traced: the header is 13+22+20+26+24 = 105 bytes, so StartHTML is 105.
  // "<html>\r\n<body>\r\n" adds 16 and the start comment 20, giving StartFragment 141, and the
  // 11-byte fragment ends at 152. The end comment (18), "\r\n" (2), "</body>\r\n" (9) and
  // "</html>" (7) bring EndHTML to 188, the length without a NUL.
  EXPECT_EQ(base::WrapCfHtml("<b>bold</b>", std::string()),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000188\r\n"
            "StartFragment:0000000141\r\nEndFragment:0000000152\r\n"
            "<html>\r\n<body>\r\n<!--StartFragment--><b>bold</b><!--EndFragment-->\r\n"
            "</body>\r\n</html>");
}

// Raw UTF-16 bytes of the string with no terminator, unlike WideBytes, so each case adds its NUL
// unit explicitly where it wants one.
std::string Units(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// max counts UTF-16 units, not bytes. within is whether the text up to the first NUL unit fits it,
// and a refused text comes back empty, never cut to the bound. An odd trailing byte is dropped, so
// "one byte" reads as no text. For example, "abcde" with max 4 is five units over a bound of four
// and is refused whether or not a NUL follows.
TEST(ClipboardBlock, TextEndsAtItsFirstNulOrTheBlocksEnd) {
  const struct {
    const char* what;
    std::string bytes;
    size_t max;
    bool within;
    std::wstring text;
  } kCases[] = {
      {"text and its NUL", Units(std::wstring(L"\u6765\u81EA Windows", 10) + L'\0'), 100, true,
       L"\u6765\u81EA Windows"},
      {"bytes after the NUL", Units(std::wstring(L"ab\0cd", 5)), 100, true, L"ab"},
      {"no NUL", Units(L"abc"), 100, true, L"abc"},
      {"an odd last byte", Units(L"abc") + "d", 100, true, L"abc"},
      {"one byte", "x", 100, true, L""},
      {"empty", "", 100, true, L""},
      {"as long as the bound", Units(std::wstring(L"abcd") + L'\0'), 4, true, L"abcd"},
      {"one over the bound", Units(std::wstring(L"abcde") + L'\0'), 4, false, L""},
      {"over the bound without a NUL", Units(L"abcde"), 4, false, L""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand so each case shows the output is replaced, including with an empty string
    // when refused.
    std::wstring text = L"left over";
    EXPECT_EQ(cef_internal::TextOfBlock(c.bytes.data(), c.bytes.size(), c.max, &text), c.within);
    EXPECT_EQ(text, c.text);
  }
  std::wstring text = L"left over";
  // A null pointer with a zero size is taken as an empty block and read as within.
  EXPECT_TRUE(cef_internal::TextOfBlock(nullptr, 0, 10, &text));
  EXPECT_EQ(text, L"");
}

// Blocks of any bytes and length, ending right before an inaccessible page:
// the text read never reaches past the block, stops at the first NUL unit
// and is refused whole past the bound.
TEST(ClipboardBlock, MutatedBlocksProperty) {
  const std::vector<std::string> kSeeds = {
      Units(std::wstring(L"\u6765\u81EA Windows Latin") + L'\0'),
      Units(L"no terminator"),
      Units(std::wstring(L"a\0b", 3)),
      Units(std::wstring(300, L'\u4E2D')),
      std::string(7, '\xFF'),
  };
  // Pieces that unsettle the reader: two zero bytes make a NUL unit, one zero byte shifts the unit
  // alignment, and the emoji adds a surrogate pair.
  const std::vector<std::string> kPieces = {std::string(2, '\0'), std::string(1, '\0'), "a",
                                            Units(L"\U0001F600")};
  // The 4096 bytes end right before an inaccessible page, so any read past a held block faults;
  // bytes are cut to 4096 below so they fit it.
  testutil::GuardedBytes guarded(4096);
  ASSERT_TRUE(guarded.ok());
  // A fixed seed repeats the same sequence of blocks, though the number of rounds still depends on
  // the two-second limit.
  std::mt19937 rng(31);
  const DWORD start = GetTickCount();
  int rounds = 0, refused = 0;
  // Unsigned DWORD subtraction keeps the elapsed time right across a wrap of GetTickCount.
  while (GetTickCount() - start < 2000) {
    ++rounds;
    std::string bytes = kSeeds[rng() % kSeeds.size()];
    const int edits = rng() % 4;
    for (int e = 0; e < edits; ++e) testutil::MutateOnce(bytes, rng, kPieces);
    if (bytes.size() > 4096) bytes.resize(4096);
    // The expected length is found independently: units are byte pairs, an odd last byte is no
    // unit, and the count stops at the first pair of zero bytes.
    const size_t units = bytes.size() / 2;
    size_t length = 0;
    while (length < units && (bytes[2 * length] || bytes[2 * length + 1])) ++length;
    // Bounds around the length hit each edge. For a length of 5 they are {0, 1, 4, 5, 6,
    // kMaxClipboardUnits}, so 0, 1 and 4 refuse while 5, 6 and the real bound accept; with length
    // 0 every bound accepts.
    const size_t kMaxes[] = {0, 1, length ? length - 1 : 0, length, length + 1, kMaxClipboardUnits};
    const size_t max = kMaxes[rng() % 6];
    const char* held = guarded.Hold(bytes);
    std::wstring text;
    const bool within = cef_internal::TextOfBlock(held, bytes.size(), max, &text);
    ASSERT_EQ(within, length <= max) << length << " units, bound " << max;
    if (!within) {
      ++refused;
      ASSERT_TRUE(text.empty());
      continue;
    }
    // Accepted text must equal the block's bytes up to the NUL, unit for unit, with no conversion.
    ASSERT_EQ(Units(text), bytes.substr(0, 2 * length));
  }
  // Makes sure the random bounds reached the refusal path at least once.
  EXPECT_GT(refused, 0) << "in " << rounds << " rounds";
}

// Only a line feed not preceded by a carriage return gains one: existing CRLF pairs and lone
// carriage returns stay, so "\r\r\n" is unchanged.
TEST(ClipboardText, LoneLineFeedsBecomeWindowsLineEnds) {
  const struct {
    std::wstring in, out;
  } kCases[] = {
      {L"a\nb", L"a\r\nb"},
      {L"a\r\nb", L"a\r\nb"},
      {L"\n\n", L"\r\n\r\n"},
      {L"\r", L"\r"},
      {L"\r\r\n", L"\r\r\n"},
      {L"", L""},
      {L"\u4E2D\n\u6587", L"\u4E2D\r\n\u6587"},
  };
  for (const auto& c : kCases) EXPECT_EQ(cef_internal::WindowsLineEnds(c.in), c.out) << Utf8(c.in);
}

// EXPECT rather than ASSERT, because a gtest fatal assertion needs a void function; on a parse
// failure the default Value is returned.
cef_internal::json::Value Json(const std::string& text) {
  cef_internal::json::Value v;
  EXPECT_TRUE(cef_internal::json::Parse(text, &v)) << text;
  return v;
}

// The cases pin ReadClipboardReport's rules. Only an object whose string id has at most 64
// characters is read, and an id of another type reads as empty. Members of the wrong type are
// ignored. failed sets why, cut to 200 bytes, and leaves text empty. Text past kMaxClipboardUnits
// UTF-16 units sets over and empties text, while html past 3 * kMaxClipboardUnits bytes is just
// dropped.
TEST(ClipboardReport, ReportsAreReadWithinTheirBounds) {
  using cef_internal::json::Value;
  // kMaxClipboardUnits copies of a three-byte UTF-8 character: 3 * kMaxClipboardUnits bytes yet
  // exactly kMaxClipboardUnits UTF-16 units, which shows the bound counts units, not bytes.
  const std::string chinese_at_bound = [] {
    std::string s;
    for (size_t i = 0; i < kMaxClipboardUnits; ++i) s += "\xE4\xB8\xAD";  // 中
    return s;
  }();
  const struct {
    const char* what;
    Value v;
    bool read, over;
    std::wstring text;
    std::string html;
    // Default member initializers let the shorter cases leave out id, failed, why and own.
    std::string id = std::string();
    bool failed = false;
    std::string why = std::string();
    bool own = false;
  } kCases[] = {
      {"the helper's own write", Json("{\"id\":\"9\",\"own\":true,\"text\":\"w\"}"), true, false,
       L"w", "", "9", false, "", true},
      {"a change's reading", Json("{\"id\":\"1234567890123\",\"text\":\"t\",\"html\":\"h\"}"), true,
       false, L"t", "h", "1234567890123"},
      {"a reading that failed",
       Json("{\"id\":\"77\",\"failed\":\"NotAllowedError\",\"text\":\"t\"}"), true, false, L"", "",
       "77", true, "NotAllowedError"},
      {"a failure told at length", Value{{"failed", std::string(5000, 'w')}}, true, false, L"", "",
       "", true, std::string(200, 'w')},
      {"an id longer than a change's", Value{{"id", std::string(65, '9')}, {"text", "t"}}, false,
       false, L"", ""},
      {"an id of another type", Json("{\"id\":12,\"text\":\"t\"}"), true, false, L"t", ""},
      {"text and html",
       Json("{\"text\":\"\xE4\xB8\xAD\xE6\x96\x87 Latin\",\"html\":\"<b>\xE7\xB2\x97</b>\"}"), true,
       false, L"\u4E2D\u6587 Latin", "<b>\xE7\xB2\x97</b>"},
      {"text only", Json("{\"text\":\"plain\"}"), true, false, L"plain", ""},
      {"nothing", Json("{}"), true, false, L"", ""},
      {"over", Json("{\"over\":true,\"text\":\"ignored\"}"), true, true, L"", ""},
      {"not an object", Json("[\"text\"]"), false, false, L"", ""},
      {"null", Value(), false, false, L"", ""},
      {"members of other types", Json("{\"text\":5,\"html\":[1],\"over\":\"yes\"}"), true, false,
       L"", ""},
      {"text at the bound", Value{{"text", chinese_at_bound}}, true, false,
       std::wstring(kMaxClipboardUnits, L'\u4E2D'), ""},
      {"text one unit over", Value{{"text", std::string(kMaxClipboardUnits + 1, 'a')}}, true, true,
       L"", ""},
      {"text too long to convert", Value{{"text", std::string(3 * kMaxClipboardUnits + 1, 'a')}},
       true, true, L"", ""},
      {"html over its bound",
       Value{{"text", "t"}, {"html", std::string(3 * kMaxClipboardUnits + 1, 'h')}}, true, false,
       L"t", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    cef_internal::ClipboardReport report;
    // Filled beforehand: the "null" and "not an object" cases expect empty fields, so the reader
    // clears the report even when it returns false.
    report.text = L"left over";
    report.html = "left over";
    EXPECT_EQ(cef_internal::ReadClipboardReport(c.v, &report), c.read);
    EXPECT_EQ(report.over, c.over);
    // Compared with == so that a failure prints the size rather than a string of up to
    // kMaxClipboardUnits units.
    EXPECT_TRUE(report.text == c.text) << report.text.size() << " units";
    EXPECT_EQ(report.html, c.html);
    EXPECT_EQ(report.id, c.id);
    EXPECT_EQ(report.failed, c.failed);
    EXPECT_EQ(report.why, c.why);
    EXPECT_EQ(report.own, c.own);
  }
}

// Reports cut, spliced and flipped: whatever is read stays within the
// bounds and is the report's own text unchanged.
TEST(ClipboardReport, MutatedReportsProperty) {
  // Seeds cover an array holding a report, a null html, an escaped NUL in text, a 39-digit id, and
  // a failure.
  const std::vector<std::string> kSeeds = {
      "{\"text\":\"\xE4\xB8\xAD\xE6\x96\x87 Latin\",\"html\":\"<b>\xE7\xB2\x97</b>\"}",
      "{\"over\":true}",
      "{\"text\":\"\"}",
      "{\"text\":\"a\\nb\\u0000c\",\"html\":null}",
      "[1,{\"text\":\"x\"}]",
      "{\"id\":\"340282366920938463463374607431768211455\",\"text\":\"x\",\"html\":\"\"}",
      "{\"id\":\"5\",\"failed\":\"NotAllowedError: Document is not focused.\"}",
  };
  // Pieces bring back keys, values and JSON punctuation to splice in, plus a lone surrogate
  // escape.
  const std::vector<std::string> kPieces = {
      "\"text\"", "\"html\"", "\"over\"", "\"id\"", "\"failed\"", "true", "9999999999",
      ":",        ",",        "{",        "}",      "\\ud800",    "\""};
  std::mt19937 rng(2718);
  const DWORD start = GetTickCount();
  int rounds = 0, read = 0;
  while (GetTickCount() - start < 2000) {
    ++rounds;
    std::string text = kSeeds[rng() % kSeeds.size()];
    // At least one edit each round, so no round reads a seed unchanged.
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits; ++e) testutil::MutateOnce(text, rng, kPieces);
    SCOPED_TRACE(text);
    cef_internal::json::Value v;
    // Only texts that still parse reach the reader.
    if (!cef_internal::json::Parse(text, &v)) continue;
    cef_internal::ClipboardReport report;
    const bool ok = cef_internal::ReadClipboardReport(v, &report);
    // The read rule restated from the JSON itself: an object whose id, as Str gives it, is at most
    // 64 characters long.
    ASSERT_EQ(ok, v.is_object() && cef_internal::json::Str(v, "id").size() <= 64);
    if (!ok) continue;
    ++read;
    ASSERT_EQ(report.id, cef_internal::json::Str(v, "id"));
    ASSERT_LE(report.text.size(), kMaxClipboardUnits);
    ASSERT_LE(report.html.size(), 3 * kMaxClipboardUnits);
    ASSERT_LE(report.why.size(), 200u);
    if (report.failed) {
      ASSERT_TRUE(report.text.empty() && report.html.empty() && !report.over);
      // why is the failed member's first 200 bytes, and a failure carries no text, html or over.
      ASSERT_EQ(report.why, cef_internal::json::Str(v, "failed").substr(0, 200));
      continue;
    }
    if (report.over) {
      ASSERT_TRUE(report.text.empty() && report.html.empty());
      continue;
    }
    // Text that is neither failed nor over must round-trip to the report's UTF-8 string unchanged.
    ASSERT_EQ(Utf8(report.text), cef_internal::json::Str(v, "text"));
    ASSERT_EQ(report.html, cef_internal::json::Str(v, "html"));
  }
  EXPECT_GT(read, 0) << "in " << rounds << " rounds";
}

// The clipboard is shared with every program of the desktop: each test
// starts it over with a marker of its own.
class WindowsClipboard : public testing::Test {
 protected:
  // SetClipboard empties the clipboard before putting the marker, so each test starts without what
  // other programs or earlier tests left; the marker's absence later shows that the code under
  // test emptied it.
  void SetUp() override {
    ASSERT_TRUE(window_.get());
    ASSERT_TRUE(testutil::SetClipboard(window_.get(), {{testutil::MarkerFormat(), "marker"}}));
  }
  testutil::ClipboardWindow window_;
};

TEST_F(WindowsClipboard, TextAndHtmlArePutForOtherPrograms) {
  const struct {
    const char* what;
    std::wstring text;
    std::string html;
    std::wstring windows_text;  // as other programs read it
  } kCases[] = {
      {"text and html", L"Latin \u4E2D\u6587\nline", "<b>\xE7\xB2\x97\xE4\xBD\x93</b> bold",
       L"Latin \u4E2D\u6587\r\nline"},
      {"text only", L"\u6765\u81EA text", "", L"\u6765\u81EA text"},
      {"html only", L"", "<img src=a.png>", L""},
      {"nothing", L"", "", L""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Put again for each case, since the previous case's put removed it.
    ASSERT_TRUE(testutil::SetClipboard(window_.get(), {{testutil::MarkerFormat(), "marker"}}));
    // Even the "nothing" case must change the sequence number and remove the marker, so a put with
    // no text and no html still empties the clipboard.
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(cef_internal::PutWindowsClipboard(window_.get(), c.text, c.html));
    EXPECT_NE(GetClipboardSequenceNumber(), before);
    EXPECT_FALSE(testutil::ClipboardHas(testutil::MarkerFormat())) << "the clipboard was emptied";
    if (c.text.empty()) {
      EXPECT_FALSE(testutil::ClipboardHas(CF_UNICODETEXT));
    } else {
      // A lone line feed is put as "\r\n" for other programs, while the HTML fragment below must
      // come back byte for byte from a strictly formed "HTML Format" block.
      EXPECT_EQ(testutil::ClipboardText(), c.windows_text);
    }
    if (c.html.empty()) {
      EXPECT_FALSE(testutil::ClipboardHas(testutil::HtmlFormat()));
    } else {
      const testutil::CfHtml html =
          testutil::ParseCfHtml(testutil::ClipboardBytes(testutil::HtmlFormat()));
      EXPECT_TRUE(html.ok) << html.why;
      EXPECT_EQ(html.fragment, c.html);
    }
  }
}

// text and too_long start at the opposite of what each read should give, to show both are set. An
// empty clipboard is a successful read of no text.
TEST_F(WindowsClipboard, TextIsReadWithinItsBound) {
  std::wstring text = L"left over";
  bool too_long = true;
  ASSERT_TRUE(cef_internal::ReadWindowsClipboard(window_.get(), &text, &too_long));
  EXPECT_EQ(text, L"") << "no text on the clipboard";
  EXPECT_FALSE(too_long);

  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), L"\u6765\u81EAWindows Latin"));
  ASSERT_TRUE(cef_internal::ReadWindowsClipboard(window_.get(), &text, &too_long));
  EXPECT_EQ(text, L"\u6765\u81EAWindows Latin");
  EXPECT_FALSE(too_long);

  // Exactly kMaxClipboardUnits units are read whole; with one more, the read still succeeds but
  // yields no text and sets too_long.
  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), std::wstring(kMaxClipboardUnits, L'x')));
  ASSERT_TRUE(cef_internal::ReadWindowsClipboard(window_.get(), &text, &too_long));
  EXPECT_EQ(text.size(), kMaxClipboardUnits);
  EXPECT_FALSE(too_long);
  ASSERT_TRUE(
      testutil::SetClipboardText(window_.get(), std::wstring(kMaxClipboardUnits + 1, L'x')));
  ASSERT_TRUE(cef_internal::ReadWindowsClipboard(window_.get(), &text, &too_long));
  EXPECT_EQ(text, L"");
  EXPECT_TRUE(too_long);
}

// Another program holds the clipboard open: neither a put nor a read waits
// for it (the runtime tries again later) and nothing on it changes; once it
// lets go, both work.
TEST_F(WindowsClipboard, WhileAnotherProgramHoldsItOpenNothingWaitsOrChanges) {
  // The holder opens the clipboard on its own thread with a window of its own and keeps it open
  // until Release.
  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), L"\u4ED6\u7684 theirs"));
  testutil::ClipboardHolder holder;
  ASSERT_TRUE(holder.held());
  const DWORD before = GetClipboardSequenceNumber();
  // Both calls must return false rather than block on the open clipboard.
  EXPECT_FALSE(cef_internal::PutWindowsClipboard(window_.get(), L"ours", "<b>ours</b>"));
  std::wstring text = L"left over";
  bool too_long = true;
  EXPECT_FALSE(cef_internal::ReadWindowsClipboard(window_.get(), &text, &too_long));
  // An unchanged sequence number shows the failed put neither emptied the clipboard nor wrote to
  // it.
  EXPECT_EQ(GetClipboardSequenceNumber(), before);
  // Release signals the holder's thread and joins it, so the clipboard is closed before the next
  // line.
  holder.Release();
  EXPECT_EQ(testutil::ClipboardText(), L"\u4ED6\u7684 theirs");
  ASSERT_TRUE(cef_internal::ReadWindowsClipboard(window_.get(), &text, &too_long));
  EXPECT_EQ(text, L"\u4ED6\u7684 theirs");
  ASSERT_TRUE(cef_internal::PutWindowsClipboard(window_.get(), L"ours", "<b>ours</b>"));
  EXPECT_EQ(testutil::ClipboardText(), L"ours");
}

// A program of the code page puts its text as CF_TEXT alone; the text
// read is Windows' Unicode form of it.
TEST_F(WindowsClipboard, AnsiTextIsReadInTheCodePage) {
  // On code page 936 the text includes CJK characters, elsewhere an accented Latin letter; the
  // ASSERT below stops the test if the active code page can't carry the text.
  const std::wstring text = GetACP() == 936
                                ? std::wstring(L"\u6765\u81EA\u8001\u7A0B\u5E8F old program")
                                : std::wstring(L"caf\u00E9 old program");
  const std::string ansi = base::WideToMultiByte(text, CP_ACP);
  ASSERT_EQ(base::MultiByteToWide(ansi, CP_ACP), text) << "the code page holds the text";
  // CF_TEXT alone and NUL-terminated, with no CF_UNICODETEXT put by the test.
  ASSERT_TRUE(testutil::SetClipboard(window_.get(), {{CF_TEXT, ansi + '\0'}}));
  std::wstring read;
  bool too_long = true;
  ASSERT_TRUE(cef_internal::ReadWindowsClipboard(window_.get(), &read, &too_long));
  EXPECT_EQ(read, text) << Utf8(read);
  EXPECT_FALSE(too_long);
}

}  // namespace
