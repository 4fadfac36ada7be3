#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "src/url_parts.h"

namespace {

using cef_internal::SplitUrl;
using cef_internal::UrlParts;

TEST(UrlParts, SplitsEachKindOfAddress) {
  struct Case {
    const char* url;
    bool ok;
    const char *scheme, *user, *host, *port, *rest;
    bool authority;
  } cases[] = {
      {"HTTP://Local.Test:8080/a/b?x=1#top", true, "http", "", "Local.Test", ":8080",
       "/a/b?x=1#top", true},
      {"live://pubg", true, "live", "", "pubg", "", "", true},
      {"live://pubg?q", true, "live", "", "pubg", "", "?q", true},
      {"ftp://me:pw@host/f", true, "ftp", "me:pw", "host", "", "/f", true},
      {"live:///img.png", true, "live", "", "", "", "/img.png", true},
      {"data:text/html,<p>x</p>", true, "data", "", "", "", "text/html,<p>x</p>", false},
      {"about:blank", true, "about", "", "", "", "blank", false},
      {"x-y.z+1://h/", true, "x-y.z+1", "", "h", "", "/", true},
      // An IP literal keeps its colons.
      {"http://[::1]:8080/x", true, "http", "", "[::1]", ":8080", "/x", true},
      {"live://[2001:db8::1]/", true, "live", "", "[2001:db8::1]", "", "/", true},
      {"live://me:pw@[::ffff:1.2.3.4]:81?q", true, "live", "me:pw", "[::ffff:1.2.3.4]", ":81", "?q",
       true},
      {"live://[::1]", true, "live", "", "[::1]", "", "", true},
      {"live://[::1", true, "live", "", "[::1", "", "", true},
      {"live://[::1]x:2/", true, "live", "", "[::1]x", ":2", "/", true},
      {"live://_/a", true, "live", "", "_", "", "/a", true},
      {"no scheme here", false, "", "", "", "", "", false},
      {"1abc://h/", false, "", "", "", "", "", false},
      {"://h/", false, "", "", "", "", "", false},
      {"bad scheme://h/", false, "", "", "", "", "", false},
      {"", false, "", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    UrlParts p;
    ASSERT_EQ(SplitUrl(c.url, &p), c.ok);
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.rest, c.rest);
    EXPECT_EQ(p.has_authority, c.authority);
  }
}

// Mutated addresses: the pieces make up the address again (its scheme in
// lower case), a port is ':' and what follows, only an IP literal holds ':'
// in the host, and what follows the authority starts with '/', '?' or '#'.
TEST(UrlParts, PropertyPiecesMakeUpTheAddress) {
  const std::string atoms[] = {
      "live", "HTTP", "x-1", "+", ":", "//", "/",  "[", "]",        "::1",
      "@",    "?",    "#",   "_", ".", "%",  "80", " ", "\xC3\xA4", std::string(1, '\0'),
      "a"};
  const size_t kAtoms = sizeof atoms / sizeof atoms[0];
  std::mt19937 rng(20261214);
  for (int round = 0; round < 100000; ++round) {
    std::string url;
    for (int n = rng() % 12; n > 0; --n) url += atoms[rng() % kAtoms];
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << url);
    UrlParts p;
    if (!SplitUrl(url, &p)) {
      EXPECT_TRUE(p.scheme.empty() && p.host.empty() && p.rest.empty());
      continue;
    }
    std::string lowered = url;
    for (size_t i = 0; i < p.scheme.size(); ++i) {
      EXPECT_EQ(std::tolower(static_cast<unsigned char>(url[i])), p.scheme[i]);
      lowered[i] = p.scheme[i];
    }
    if (!p.has_authority) {
      EXPECT_EQ(p.scheme + ":" + p.rest, lowered);
      continue;
    }
    const std::string tail = p.host + p.port + p.rest;
    const std::string joined = p.scheme + "://" + (p.user.empty() ? "" : p.user + "@") + tail;
    EXPECT_TRUE(joined == lowered || (p.user.empty() && p.scheme + "://@" + tail == lowered));
    EXPECT_TRUE(p.port.empty() || p.port[0] == ':');
    const size_t close = p.host[0] == '[' ? p.host.find(']') : 0;
    if (close != std::string::npos) EXPECT_EQ(p.host.find(':', close), std::string::npos);
    EXPECT_TRUE(p.rest.empty() || std::strchr("/?#", p.rest[0]) != nullptr);
    EXPECT_EQ((p.user + p.host + p.port).find_first_of("/?#"), std::string::npos);
    EXPECT_EQ(p.host.find('@'), std::string::npos);
  }
}

}  // namespace
