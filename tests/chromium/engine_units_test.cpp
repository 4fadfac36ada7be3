// The pieces of the real page engine that need no engine: JSON messages and
// the addresses that carry the program's own schemes.
#include <gtest/gtest.h>

#include "src/chromium_engine.h"
#include "src/devtools_client.h"
#include "src/json.h"

namespace {

using cef_internal::json::Parse;
using cef_internal::json::Value;

TEST(EngineJson, ReadsAProtocolMessage) {
  Value v;
  ASSERT_TRUE(Parse(
      R"({"id":7,"result":{"targetId":"AB","list":[1,2.5,-3e2,true,false,null]},"s":"a\"\\\/\n"})",
      &v));
  EXPECT_EQ(v["id"].Int(), 7);
  EXPECT_EQ(v["result"]["targetId"].Str(), "AB");
  const Value& list = v["result"]["list"];
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[size_t{1}].Number(), 2.5);
  EXPECT_EQ(list[size_t{2}].Number(), -300);
  EXPECT_TRUE(list[size_t{3}].Bool());
  EXPECT_TRUE(list[size_t{5}].IsNull());
  EXPECT_EQ(v["s"].Str(), "a\"\\/\n");
  EXPECT_TRUE(v["missing"]["deeper"].IsNull()) << "absent members read as null";
}

TEST(EngineJson, UnicodeEscapesBecomeUtf8) {
  Value v;
  ASSERT_TRUE(Parse(R"(["\u4e2d\u6587", "\ud83d\ude00", "\ud800x"])", &v));
  EXPECT_EQ(v[size_t{0}].Str(), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(v[size_t{1}].Str(), "\xF0\x9F\x98\x80") << "a surrogate pair is one character";
  EXPECT_EQ(v[size_t{2}].Str(), "\xEF\xBF\xBDx") << "a lone surrogate becomes U+FFFD";
}

TEST(EngineJson, MalformedTextIsRefused) {
  const char* const kBad[] = {
      "",        "{",     "{\"a\":}", "[1,]",       "\"raw\ncontrol\"",  "tru",      "{} x", "01x",
      "\"\\q\"", "[1 2]", "[1}",      "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{\"a\":1]"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    Value v;
    EXPECT_FALSE(Parse(text, &v));
  }
  std::string deep(100000, '[');
  Value v;
  EXPECT_FALSE(Parse(deep, &v)) << "deep nesting is refused, not recursed into";
}

TEST(EngineJson, WritesWhatItReads) {
  Value v = Value::Object()
                .Set("method", "Input.insertText")
                .Set("params", Value::Object().Set("text", "a\"b\x01\xE4\xB8\xAD").Set("n", 3))
                .Set("f", 0.5);
  EXPECT_EQ(v.Write(),
            "{\"method\":\"Input.insertText\",\"params\":{\"text\":\"a\\\"b\\u0001\xE4\xB8\xAD\","
            "\"n\":3},\"f\":0.5}");
  Value back;
  ASSERT_TRUE(Parse(v.Write(), &back));
  EXPECT_EQ(back["params"]["text"].Str(), "a\"b\x01\xE4\xB8\xAD");
}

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
