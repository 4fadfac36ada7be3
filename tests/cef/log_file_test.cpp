// The runtime's log file: where it goes (the settings' file, or debug.log
// beside the program), emptied at each start, at the settings' severity,
// shared with the renderer and other processes without torn lines, one
// bounded line per message and a bounded file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "cef_app.h"
#include "src/log_file.h"
#include "test_util.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A log line: process, thread, time, severity, source and message.
struct Line {
  unsigned long pid = 0;
  std::string severity, source, message;
};
// Reads what the runtime writes before a message; a line of any length is
// read in one pass without recursion.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}
  bool Char(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Exactly n digits, or at least one when n is 0.
  bool Digits(size_t n, std::string* out = nullptr) {
    size_t start = at_;
    while (at_ < text_.size() && (n == 0 || at_ - start < n) && text_[at_] >= '0' &&
           text_[at_] <= '9')
      ++at_;
    if (at_ == start || (n != 0 && at_ - start != n)) return false;
    if (out) *out = text_.substr(start, at_ - start);
    return true;
  }
  // Up to the next stop, which is taken; false when it never comes or the
  // text before it is empty.
  bool Until(char stop, std::string* out) {
    size_t end = text_.find(stop, at_);
    if (end == std::string::npos || end == at_) return false;
    *out = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }
  std::string Rest() const { return text_.substr(at_); }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

bool ParseLine(const std::string& text, Line* line) {
  Cursor c(text);
  std::string pid, severity, source;
  if (!c.Char('[') || !c.Digits(0, &pid) || !c.Char(':') || !c.Digits(0) || !c.Char(':') ||
      !c.Digits(4) || !c.Char('/') || !c.Digits(6) || !c.Char('.') || !c.Digits(3) ||
      !c.Char(':') || !c.Until(':', &severity) || !c.Until(']', &source) || !c.Char(' '))
    return false;
  static const char* const kSeverities[] = {"VERBOSE1", "INFO", "WARNING", "ERROR", "FATAL"};
  if (std::find(std::begin(kSeverities), std::end(kSeverities), severity) == std::end(kSeverities))
    return false;
  // The source is a file's name and its line: "name(123)".
  const size_t open = source.find('(');
  if (open == 0 || open == std::string::npos || source.find(')') != source.size() - 1 ||
      source.size() < open + 3 ||
      source.find_first_not_of("0123456789", open + 1) != source.size() - 1)
    return false;
  line->pid = std::stoul(pid);
  line->severity = severity;
  line->source = source;
  line->message = c.Rest();
  return true;
}

// The lines of the file, each checked to be a whole log line.
std::vector<Line> ReadLog(const std::wstring& path) {
  std::vector<Line> out;
  for (const std::string& text : Lines(testutil::ReadBytes(path))) {
    Line line;
    EXPECT_TRUE(ParseLine(text, &line)) << "not a whole log line: " << text;
    out.push_back(line);
  }
  return out;
}

const Line* Find(const std::vector<Line>& lines, const std::string& message) {
  for (const Line& l : lines)
    if (l.message == message) return &l;
  return nullptr;
}

bool Start(const std::wstring& log_file, cef_log_severity_t severity) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.log_file = log_file;
  settings.log_severity = severity;
  return CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr, nullptr);
}

std::wstring LogChild() { return base::GetModuleDirectory() + L"log_child.exe"; }

// Runs a program to its end; its exit code, or -1 when it couldn't start or
// didn't end in time.
int RunToEnd(std::wstring command_line, DWORD* pid = nullptr) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return -1;
  }
  const base::ScopedProcessInformation started(pi);
  if (pid) *pid = pi.dwProcessId;
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}

// A program whose settings name no log file writes debug.log in its own
// folder, emptied at its start; its renderer adds its lines to the same
// file; nothing is written there after the runtime ended.
// The tests' own line reader: whole lines of any length, nothing else.
TEST(RuntimeLog, TheTestsReadWholeLinesOfAnyLength) {
  const std::string head = "[12:34:1214/010203.456:INFO:log_file.cpp(42)] ";
  const struct {
    std::string text;
    bool whole;
  } kLines[] = {
      {head + "hello", true},
      {head, true},
      {head + std::string(3u << 20, 'x'), true},
      {"[12:34:1214/010203.456:NOTICE:log_file.cpp(42)] hello", false},
      {"[12:34:1214/010203.456:INFO:log_file.cpp()] hello", false},
      {"[12:34:1214/010203.456:INFO:log_file.cpp(4x2)] hello", false},
      {"[12:34:1214/010203.456:INFO:(42)] hello", false},
      {"[12:34:121/010203.456:INFO:log_file.cpp(42)] hello", false},
      {"[12:34:1214/010203.456:INFO:log_file.cpp(42)]hello", false},
      {"[12:34:1214/010203.456:INFO:log_file.cpp(42", false},
      {std::string(3u << 20, '['), false},
      {"", false},
  };
  for (const auto& l : kLines) {
    Line line;
    EXPECT_EQ(ParseLine(l.text, &line), l.whole) << l.text.substr(0, 80);
  }
  Line line;
  ASSERT_TRUE(ParseLine(head + "a message: with [brackets] (and 1)", &line));
  EXPECT_EQ(line.pid, 12u);
  EXPECT_EQ(line.severity, "INFO");
  EXPECT_EQ(line.source, "log_file.cpp(42)");
  EXPECT_EQ(line.message, "a message: with [brackets] (and 1)");
}

TEST(RuntimeLog, GoesToDebugLogBesideTheProgramEmptiedAtItsStartWithTheRenderersLines) {
  testutil::TempDir dir;
  // A folder with a space: the renderer is given the path on its command line.
  const std::wstring folder = dir / L"the program\\";
  ASSERT_TRUE(base::CreateDirectoryTree(folder));
  ASSERT_TRUE(CopyFileW(LogChild().c_str(), (folder + L"log_child.exe").c_str(), FALSE));
  ASSERT_TRUE(testutil::WriteBytes(folder + L"debug.log", "a line of the last run\n"));

  DWORD browser = 0;
  ASSERT_EQ(RunToEnd(L"\"" + folder + L"log_child.exe\" browser", &browser), 0);
  const std::vector<Line> lines = ReadLog(folder + L"debug.log");
  EXPECT_EQ(Find(lines, "a line of the last run"), nullptr);
  EXPECT_EQ(testutil::ReadBytes(folder + L"debug.log").find("a line of the last run"),
            std::string::npos)
      << "the file is emptied at the start";
  const Line* info = Find(lines, "the browser's line");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->pid, browser);
  EXPECT_EQ(info->severity, "INFO");
  EXPECT_EQ(info->source.substr(0, 14), "log_child.cpp(");
  ASSERT_NE(Find(lines, "the browser's error"), nullptr);
  EXPECT_EQ(Find(lines, "the browser's error")->severity, "ERROR");
  EXPECT_NE(Find(lines, "the browser's warning"), nullptr);
  EXPECT_EQ(Find(lines, "the browser's verbose line"), nullptr) << "the default is info and up";
  bool engine_line = false;
  for (const Line& l : lines) engine_line |= l.message.find("page engine: ") == 0;
  EXPECT_TRUE(engine_line) << "the runtime's own lines are there";
  const Line* renderer = Find(lines, "the renderer's line");
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(renderer->pid, browser);
  EXPECT_NE(Find(lines, "the browser's line after the renderer's"), nullptr)
      << "the renderer adds to the browser's lines";
  EXPECT_EQ(Find(lines, "a line after the runtime ended"), nullptr);
}

// The settings' file, at the settings' severity; disabled, nothing is
// written and no file made.
TEST(RuntimeLog, TheSettingsNameTheFileAndTheLeastSeverity) {
  struct Case {
    cef_log_severity_t severity;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {LOGSEVERITY_DEFAULT, {"info", "warning", "error"}},
      {LOGSEVERITY_VERBOSE, {"verbose", "info", "warning", "error"}},
      {LOGSEVERITY_INFO, {"info", "warning", "error"}},
      {LOGSEVERITY_WARNING, {"warning", "error"}},
      {LOGSEVERITY_ERROR, {"error"}},
      {LOGSEVERITY_DISABLE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    testutil::TempDir dir;
    const std::wstring path = dir / L"runtime.log";
    ASSERT_TRUE(Start(path, c.severity));
    LOG(VERBOSE) << "verbose";
    LOG(INFO) << "info";
    LOG(WARNING) << "warning";
    LOG(ERROR) << "error";
    CefShutdown();
    LOG(ERROR) << "after the end";
    if (c.severity == LOGSEVERITY_DISABLE) {
      EXPECT_FALSE(testutil::FileExists(path));
      continue;
    }
    std::vector<std::string> written;
    for (const Line& l : ReadLog(path)) {
      if (l.source.find("log_file_test.cpp(") == 0) written.push_back(l.message);
    }
    EXPECT_EQ(written, c.written);
  }
}

// A message is one line however it ends, and a long one is cut, not inside
// a character: a page's text can reach the log.
TEST(RuntimeLog, AMessageIsOneLineOfABoundedLength) {
  testutil::TempDir dir;
  const std::wstring path = dir / L"runtime.log";
  ASSERT_TRUE(Start(path, LOGSEVERITY_DEFAULT));
  LOG(ERROR) << "a page said: " << std::string(300000, 'x') << "\n[0:0:0101/000000.000:ERROR:x(1)] "
             << "forged";
  std::string wide;
  for (int i = 0; i < 2000; ++i) wide += "\xE4\xB8\xAD";  // a Chinese character in UTF-8
  LOG(ERROR) << "a" << wide;
  LOG(ERROR) << "line\r\nbreaks\tand\x01 controls";
  CefShutdown();
  const std::vector<std::string> lines = Lines(testutil::ReadBytes(path));
  std::vector<Line> ours;
  for (const std::string& text : lines) {
    Line line;
    ASSERT_TRUE(ParseLine(text, &line)) << text.substr(0, 200);
    if (line.source.find("log_file_test.cpp(") == 0) ours.push_back(line);
  }
  ASSERT_EQ(ours.size(), 3u) << "each message is one line";
  EXPECT_EQ(ours[0].message.substr(0, 13), "a page said: ");
  EXPECT_LE(ours[0].message.size(), cef_internal::kMaxLogMessage + 40);
  EXPECT_NE(ours[0].message.find("more bytes left out]"), std::string::npos);
  EXPECT_EQ(ours[0].message.find("forged"), std::string::npos);
  const std::string& cut = ours[1].message;
  EXPECT_LE(cut.size(), cef_internal::kMaxLogMessage + 40);
  const std::string kept = cut.substr(0, cut.find(" ["));
  EXPECT_EQ((kept.size() - 1) % 3, 0u) << "cut inside a character";
  EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, kept.data(),
                                static_cast<int>(kept.size()), nullptr, 0),
            0);
  EXPECT_EQ(ours[2].message, "line  breaks\tand  controls");
}

// Processes adding to one file at once (a browser and its renderer) never
// lose or split one another's lines.
TEST(RuntimeLog, ProcessesSharingTheFileKeepEveryLineWhole) {
  testutil::TempDir dir;
  const std::wstring path = dir / L"shared.log";
  ASSERT_TRUE(Start(path, LOGSEVERITY_DEFAULT));
  const int kLines = 400;
  const int kChildren = 4;
  std::vector<std::thread> writers;
  std::vector<int> codes(kChildren, -1);
  for (int i = 0; i < kChildren; ++i) {
    writers.emplace_back([&, i]() {
      codes[i] =
          RunToEnd(L"\"" + LogChild() + L"\" append " + std::to_wstring(kLines) + L" child" +
                   std::to_wstring(i) + L" \"--log-file=" + path + L"\" --log-severity=info");
    });
  }
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([t]() {
      for (int i = 0; i < kLines; ++i) LOG(INFO) << "thread" << t << " " << i;
    });
  }
  for (std::thread& w : writers) w.join();
  CefShutdown();
  for (int code : codes) EXPECT_EQ(code, 0);
  std::map<std::string, int> seen;
  for (const Line& l : ReadLog(path)) ++seen[l.message];
  std::vector<std::string> writers_names;
  for (int i = 0; i < kChildren; ++i) writers_names.push_back("child" + std::to_string(i));
  for (int t = 0; t < 2; ++t) writers_names.push_back("thread" + std::to_string(t));
  for (const std::string& name : writers_names) {
    int whole = 0;
    for (int i = 0; i < kLines; ++i) whole += seen[name + " " + std::to_string(i)] == 1;
    EXPECT_EQ(whole, kLines) << name;
  }
}

// The file stops growing at its bound, with a line that says so.
TEST(RuntimeLog, TheFileStopsAtItsBound) {
  testutil::TempDir dir;
  const std::wstring path = dir / L"runtime.log";
  ASSERT_TRUE(Start(path, LOGSEVERITY_DEFAULT));
  const std::string message(cef_internal::kMaxLogMessage, 'x');
  const size_t enough = cef_internal::kMaxLogFileBytes / message.size() + 10;
  for (size_t i = 0; i < enough; ++i) LOG(INFO) << message;
  LOG(ERROR) << "after the bound";
  CefShutdown();
  const std::string text = testutil::ReadBytes(path);
  EXPECT_LE(text.size(), cef_internal::kMaxLogFileBytes + 2 * (message.size() + 100));
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  Line last;
  ASSERT_TRUE(ParseLine(lines.back(), &last));
  EXPECT_EQ(last.message, "the log file is full; later lines are left out");
}

}  // namespace
