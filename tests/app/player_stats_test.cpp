#include "app/player_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/string_util.h"
#include "log_recorder.h"
#include "soui/log.h"
#include "test_util.h"

namespace quorvale {
namespace {

TEST(PlayerName, FromPortalAddresses) {
  struct Row {
    const wchar_t* url;
    bool found;
    const wchar_t* name;
  };
  const Row rows[] = {
      {L"http://portal.example/?page=home-info&bindName=abc", true, L"abc"},
      // What follows the name stays part of it.
      {L"http://portal.example/?bindName=abc&x=1", true, L"abc&x=1"},
      {L"http://portal.example/?bindName=abc#top", true, L"abc#top"},
      // The character after "bindName" is skipped, whatever it is.
      {L"http://portal.example/?bindName:abc", true, L"abc"},
      // Ending inside the 9 characters.
      {L"http://portal.example/?bindName", true, L""},
      {L"http://portal.example/?bindName=", true, L""},
      // Case matters; the first occurrence counts.
      {L"http://portal.example/?bindname=abc", false, L""},
      {L"http://portal.example/?bindName=a&bindName=b", true, L"a&bindName=b"},
      {L"http://portal.example/?page=home-info", false, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testutil::Utf8(row.url));
    std::wstring name;
    EXPECT_EQ(row.found, PlayerNameFromUrl(row.url, &name));
    if (row.found) EXPECT_EQ(row.name, name);
  }
}

TEST(PlayerName, StatisticsAddressKeepsTheNameInOneSegment) {
  struct Row {
    const wchar_t* url;
    const wchar_t* segment;  // null: nothing is loaded
  };
  const Row rows[] = {
      {L"http://p.example/?bindName=abc", L"abc"},
      {L"http://p.example/?bindName", L""},
      {L"http://p.example/?bindName=abc&x=1", L"abc%26x%3D1"},
      {L"http://p.example/?bindName=a#b", L"a%23b"},
      {L"http://p.example/?bindName=../admin", L"..%2Fadmin"},
      {L"http://p.example/?bindName=a?b=c", L"a%3Fb%3Dc"},
      {L"http://p.example/?bindName=a b+c", L"a%20b%2Bc"},
      // Escapes the portal already made stay as they are.
      {L"http://p.example/?bindName=%E5%BC%A0", L"%E5%BC%A0"},
      {L"http://p.example/?bindName=100%", L"100%25"},
      {L"http://p.example/?bindName=\x5f20\x4e09", L"%E5%BC%A0%E4%B8%89"},
      {L"http://p.example/?bindName=name_1.-~", L"name_1.-~"},
      // A name that is a dot segment would leave /player/.
      {L"http://p.example/?bindName=..", nullptr},
      {L"http://p.example/?bindName=.", nullptr},
      {L"http://p.example/?bindName=%2e%2E", nullptr},
      {L"http://p.example/?page=home-info", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testutil::Utf8(row.url));
    const std::wstring expected =
        row.segment ? std::wstring(kStatisticsBase) + L"/player/" + row.segment : L"";
    EXPECT_EQ(expected, StatisticsUrlFor(row.url));
  }
}

// The texts searched in each pass, copied.
std::vector<std::wstring> Results(const std::wstring& page, const std::wstring& url) {
  std::vector<std::wstring> out;
  const size_t count = FindStatisticsResults(
      page, url, [&](std::wstring_view searched) { out.emplace_back(searched); });
  EXPECT_EQ(out.size(), count);
  return out;
}

TEST(StatisticsPage, ResultsPerMatchWithPatternCharactersInTheAddress) {
  struct Row {
    const wchar_t* url;
    std::wstring page;
    std::vector<std::wstring> results;
  };
  const std::wstring two = L"a<h1>//s.example/player/x</h1>b<h1>//s.example/player/x</h1>c";
  const Row rows[] = {
      {L"https://s.example/player/x", two, {two, L"b<h1>//s.example/player/x</h1>c"}},
      {L"https://s.example/player/x", L"<h1>//s.example/player/y</h1>", {}},
      // Characters with a meaning in patterns match only themselves.
      {L"https://s.example/player/a(b",
       L"<h1>//s.example/player/a(b</h1>",
       {L"<h1>//s.example/player/a(b</h1>"}},
      {L"https://s.example/player/[x",
       L"<h1>//s.example/player/[x</h1>!",
       {L"<h1>//s.example/player/[x</h1>!"}},
      {L"https://s.example/player/a+b?c=*",
       L"<h1>//s.example/player/a+b?c=*</h1>",
       {L"<h1>//s.example/player/a+b?c=*</h1>"}},
      {L"https://s.example/player/a+b", L"<h1>//s.example/player/aab</h1>", {}},
      {L"https://s.example/p.q", L"<h1>//s.example/pxq</h1>", {}},
      {L"https://s.example/{2}|^$\\",
       L"<h1>//s.example/{2}|^$\\</h1>",
       {L"<h1>//s.example/{2}|^$\\</h1>"}},
      // Without a "/" the whole address is the text.
      {L"about:blank", L"<h1>about:blank</h1>", {L"<h1>about:blank</h1>"}},
      {L"", L"<h1></h1><h1></h1>", {L"<h1></h1><h1></h1>", L"<h1></h1>"}},
      // Matches don't overlap: the next pass starts after the heading.
      {L"x/a", L"<h1>/a</h1>/a</h1>", {L"<h1>/a</h1>/a</h1>"}},
      // A near-match that restarts inside itself.
      {L"x/<h1>a", L"<h1>/<h1>/<h1>a</h1>.", {L"<h1>/<h1>/<h1>a</h1>."}},
      // Letter case and the page's end count.
      {L"https://s.example/X", L"<h1>//s.example/x</h1><H1>//s.example/X</h1>", {}},
      {L"https://s.example/x", L"<h1>//s.example/x</h1", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testutil::Utf8(row.url));
    EXPECT_EQ(row.results, Results(row.page, row.url));
  }
}

// The bytes the kit's log line keeps of a text: its ANSI form cut at the
// line's limit.
std::string Kept(const std::wstring& text) {
  return base::WideToMultiByte(text, CP_ACP).substr(0, SOUI::LOG4Z_MAX_MESSAGE);
}

TEST(StatisticsPage, AnsiPrefixIsWhatTheLineKeeps) {
  const std::wstring ascii(5000, L'x');
  const std::wstring chinese(3000, L'\x4e2d');
  std::wstring pairs;
  for (int i = 0; i < 3000; ++i) pairs += L"\xd83d\xde00";
  const std::wstring lone_high = std::wstring(2046, L'a') + L"\xd83d\xde00" + L"tail";
  const std::wstring rows[] = {L"",     L"short", ascii,     ascii.substr(0, 2047),
                               chinese, pairs,    lone_high, L"a\0b"};
  for (const std::wstring& text : rows) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(Kept(text), AnsiPrefix(text, SOUI::LOG4Z_MAX_MESSAGE));
  }
  EXPECT_EQ("", AnsiPrefix(ascii, 0));
  EXPECT_EQ("xxx", AnsiPrefix(ascii, 3));
}

// The logged lines of one page.
std::vector<testutil::LogRecorder::Line> LogPage(const std::wstring& page,
                                                 const std::wstring& url) {
  testutil::LogRecorder log;
  SMainWnd::LogStatisticsResults(page, url);
  return log.Tagged("result");
}

TEST(StatisticsPage, LongPlayerNameFindsItsHeadings) {
  // A name far longer than any portal gives: the address holds nine
  // characters per Chinese character of it.
  std::wstring name;
  for (int i = 0; i < 30000; ++i) name += static_cast<wchar_t>(0x4e00 + i % 2000);
  const std::wstring stats = StatisticsUrlFor(L"http://p.example/?bindName=" + name);
  ASSERT_EQ(std::wstring(kStatisticsBase) + L"/player/",
            stats.substr(0, wcslen(kStatisticsBase) + 8));
  ASSERT_EQ(wcslen(kStatisticsBase) + 8 + 9 * name.size(), stats.size());

  const std::wstring heading = L"<h1>" + stats.substr(stats.find(L'/')) + L"</h1>";
  const std::wstring page = L"<html>" + heading + L"<p>" + name + L"</p>" + heading + L"end";
  const auto lines = LogPage(page, stats);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(Kept(page), lines[0].msg);
  EXPECT_EQ(Kept(page.substr(6 + heading.size())), lines[1].msg);
  EXPECT_EQ(SOUI::LOG_LEVEL_INFO, lines[0].level);
  EXPECT_EQ(0, lines[0].id);
  // A heading one character short of it is no match.
  EXPECT_TRUE(LogPage(page.substr(0, 6 + heading.size() - 1), stats).empty());
}

// Pages of many headings: each one gives its line, in order.
TEST(StatisticsPage, EveryHeadingOfAHostilePageIsLogged) {
  const std::wstring url = L"https://s.example/player/x";
  const std::wstring heading = L"<h1>//s.example/player/x</h1>";
  struct Row {
    int headings;
    size_t filler;  // characters between two headings
  };
  // 30 000 headings in a page of about 330 KB (1.8 million characters, if
  // each pass were copied); 1 750 in a page of 1 MB.
  const Row rows[] = {{30000, 0}, {1750, 600}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.headings);
    std::wstring page;
    std::vector<size_t> after;  // where the text after each heading begins
    for (int i = 0; i < row.headings; ++i) {
      page += heading;
      after.push_back(page.size());
      const std::wstring mark = L"<" + std::to_wstring(i) + L">";
      page += mark + std::wstring(row.filler, L'.');
    }
    const auto lines = LogPage(page, url);
    ASSERT_EQ(static_cast<size_t>(row.headings), lines.size());
    for (int i = 1; i < row.headings; ++i) {
      // Pass i searched from the end of heading i-1.
      const std::string mark = "<" + std::to_string(i - 1) + ">";
      ASSERT_EQ(mark, lines[i].msg.substr(0, mark.size())) << i;
      ASSERT_EQ(std::min<size_t>(page.size() - after[i - 1], SOUI::LOG4Z_MAX_MESSAGE),
                lines[i].msg.size())
          << i;
    }
    EXPECT_EQ(Kept(page), lines[0].msg);
    EXPECT_EQ(Kept(page.substr(after[row.headings / 2 - 1])), lines[row.headings / 2].msg);
    EXPECT_EQ(Kept(page.substr(after[row.headings - 2])), lines.back().msg);
  }
}

// Random portal addresses and statistics pages built from the pieces that
// matter (the key, escapes, dots, slashes, headings, surrogates, NUL),
// checked against plain references: the name is what follows the key, the
// address keeps it in one segment, and the matches and their texts are
// those of a naive search, all inside the page.
TEST(PlayerStatsProperty, RandomAddressesAndPages) {
  std::mt19937 rng(20261213);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::wstring pieces[] = {L"bindName", L"bindName=",
                                 L"=",        L"&",
                                 L"#",        L"?",
                                 L"%",        L"%2e",
                                 L"%E5",      L"%G",
                                 L".",        L"..",
                                 L"/",        L"//",
                                 L"a",        L"Z9",
                                 L"-_~",      L" ",
                                 L"\x5f20",   L"\xd83d",
                                 L"\xde00",   std::wstring(1, L'\0'),
                                 L"<h1>",     L"</h1>",
                                 L"h1"};
  auto random_text = [&](size_t max_pieces) {
    std::wstring text;
    for (size_t n = pick(max_pieces + 1); n > 0; --n) text += pieces[pick(std::size(pieces))];
    return text;
  };
  const std::wstring prefix = std::wstring(kStatisticsBase) + L"/player/";
  const DWORD start = GetTickCount();
  int runs = 0;
  for (; runs < 300000 && GetTickCount() - start < 3000; ++runs) {
    const std::wstring url = random_text(12);
    SCOPED_TRACE(testutil::Utf8(url) + " (run " + std::to_string(runs) + ")");

    // The name.
    const size_t key = url.find(L"bindName");
    std::wstring name = L"<unset>";
    ASSERT_EQ(key != std::wstring::npos, PlayerNameFromUrl(url, &name));
    if (key != std::wstring::npos)
      ASSERT_EQ(key + 9 < url.size() ? url.substr(key + 9) : L"", name);

    // The statistics address: one segment of plain characters and escapes.
    const std::wstring stats = StatisticsUrlFor(url);
    if (key == std::wstring::npos) ASSERT_EQ(L"", stats);
    if (!stats.empty()) {
      ASSERT_EQ(prefix, stats.substr(0, prefix.size()));
      const std::wstring segment = stats.substr(prefix.size());
      ASSERT_NE(L".", segment);
      ASSERT_NE(L"..", segment);
      for (size_t i = 0; i < segment.size(); ++i) {
        const wchar_t c = segment[i];
        if (c == L'%') {
          ASSERT_LT(i + 2, segment.size());
          ASSERT_TRUE(iswxdigit(segment[i + 1]) && iswxdigit(segment[i + 2]));
        } else {
          ASSERT_TRUE(c < 0x80 && (iswalnum(c) || wcschr(L"-._~", c))) << int(c);
        }
      }
      // Without escapes of its own, the segment decodes to the name's UTF-8.
      if (name.find(L'%') == std::wstring::npos) {
        std::string decoded;
        for (size_t i = 0; i < segment.size(); ++i) {
          if (segment[i] == L'%') {
            decoded +=
                static_cast<char>(std::stoi(testutil::Utf8(segment.substr(i + 1, 2)), nullptr, 16));
            i += 2;
          } else {
            decoded += static_cast<char>(segment[i]);
          }
        }
        ASSERT_EQ(base::WideToMultiByte(name, CP_UTF8), decoded);
      }
    } else if (key != std::wstring::npos) {
      // Only a dot segment loads nothing.
      const std::wstring lower = base::ToLower(name);
      ASSERT_TRUE(lower == L"." || lower == L".." || lower == L"%2e" || lower == L"%2e%2e" ||
                  lower == L".%2e" || lower == L"%2e.");
    }

    // A page of the headings of this or a similar address.
    const std::wstring page_url = pick(2) ? stats : random_text(4);
    const std::wstring heading = StatisticsHeading(page_url);
    std::wstring page;
    for (size_t n = pick(8); n > 0; --n) {
      switch (pick(4)) {
        case 0:
          page += heading;
          break;
        case 1:
          page += heading.substr(0, pick(heading.size() + 1));
          break;
        case 2:
          page += heading.substr(pick(heading.size() + 1));
          break;
        default:
          page += random_text(3);
      }
    }
    std::vector<size_t> expected;
    for (size_t from = 0, at; (at = page.find(heading, from)) != std::wstring::npos;
         from = at + heading.size())
      expected.push_back(from);
    std::vector<size_t> found;
    const size_t count = FindStatisticsResults(page, page_url, [&](std::wstring_view searched) {
      // A view of the page's own end, nowhere else.
      ASSERT_GE(searched.data(), page.data());
      ASSERT_EQ(page.data() + page.size(), searched.data() + searched.size());
      found.push_back(static_cast<size_t>(searched.data() - page.data()));
      ASSERT_EQ(Kept(std::wstring(searched)), AnsiPrefix(searched, SOUI::LOG4Z_MAX_MESSAGE));
      ASSERT_EQ(Kept(std::wstring(searched)).substr(0, 7), AnsiPrefix(searched, 7));
    });
    ASSERT_EQ(expected, found);
    ASSERT_EQ(found.size(), count);
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
}  // namespace quorvale
