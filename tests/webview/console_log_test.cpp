// console.log in the working folder: bounded however much pages log, across
// starts too, and started again once it is removed. Under the Chinese code
// page the working folder's name is Chinese (the log's path is narrow text
// in that code page); the messages carry Chinese text.
#include <gtest/gtest.h>
#include <windows.h>

#include "browser_env.h"
#include "test/cef_test_hooks.h"

namespace {

using browser::kMaxConsoleLogBytes;
using webtest::PumpUntil;

const char kFullLine[] = "The console log is full; later messages are left out.\r\n";
const char kSource[] = "http://tests/flood.js";

// About 60 KB of Chinese text, numbered.
std::string Message(int i) {
  std::string text = std::to_string(i) + " ";
  for (int k = 0; k < 10000; ++k) text += "\xE6\x97\xA5\xE5\xBF\x97";  // 日志
  return text;
}

std::string Block(int i) {
  return "Message: " + Message(i) + "\r\nSource: " + kSource +
         "\r\nLine: " + std::to_string(i) + "\r\n-----------------------\r\n";
}

// What the file holds after messages from..count-1 came to a file holding
// |before|: whole blocks until the bound is reached, then the line.
std::string Bounded(std::string before, int from, int count) {
  for (int i = from; i < count && static_cast<long long>(before.size()) < kMaxConsoleLogBytes;
       ++i) {
    before += Block(i);
    if (static_cast<long long>(before.size()) >= kMaxConsoleLogBytes) before += kFullLine;
  }
  return before;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ConsoleLog : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // Under the C locale Wine names files in ASCII only.
    folder_ = dir_ / (GetACP() == 936 ? L"\x63A7\x5236\x53F0\\" : L"console\\");
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
    // The handler takes the path when it is made.
    handler_ = new browser::BrowserHandler();
    log_ = folder_ + L"console.log";
  }

  // Messages from..count-1 from the page, then a load: done once the page
  // has loaded, as the messages went first.
  void Flood(int from, int count) {
    CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
    for (int i = from; i < count; ++i) cef_test::ConsoleMessage(browser, Message(i), kSource, i);
    const int loads = delegate_.load_ends;
    browser->GetMainFrame()->LoadURL("data:text/html,<p>after " + std::to_string(count) + "</p>");
    ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > loads; }));
  }

  // A handler as the next start of the program makes it, told of one message.
  void NextStartLogs(int i) {
    CefRefPtr<browser::BrowserHandler> next = new browser::BrowserHandler();
    next->OnConsoleMessage(nullptr, Message(i), kSource, i);
  }

  std::wstring folder_, log_;
};

TEST_F(ConsoleLog, AFloodStopsAtTheBoundWithOneLineAndThePageGoesOn) {
  CreatePage();
  const int flood = static_cast<int>(kMaxConsoleLogBytes / Block(0).size()) + 40;
  Flood(0, flood);
  const std::string full = testutil::ReadBytes(log_);
  const long long size = static_cast<long long>(full.size());
  EXPECT_GE(size, kMaxConsoleLogBytes);
  EXPECT_LE(size,
            kMaxConsoleLogBytes + static_cast<long long>(Block(flood).size() + sizeof kFullLine));
  EXPECT_TRUE(full == Bounded("", 0, flood)) << "whole blocks, then the line; " << size << " bytes";
  EXPECT_EQ(Occurrences(full, kFullLine), 1u);

  // Later messages leave it as it is, and the page still works.
  Flood(flood, flood + 20);
  EXPECT_TRUE(testutil::ReadBytes(log_) == full);
  ASSERT_TRUE(handler_->GetBrowser());
  EXPECT_EQ(delegate_.addresses.back(),
            "data:text/html,<p>after " + std::to_string(flood + 20) + "</p>");
  webtest::SendKey(handler_->GetBrowser(), KEYEVENT_RAWKEYDOWN, 'A');
  EXPECT_TRUE(PumpUntil([&] {
    for (const std::string& line : cef_test::TakeInputLog(handler_->GetBrowser()))
      if (line.compare(0, 4, "key ") == 0) return true;
    return false;
  }));
}

TEST_F(ConsoleLog, AFullFileFromAnEarlierStartGetsNothingMore) {
  // Full by a few bytes, without the line: a file of an earlier version.
  const std::string earlier(static_cast<size_t>(kMaxConsoleLogBytes) + 3, 'x');
  ASSERT_TRUE(testutil::WriteBytes(log_, earlier));
  NextStartLogs(1);
  CreatePage();
  Flood(2, 10);
  EXPECT_TRUE(testutil::ReadBytes(log_) == earlier);

  // Just under the bound: the next message is the last, with the line; the
  // start after that adds nothing.
  const std::string almost(static_cast<size_t>(kMaxConsoleLogBytes) - 10, 'y');
  ASSERT_TRUE(testutil::WriteBytes(log_, almost));
  NextStartLogs(0);
  NextStartLogs(1);
  const std::string expected = almost + Block(0) + kFullLine;
  EXPECT_TRUE(testutil::ReadBytes(log_) == expected);
}

TEST_F(ConsoleLog, AFileRemovedOrSmallIsWrittenAgain) {
  // An earlier start's small file is added to, not emptied.
  ASSERT_TRUE(testutil::WriteBytes(log_, "earlier\r\n"));
  NextStartLogs(0);
  EXPECT_EQ(testutil::ReadBytes(log_), "earlier\r\n" + Block(0));

  CreatePage();
  Flood(0, static_cast<int>(kMaxConsoleLogBytes / Block(0).size()) + 5);
  ASSERT_GE(static_cast<long long>(testutil::ReadBytes(log_).size()), kMaxConsoleLogBytes);

  // Removed while the program runs: the page's next messages start it anew.
  ASSERT_TRUE(DeleteFileW(log_.c_str()));
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  int next = 1000;
  ASSERT_TRUE(PumpUntil(
      [&] {
        cef_test::ConsoleMessage(browser, Message(next), kSource, next);
        ++next;
        return testutil::FileExists(log_);
      },
      15000));
  PumpUntil([] { return false; }, 100);
  const std::string fresh = testutil::ReadBytes(log_);
  EXPECT_EQ(fresh.compare(0, 9, "Message: "), 0);
  EXPECT_EQ(Occurrences(fresh, kFullLine), 0u);
  EXPECT_LT(fresh.size(), 40 * Block(next).size());

  // And so does the next start, when it is gone at its start.
  ASSERT_TRUE(DeleteFileW(log_.c_str()));
  NextStartLogs(7);
  EXPECT_EQ(testutil::ReadBytes(log_), Block(7));
}

}  // namespace
