// The debugging protocol's JSON: what the engine sends is read with bounds
// (nesting, lone surrogates, malformed text) and what we send is written back
// readable.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "failing_allocations.h"
#include "src/json.h"

namespace {

namespace json = cef_internal::json;
using json::Value;

// Whether s is well-formed UTF-8 (no surrogates, no overlong forms).
bool ValidUtf8(const std::string& s) {
  // Each step reads one lead byte and the n continuation bytes it announces, builds the code point
  // from their payload bits, and moves on by n + 1.
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    // The lead byte fixes n: 0xxxxxxx gives 0, 110xxxxx gives 1, 1110xxxx gives 2 and 11110xxx
    // gives 3. A stray continuation byte (10xxxxxx) or 0xF8 and up gives -1 and fails.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The sequence must fit in the string: for "\xC3" alone, i = 0 and n = 1, so 1 >= 1 fails. For
    // n = 0 the added 1 keeps a single ASCII byte at the end from failing.
    if (n < 0 || i + n >= s.size() + (n ? 0 : 1)) return false;
    // The lead byte's payload bits: 5, 4 or 3 low bits for 2-, 3- and 4-byte forms.
    uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= n; ++k) {
      unsigned char d = s[i + k];
      // Every continuation byte must be 10xxxxxx; each adds 6 bits.
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin[n] refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Code points past
    // 0x10FFFF and encoded surrogates such as ED A0 80 (0xD800) fail too.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Every string and member name in v is valid UTF-8; depth is v's nesting.
bool AllValid(const Value& v, int* depth) {
  // The root is at depth 0 and each array or object adds one, so "[[1]]" gives 2. That matches
  // nested(d) in NestingIsBounded, where d brackets give depth d.
  int deepest = 0;
  bool ok = true;
  // A std::function lets the lambda call itself.
  std::function<void(const Value&, int)> walk = [&](const Value& x, int d) {
    if (d > deepest) deepest = d;
    // Once ok is false, later strings are not checked, but the walk goes on so that depth is still
    // complete.
    if (x.is_string()) ok = ok && ValidUtf8(x.get_ref<const std::string&>());
    if (x.is_object()) {
      for (auto it = x.begin(); it != x.end(); ++it) {
        ok = ok && ValidUtf8(it.key());
        walk(it.value(), d + 1);
      }
    } else if (x.is_array()) {
      for (const Value& e : x) walk(e, d + 1);
    }
  };
  walk(v, 0);
  *depth = deepest;
  return ok;
}

TEST(DevToolsJson, ReadsAProtocolMessage) {
  Value v;
  ASSERT_TRUE(json::Parse(
      R"({"id":7,"result":{"targetId":"AB","list":[1,2.5,-3e2,true,false,null]},"s":"a\"\\\/\n"})",
      &v));
  EXPECT_EQ(json::Int(v, "id"), 7);
  EXPECT_EQ(json::Str(json::At(v, "result"), "targetId"), "AB");
  const Value& list = json::At(json::At(v, "result"), "list");
  ASSERT_EQ(json::Size(list), 6u);
  EXPECT_EQ(json::Number(json::At(list, 1)), 2.5);
  EXPECT_EQ(json::Int(json::At(list, 2)), -300);
  EXPECT_TRUE(json::Bool(json::At(list, 3)));
  EXPECT_TRUE(json::At(list, 5).is_null());
  EXPECT_EQ(json::Str(v, "s"), "a\"\\/\n");
  EXPECT_TRUE(json::At(json::At(v, "missing"), "deeper").is_null())
      << "absent members read as null";
  EXPECT_TRUE(json::At(list, 99).is_null());
  EXPECT_EQ(json::Str(v, "id"), "") << "a member of another type reads as empty";
  EXPECT_EQ(json::Int(json::At(list, 0), "x"), 0) << "members of an array read as absent";
  // 1e300 is outside int's range, so Int gives its fallback of 0.
  EXPECT_EQ(json::Int(Value(1e300)), 0) << "a number out of range reads as the fallback";
}

TEST(DevToolsJson, UnicodeEscapesBecomeValidUtf8) {
  const struct {
    const char* text;
    const char* want;
  } kCases[] = {
      {R"("\u4e2d\u6587")", "\xE4\xB8\xAD\xE6\x96\x87"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800x")", "\xEF\xBF\xBDx"},
      {R"("\ud800\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("a\ud800")", "a\xEF\xBF\xBD"},
      {R"("\\ud800")", "\\ud800"},
      {R"("\\\ud800")", "\\\xEF\xBF\xBD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Value v;
    ASSERT_TRUE(json::Parse(c.text, &v)) << "a lone surrogate doesn't cost the message";
    EXPECT_EQ(json::Str(v), c.want);
    EXPECT_TRUE(ValidUtf8(json::Str(v)));
  }
  Value key;
  // A lone low surrogate in a member name is replaced the same way.
  ASSERT_TRUE(json::Parse(R"({"\udfff":1})", &key));
  EXPECT_EQ(json::Int(key, "\xEF\xBF\xBD"), 1) << "member names too";
}

TEST(DevToolsJson, MalformedTextIsRefused) {
  // The last two are raw bytes, not escapes: C3 28 has a bad continuation byte, and ED A0 80
  // encodes a surrogate directly. Unlike an escaped one, that is refused.
  const char* const kBad[] = {"",
                              "{",
                              "{\"a\":}",
                              "[1,]",
                              "\"raw\ncontrol\"",
                              "tru",
                              "{} x",
                              "01x",
                              "\"\\q\"",
                              "[1 2]",
                              "[1}",
                              "{\"a\":1,}",
                              "{\"a\":1 \"b\":2}",
                              "{\"a\":1]",
                              "\"\\u12\"",
                              "\"\xC3\x28\"",
                              "\"\xED\xA0\x80\""};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    Value v;
    EXPECT_FALSE(json::Parse(text, &v));
    // A refused text leaves no partial value in v.
    EXPECT_TRUE(v.is_null());
  }
}

TEST(DevToolsJson, NestingIsBounded) {
  auto nested = [](int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
  Value v;
  // The bound is inclusive: kMaxDepth levels parse and one more does not.
  EXPECT_TRUE(json::Parse(nested(json::kMaxDepth), &v));
  EXPECT_FALSE(json::Parse(nested(json::kMaxDepth + 1), &v));
  // Unclosed brackets far past the bound must be refused early, not followed level by level.
  EXPECT_FALSE(json::Parse(std::string(100000, '['), &v)) << "refused, not recursed into";
  EXPECT_TRUE(json::Parse("[\"" + std::string(1000, '[') + "\"]", &v))
      << "brackets inside strings are text";
}

TEST(DevToolsJson, WritesWhatItReads) {
  // The \x01 control byte has to be escaped when written, and the CJK bytes must come back
  // unchanged.
  Value v = Value{{"method", "Input.insertText"},
                  {"params", Value{{"text", "a\"b\x01\xE4\xB8\xAD"}, {"n", 3}}},
                  {"f", 0.5}};
  const std::optional<std::string> text = json::Write(v);
  ASSERT_TRUE(text);
  Value back;
  ASSERT_TRUE(json::Parse(*text, &back));
  EXPECT_EQ(back, v);
  EXPECT_EQ(json::Str(json::At(back, "params"), "text"), "a\"b\x01\xE4\xB8\xAD");
  EXPECT_TRUE(ValidUtf8(json::Write(Value("bad \xFF byte")).value_or("")))
      << "written as valid UTF-8";
}

// Text that can't be held is no text: writing fails rather than giving
// something else ("null" would be sent, or pasted).
TEST(DevToolsJson, WhatCantBeHeldIsNotWritten) {
  // A string whose written form is six times its size.
  const Value v = Value{{"data", std::string(1u << 20, '\x01')}};
  {
    testutil::FailingAllocations fail(2u << 20);
    EXPECT_EQ(json::Write(v), std::nullopt);
  }
  const std::optional<std::string> text = json::Write(v);
  ASSERT_TRUE(text);
  // 1 MiB times 6 bytes per escape, plus the 11 bytes of {"data":""}.
  EXPECT_EQ(text->size(), (6u << 20) + 11);
}

// Protocol messages cut, spliced and flipped: the reader never crashes or
// hangs, accepts only text it can read back, keeps every string valid UTF-8
// and never goes deeper than its bound.
TEST(DevToolsJson, MutatedMessagesProperty) {
  const std::vector<std::string> kSeeds = {
      R"({"id":12,"result":{"result":{"type":"string","value":"<html>\u4e2d</html>"}}})",
      R"({"method":"Page.frameNavigated","params":{"frame":{"id":"A1","url":"http://x.live.scheme.invalid/"}},"sessionId":"S"})",
      R"({"method":"Runtime.consoleAPICalled","params":{"args":[{"type":"number","value":1.5e3},{"type":"string","value":"\ud83d\ude00\ud800"}],"stackTrace":{"callFrames":[{"url":"a.js","lineNumber":4}]}}})",
      R"({"id":3,"error":{"code":-32000,"message":"No target"}})",
      R"([[[[{"a":[null,true,false,-0.0,1e-7]}]]]])",
  };
  // The pieces aim at the parser's edges: brackets, escapes and surrogate halves, a number past
  // double's range, a bare minus sign, and bytes that are invalid UTF-8.
  const std::string kPieces[] = {
      "[",       "]", "{", "}",    "\"",    "\\", "\\u",  "d800",         "dc00",
      "\\ud83d", ",", ":", "null", "1e999", "-",  "\xFF", "\xED\xA0\x80", "\x00"};
  // The seed is fixed so the edits can be repeated. The 3-second limit can still cut a run short
  // at a different round.
  std::mt19937 rng(20261213);
  DWORD start = GetTickCount();
  int accepted = 0;
  for (int round = 0; round < 150000 && GetTickCount() - start < 3000; ++round) {
    std::string text = kSeeds[rng() % kSeeds.size()];
    int edits = 1 + rng() % 6;
    for (int e = 0; e < edits; ++e) {
      // Edits land anywhere in [0, size], including after the last byte.
      size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
      switch (rng() % 5) {
        case 0:
          // Erases 1 to 4 bytes starting one before at.
          if (!text.empty()) text.erase(at > 0 ? at - 1 : 0, 1 + rng() % 4);
          break;
        case 1:
          text.insert(at, kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])]);
          break;
        case 2:
          // Flips one bit of one byte.
          if (!text.empty()) text[rng() % text.size()] ^= static_cast<char>(1 << (rng() % 8));
          break;
        case 3:
          // A run of up to 300 '[' or '{' tests the nesting bound and the early refusal.
          text.insert(at, std::string(1 + rng() % 300, rng() % 2 ? '[' : '{'));
          break;
        default:
          // Splices the text before at onto the tail of another seed, starting at at % 40, which
          // yields mismatched structure.
          text = text.substr(0, at) + kSeeds[rng() % kSeeds.size()].substr(at % 40);
          break;
      }
    }
    SCOPED_TRACE(text);
    Value v;
    bool ok = json::Parse(text, &v);
    if (!ok) {
      ASSERT_TRUE(v.is_null()) << "a refused message leaves nothing behind";
      continue;
    }
    ++accepted;
    int depth = 0;
    ASSERT_TRUE(AllValid(v, &depth));
    ASSERT_LE(depth, json::kMaxDepth);
    Value back;
    // Whatever is accepted must survive Write then Parse unchanged. A failed Write becomes "",
    // which Parse refuses, so the assertion fails.
    ASSERT_TRUE(json::Parse(json::Write(v).value_or(""), &back));
    ASSERT_EQ(back, v);
  }
  // Guards against edits so heavy that every text is refused and the checks above never run.
  EXPECT_GT(accepted, 0) << "some mutations stay readable";
}

}  // namespace
