/*
 * Checks how CefCommandLine parses and builds a command line. The switch cases show that "--", "-"
 * and "/" each start a switch, names match without regard to case while values keep theirs, a bare
 * "--" ends the switches, quotes group a value with spaces, a repeated switch keeps its last
 * value, and only the first '=' splits name from value. The append test shows that switches added
 * after initialization land before the plain arguments, get "--" only when they lack it, and that
 * the string form quotes a value with a space and parses back to the same switches.
 */
#include <gtest/gtest.h>

#include "cef_command_line.h"

namespace {

// value is what GetSwitchValue should return, "" when the switch is absent or has no value.
struct SwitchCase {
  const wchar_t* line;
  const char* name;
  bool present;
  const char* value;
};

TEST(CommandLine, SwitchRules) {
  const SwitchCase cases[] = {
      {L"a.exe --type=renderer", "type", true, "renderer"},
      {L"a.exe --type=", "type", true, ""},
      {L"a.exe --TYPE=Renderer", "type", true, "Renderer"},
      {L"a.exe -type=gpu-process", "type", true, "gpu-process"},
      {L"a.exe /type=utility", "type", true, "utility"},
      {L"a.exe --type", "type", true, ""},
      {L"a.exe type=renderer", "type", false, ""},
      {L"a.exe -- --type=renderer", "type", false, ""},
      {L"a.exe \"--name=a b\"", "name", true, "a b"},
      {L"a.exe --a=1 --a=2", "a", true, "2"},
      {L"a.exe --x=y=z", "x", true, "y=z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line);
    // A fresh command line for each case, so no switch carries over from the one before.
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromString(c.line);
    EXPECT_EQ(cl->HasSwitch(c.name), c.present);
    EXPECT_EQ(cl->GetSwitchValue(c.name).ToString(), c.value);
    // The first token is the program in every case, even when nothing else is a switch.
    EXPECT_EQ(cl->GetProgram().ToString(), "a.exe");
  }
}

TEST(CommandLine, AppendKeepsOrderAndAddsPrefixOnlyWhenMissing) {
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString(L"prog.exe arg1");
  cl->AppendSwitch("--disable-gpu");
  cl->AppendSwitchWithValue("--renderer-process-limit", "1");
  cl->AppendSwitch("process-per-site");
  cl->AppendSwitchWithValue("path", "a b.exe");
  std::vector<CefString> argv;
  // argv[0] is the program, so six entries: the four appended switches, then arg1, which was given
  // before them.
  cl->GetArgv(argv);
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(argv[1].ToString(), "--disable-gpu");
  EXPECT_EQ(argv[2].ToString(), "--renderer-process-limit=1");
  EXPECT_EQ(argv[3].ToString(), "--process-per-site");
  EXPECT_EQ(argv[4].ToString(), "--path=a b.exe");
  EXPECT_EQ(argv[5].ToString(), "arg1");
  EXPECT_TRUE(cl->HasSwitch("process-per-site"));
  EXPECT_TRUE(cl->HasSwitch("disable-gpu"));
  EXPECT_EQ(cl->GetCommandLineString().ToString(),
            "prog.exe --disable-gpu --renderer-process-limit=1 --process-per-site "
            "--path=\"a b.exe\" arg1");
  // The string form reads back to the same switches.
  CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
  again->InitFromString(cl->GetCommandLineString());
  EXPECT_EQ(again->GetSwitchValue("path").ToString(), "a b.exe");
  CefCommandLine::ArgumentList args;
  again->GetArguments(args);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].ToString(), "arg1");
}

}  // namespace
