// The pieces of the real page engine that need no engine: the addresses that
// carry the program's own schemes (its JSON reader is tested with the
// runtime, tests/cef).
#include <gtest/gtest.h>

#include "src/chromium_engine.h"
#include "src/devtools_client.h"

namespace {

TEST(EngineAddresses, OwnSchemesTravelOnAnInvalidHost) {
  const struct {
    const char* program;
    const char* engine;
  } kCases[] = {
      {"live://pubg/index.html?x=1#top", "http://pubg.live.scheme.invalid/index.html?x=1#top"},
      {"live://pubg", "http://pubg.live.scheme.invalid/"},
      {"LIVE://Host:81/a", "http://host.live.scheme.invalid:81/a"},
      {"live:///img.png", "http://_.live.scheme.invalid/img.png"},
      {"live://pubg?q", "http://pubg.live.scheme.invalid/?q"},
      {"live://me@pubg:81/a", "http://me@pubg.live.scheme.invalid:81/a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(cef_internal::ToEngineUrl(c.program), c.engine);
  }
  EXPECT_EQ(cef_internal::FromEngineUrl("http://pubg.live.scheme.invalid/index.html?x=1#top"),
            "live://pubg/index.html?x=1#top");
  EXPECT_EQ(cef_internal::FromEngineUrl("http://_.live.scheme.invalid/img.png"), "live:///img.png");
  EXPECT_EQ(cef_internal::FromEngineUrl("http://me@pubg.live.scheme.invalid:81/a"),
            "live://me@pubg:81/a");
  const char* const kUnchanged[] = {"http://example.invalid/", "https://a.b/", "data:text/html,x",
                                    "about:blank", "chrome://crash"};
  for (const char* url : kUnchanged) {
    SCOPED_TRACE(url);
    EXPECT_EQ(cef_internal::ToEngineUrl(url), url);
    EXPECT_EQ(cef_internal::FromEngineUrl(url), url);
  }
}

TEST(EngineAddresses, WindowsFileAddressesTravelAsUnixPaths) {
  const std::string url = "file:///C:/windows/a%20b.html?q#f";
  std::string engine = cef_internal::ToEngineUrl(url);
  std::string unix_file = cef_internal::UnixPath(L"C:\\windows\\a b.html");
  ASSERT_FALSE(unix_file.empty());
  unix_file.replace(unix_file.find(' '), 1, "%20");
  EXPECT_EQ(engine, "file://" + unix_file + "?q#f");
  EXPECT_EQ(cef_internal::FromEngineUrl(engine), url) << "and back as the program wrote it";
}

TEST(EngineAddresses, ReferencesInServedTextsAreRewritten) {
  EXPECT_EQ(cef_internal::RewriteSchemeReferences(
                "<img src=\"live://pubg/logo.png\"><a href='https://x.y/'>"
                "<script>var u='live://pubg/api';</script>"),
            "<img src=\"http://pubg.live.scheme.invalid/logo.png\"><a href='https://x.y/'>"
            "<script>var u='http://pubg.live.scheme.invalid/api';</script>");
  EXPECT_EQ(cef_internal::RewriteSchemeReferences("no addresses :// here"),
            "no addresses :// here");
  EXPECT_EQ(cef_internal::RewriteSchemeReferences("<pre>GET live://pubg/</pre>"),
            "<pre>GET live://pubg/</pre>")
      << "an address in the text is what the page shows";
  EXPECT_EQ(cef_internal::RewriteSchemeReferences("a{background:url(live://pubg/b.png)}"),
            "a{background:url(http://pubg.live.scheme.invalid/b.png)}");
}

}  // namespace
