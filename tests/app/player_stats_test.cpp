#include "app/player_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const wchar_t* stats;  // empty: nothing is loaded
  };
  const Row rows[] = {
      {L"http://p.example/?bindName=abc", L"https://stats.quorvale.localhost/player/abc"},
      {L"http://p.example/?bindName", L"https://stats.quorvale.localhost/player/"},
      {L"http://p.example/?bindName=abc&x=1",
       L"https://stats.quorvale.localhost/player/abc%26x%3D1"},
      {L"http://p.example/?bindName=a#b", L"https://stats.quorvale.localhost/player/a%23b"},
      {L"http://p.example/?bindName=../admin",
       L"https://stats.quorvale.localhost/player/..%2Fadmin"},
      {L"http://p.example/?bindName=a?b=c", L"https://stats.quorvale.localhost/player/a%3Fb%3Dc"},
      {L"http://p.example/?bindName=a b+c", L"https://stats.quorvale.localhost/player/a%20b%2Bc"},
      // Escapes the portal already made stay as they are.
      {L"http://p.example/?bindName=%E5%BC%A0",
       L"https://stats.quorvale.localhost/player/%E5%BC%A0"},
      {L"http://p.example/?bindName=100%", L"https://stats.quorvale.localhost/player/100%25"},
      {L"http://p.example/?bindName=\x5f20\x4e09",
       L"https://stats.quorvale.localhost/player/%E5%BC%A0%E4%B8%89"},
      {L"http://p.example/?bindName=name_1.-~",
       L"https://stats.quorvale.localhost/player/name_1.-~"},
      // A name that is a dot segment would leave /player/.
      {L"http://p.example/?bindName=..", L""},
      {L"http://p.example/?bindName=.", L""},
      {L"http://p.example/?bindName=%2e%2E", L""},
      {L"http://p.example/?page=home-info", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testutil::Utf8(row.url));
    EXPECT_EQ(row.stats, StatisticsUrlFor(row.url));
  }
}

TEST(StatisticsPage, ResultsPerMatchWithRegexCharactersInTheAddress) {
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testutil::Utf8(row.url));
    EXPECT_EQ(row.results, FindStatisticsResults(row.page, row.url));
  }
}

}  // namespace
}  // namespace quorvale
