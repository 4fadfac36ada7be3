#include <gtest/gtest.h>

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

}  // namespace
