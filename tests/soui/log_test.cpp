// The log manager: loggers, levels, line format, cut messages.
#include "kit_fixture.h"

using namespace SOUI;

namespace {

// ReadLog flushes the manager before reading, so the returned text includes every line written
// before the call; GetLoggerFile gives the file that logger id is currently writing.
std::string ReadLog(ILog4zManager* log, int id) {
  log->Flush();
  return testutil::ReadBytes(testutil::Wide(log->GetLoggerFile(id).c_str()));
}

}  // namespace

TEST(KitLog, LinesCarryLevelTagMessageFileLineAndFunction) {
  testutil::TempDir dir;
  CAutoRefPtr<ILog4zManager> log;
  ASSERT_TRUE(CreateLog4zManager(&log));
  // Creating a logger under a name that already exists returns the same id, 1. Logger 0 already
  // exists under the name "main".
  EXPECT_EQ(log->CreateLogger("quorvale"), 1);
  EXPECT_EQ(log->CreateLogger("quorvale"), 1);
  EXPECT_EQ(log->FindLogger("main"), 0);
  // The path is set before Start so that logger 0 writes its file into the temporary folder.
  log->SetLoggerPath(0, testutil::Utf8(dir.path()).c_str());
  ASSERT_TRUE(log->Start());
  // While the manager is set, LogWrite and SLOGFMTI go to it. It is cleared again before Stop.
  SetLogManager(log);
  // The file field is the source's own name, whatever folder the compiler
  // was given.
  LogWrite(0, LOG_LEVEL_INFO, "load end", "C:\\build\\app\\main_window.cpp", 42,
           "void quorvale::SMainWnd::OnWebLoadEnd(SOUI::EventArgs*)", "web load end%d", 200);
  // SLOGFMTI takes the file, line and function from the call site, so the expected text names
  // log_test.cpp and this test's body.
  SLOGFMTI("ping", "ping finished");
  std::string text = ReadLog(log, 0);
  // The folder is dropped from the file name, and the function loses its return type and parameter
  // list. "%d" with 200 gives "web load end200", and the line ends in CRLF.
  EXPECT_NE(text.find(" INFO [load end] web load end200 (main_window.cpp:42 "
                      "quorvale::SMainWnd::OnWebLoadEnd)\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("INFO [ping] ping finished (log_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("KitLog_LinesCarryLevelTagMessageFileLineAndFunction_Test::TestBody)"),
            std::string::npos)
      << text;
  // The filename carries the logger's name.
  EXPECT_NE(log->GetLoggerFile(0).find("main_"), std::string::npos);
  // Cleared before Stop, so later LogWrite calls take the no-manager path instead of reaching a
  // stopped manager.
  SetLogManager(nullptr);
  log->Stop();
}

TEST(KitLog, LevelFilterAndCutMessages) {
  testutil::TempDir dir;
  CAutoRefPtr<ILog4zManager> log;
  ASSERT_TRUE(CreateLog4zManager(&log));
  log->SetLoggerPath(0, testutil::Utf8(dir.path()).c_str());
  ASSERT_TRUE(log->Start());
  SetLogManager(log);
  // At level WARN, PrePushLog refuses INFO while ERROR and WARN pass.
  log->SetLoggerLevel(0, LOG_LEVEL_WARN);
  EXPECT_FALSE(log->PrePushLog(0, LOG_LEVEL_INFO));
  EXPECT_FALSE(log->PrePushLog(7, LOG_LEVEL_FATAL));  // no such logger
  LogWrite(0, LOG_LEVEL_INFO, "t", "f.cpp", 1, "f", "dropped to the debugger");
  LogWrite(0, LOG_LEVEL_ERROR, "t", "f.cpp", 1, "f", "kept");
  std::string big(5000, 'x');
  LogWrite(0, LOG_LEVEL_WARN, "t", "f.cpp", 1, "f", "%s", big.c_str());
  std::string text = ReadLog(log, 0);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("ERROR [t] kept"), std::string::npos);
  // A 5000-character message is cut to exactly 2047 characters before the " (file:line" suffix, so
  // 2048 x's never appear in a row.
  EXPECT_NE(text.find(std::string(2047, 'x') + " (f.cpp"), std::string::npos);
  EXPECT_EQ(text.find(std::string(2048, 'x')), std::string::npos);
  SetLogManager(nullptr);
  // Without a manager lines go to the debugger output and nothing breaks.
  LogWrite(0, LOG_LEVEL_INFO, "t", "f.cpp", 1, "f", "to the debugger");
  log->Stop();
}

TEST(KitLog, ShortFunctionNames) {
  // ShortFunctionName drops the return type (including "static int*"), the parameters and template
  // text in the return type. A name without parentheses comes back unchanged.
  EXPECT_EQ(std::string(ShortFunctionName("void a::B::f(int)")), "a::B::f");
  EXPECT_EQ(std::string(ShortFunctionName("static int* x::y()")), "x::y");
  EXPECT_EQ(std::string(ShortFunctionName("quorvale::SConfigWnd::PingProc")),
            "quorvale::SConfigWnd::PingProc");
  EXPECT_EQ(
      std::string(ShortFunctionName("std::vector<int, std::allocator<int> > f::g(const char*)")),
      "f::g");
}
