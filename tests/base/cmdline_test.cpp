#include "base/cmdline.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using base::CCmdLineParser;
using Tokens = std::vector<std::wstring>;

Tokens TokensOf(const CCmdLineParser& parser) {
  Tokens tokens;
  for (int i = 0; i < parser.GetTokenCount(); ++i) tokens.push_back(parser.GetToken(i));
  return tokens;
}

Tokens Parse(const std::wstring& line) {
  CCmdLineParser parser;
  parser.Parse(line.c_str());
  return TokensOf(parser);
}

TEST(CmdLineTokens, SplitsQuotedAndPlainTokens) {
  struct Case {
    std::wstring line;
    Tokens expected;
  } cases[] = {
      {L"\"C:\\Program Files\\quorvale\\quorvale.exe\" -launch",
       {L"C:\\Program Files\\quorvale\\quorvale.exe", L"-launch"}},
      {L"prog  -a\t-b ", {L"prog", L"-a", L"-b"}},
      {L"a\"b c", {L"a\"b", L"c"}},
      {L"\"ab\"cd", {L"ab", L"cd"}},
      {L"x \"open ended", {L"x", L"open ended"}},
      {L"\"\" x \"\"", {L"x"}},
      {L"", {}},
      {L"   ", {}},
      {L"user@host", {L"user@host"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.line));
    EXPECT_EQ(Parse(c.line), c.expected);
  }
}

TEST(CmdLineTokens, LimitsTokensAndLength) {
  std::wstring many;
  for (int i = 0; i < 300; ++i) many += L"w" + std::to_wstring(i) + L" ";
  CCmdLineParser parser;
  parser.Parse(many.c_str());
  EXPECT_EQ(parser.GetTokenCount(), 256);
  EXPECT_STREQ(parser.GetToken(255), L"w255");

  std::wstring long_line(5000, L'x');
  parser.Parse(long_line.c_str());
  EXPECT_EQ(std::wstring(parser.GetLine()).size(), 4095u);
  EXPECT_EQ(parser.GetTokenCount(), 1);
}

TEST(CmdLineOptions, FindOptionIgnoresCase) {
  CCmdLineParser parser;
  EXPECT_EQ(parser.GetLine(), nullptr);
  EXPECT_EQ(parser.GetTokenCount(), 0);
  EXPECT_EQ(parser.FindOption(L"-launch"), nullptr);

  parser.Parse(L"\"C:\\q\\quorvale.exe\" -LAUNCH -x");
  const wchar_t* value = L"stale";
  ASSERT_NE(parser.FindOption(L"-launch", &value), nullptr);
  EXPECT_STREQ(value, L"-x");
  ASSERT_NE(parser.FindOption(L"-X", &value), nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(parser.FindOption(L"-launc", &value), nullptr);
  EXPECT_EQ(parser.FindOption(L"launch"), nullptr);

  EXPECT_STREQ(parser.GetToken(-1), L"");
  EXPECT_STREQ(parser.GetToken(3), L"");
  EXPECT_STREQ(parser.GetToken(0), L"C:\\q\\quorvale.exe");
}

TEST(CmdLineOptions, TypedValues) {
  struct Case {
    std::wstring line;
    int as_int;
    float as_float;
    const wchar_t* as_string;
  } cases[] = {
      {L"-n 12x", 12, 12.0f, L"12x"},   {L"-n -5", 99, 9.5f, L"dflt"},
      {L"-n +5", 99, 9.5f, L"dflt"},    {L"-n", 99, 9.5f, L"dflt"},
      {L"-other 3", 99, 9.5f, L"dflt"}, {L"-N 1.75 -m", 1, 1.75f, L"1.75"},
      {L"-n abc", 0, 0.0f, L"abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.line));
    CCmdLineParser parser;
    parser.Parse(c.line.c_str());
    EXPECT_EQ(parser.GetIntValue(L"-n", 99), c.as_int);
    EXPECT_FLOAT_EQ(parser.GetFloatValue(L"-n", 9.5f), c.as_float);
    EXPECT_STREQ(parser.GetStringValue(L"-n", L"dflt"), c.as_string);
  }
}

class ResponseFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"p q").c_str(), nullptr));
    ASSERT_TRUE(testutil::WriteBytes(dir_ / L"p q\\r.txt", "-a\r\n-b\r\n"));
    ASSERT_TRUE(testutil::WriteBytes(dir_ / L"plain.rsp", "-a\r\n-b\r\n"));
  }
  testutil::TempDir dir_;
};

TEST_F(ResponseFileTest, ExpandsInPlace) {
  const std::wstring plain = dir_ / L"plain.rsp";
  const std::wstring spaced = dir_ / L"p q\\r.txt";
  struct Case {
    std::wstring line;
    Tokens expected;
  } cases[] = {
      {L"prog @" + plain + L" -c", {L"prog", L"-a", L"-b", L"-c"}},
      {L"@" + plain + L" -c", {L"-a", L"-b", L"-c"}},
      {L"prog @" + plain, {L"prog", L"-a", L"-b"}},
      {L"\"@" + spaced + L"\" -launch", {L"-a", L"-b", L"-launch"}},
      {L"prog \"@" + spaced + L"\" -launch", {L"prog", L"-a", L"-b", L"-launch"}},
      {L"prog \"@" + spaced + L"\" \"quoted arg\"", {L"prog", L"-a", L"-b", L"quoted arg"}},
      {L"@" + dir_.path() + L"missing.rsp -launch", {L"-launch"}},
      {L"prog x@" + plain, {L"prog", L"x@" + plain}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.line));
    CCmdLineParser parser;
    parser.Parse(c.line.c_str());
    EXPECT_EQ(TokensOf(parser), c.expected);
  }
  CCmdLineParser parser;
  parser.Parse((L"\"@" + spaced + L"\" -launch").c_str());
  EXPECT_NE(parser.FindOption(L"-launch"), nullptr);
}

TEST_F(ResponseFileTest, LongFileOrNameStaysWithinTheLine) {
  // A response file bigger than the line: it fills the line, the rest of
  // the command line is dropped.
  ASSERT_TRUE(testutil::WriteBytes(dir_ / L"big.rsp", "-big " + std::string(5000, 'x')));
  CCmdLineParser parser;
  parser.Parse((L"prog @" + dir_.path() + L"big.rsp -launch").c_str());
  ASSERT_NE(parser.GetLine(), nullptr);
  EXPECT_EQ(std::wstring(parser.GetLine()).size(), 4095u);
  ASSERT_EQ(parser.GetTokenCount(), 3);
  EXPECT_STREQ(parser.GetToken(1), L"-big");
  // "prog " and "-big " come first; the line ends with the space put after
  // the file's text.
  const std::wstring big = parser.GetToken(2);
  EXPECT_EQ(big.size(), 4095u - 5 - 5 - 1);
  EXPECT_EQ(big.find_first_not_of(L'x'), std::wstring::npos);
  EXPECT_EQ(parser.FindOption(L"-launch"), nullptr);

  // A name longer than any path opens nothing; the rest still parses.
  parser.Parse((L"prog @" + std::wstring(300, L'n') + L" -launch").c_str());
  EXPECT_EQ(TokensOf(parser), (Tokens{L"prog", L"-launch"}));
}

TEST_F(ResponseFileTest, DecodesUnicodeFiles) {
  ASSERT_TRUE(testutil::WriteBytes(dir_ / L"utf8.rsp", "-name \xE4\xB8\xAD\xE6\x96\x87\n"));
  ASSERT_TRUE(
      testutil::WriteBytes(dir_ / L"utf16.rsp", std::string("\xFF\xFE-\0x\0 \0\x2D\x4E", 10)));
  EXPECT_EQ(Parse(L"@" + dir_.path() + L"utf8.rsp"), (Tokens{L"-name", L"\x4E2D\x6587"}));
  EXPECT_EQ(Parse(L"@" + dir_.path() + L"utf16.rsp"), (Tokens{L"-x", L"\x4E2D"}));

  // Bytes that aren't UTF-8 are read in the ANSI code page.
  ASSERT_TRUE(testutil::WriteBytes(dir_ / L"ansi.rsp", "-name \xD6\xD0\xCE\xC4\r\n"));
  const std::wstring ansi_name = GetACP() == 936 ? L"\x4E2D\x6587" : L"\x00D6\x00D0\x00CE\x00C4";
  EXPECT_EQ(Parse(L"@" + dir_.path() + L"ansi.rsp -launch"),
            (Tokens{L"-name", ansi_name, L"-launch"}));
}

TEST(CmdLineEdit, AppendRemoveAndSet) {
  CCmdLineParser parser;
  parser.AppendOption(L"-x", L"1");
  EXPECT_STREQ(parser.GetLine(), L"-x 1");

  parser.Parse(L"prog -a 1 -b 2");
  parser.RemoveOption(L"-a");
  EXPECT_EQ(TokensOf(parser), (Tokens{L"prog", L"-b", L"2"}));

  parser.Parse(L"prog -abc 1 -a 2");
  parser.RemoveOption(L"-A");
  EXPECT_EQ(TokensOf(parser), (Tokens{L"prog", L"-abc", L"1"}));

  parser.Parse(L"prog -a 1 -b 2");
  parser.SetOption(L"-a", L"3");
  EXPECT_EQ(TokensOf(parser), (Tokens{L"prog", L"-b", L"2", L"-a", L"3"}));
  parser.SetIntOption(L"-b", -7);
  EXPECT_EQ(parser.GetIntValue(L"-b", 5), 5);  // "-7" reads as an option
  EXPECT_STREQ(parser.GetToken(parser.GetTokenCount() - 1), L"-7");
  parser.SetOption(L"-flag");
  EXPECT_STREQ(parser.GetToken(parser.GetTokenCount() - 1), L"-flag");
}

TEST(CmdLineObject, OneInstance) {
  EXPECT_EQ(&GetCommandLineObject(), &base::GetCommandLineObject());
  GetCommandLineObject().Parse(L"quorvale.exe -launch");
  EXPECT_NE(base::GetCommandLineObject().FindOption(L"-Launch"), nullptr);
}

}  // namespace
