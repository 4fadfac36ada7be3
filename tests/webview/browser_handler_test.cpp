#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "browser_env.h"
#include "test/cef_test_hooks.h"
#include "thread_windows.h"

namespace {

using webtest::BrowserTest;
using webtest::PumpUntil;
using webtest::SendKey;

// Lets queued runtime work and posted messages arrive, for checks that
// something did NOT happen.
void Settle() {
  PumpUntil([] { return false; }, 300);
}

std::vector<std::string> KeyLines(CefRefPtr<CefBrowser> browser) {
  std::vector<std::string> keys;
  for (const std::string& line : cef_test::TakeInputLog(browser))
    if (line.compare(0, 4, "key ") == 0) keys.push_back(line);
  return keys;
}

// The tools window of this thread (other test programs may show their own).
HWND ToolsWindow() {
  std::vector<HWND> found = testutil::ThreadWindows(L"CefDevToolsWindow");
  return found.empty() ? nullptr : found[0];
}

void Press(CefRefPtr<CefBrowser> browser, int key_code, int character) {
  SendKey(browser, KEYEVENT_RAWKEYDOWN, key_code);
  SendKey(browser, KEYEVENT_CHAR, character);
  SendKey(browser, KEYEVENT_KEYUP, key_code);
}

TEST_F(BrowserTest, DevToolsBrowserIsTrackedBesideTheControlsBrowser) {
  CreatePage();
  const int page_id = handler_->GetBrowser()->GetIdentifier();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(delegate_.created, std::vector<int>{page_id});

  handler_->ShowDevTools();
  ASSERT_TRUE(PumpUntil([&] { return Count() == 2; }));
  // The control keeps its own browser and never hears of the tools.
  EXPECT_EQ(handler_->GetBrowser()->GetIdentifier(), page_id);
  EXPECT_EQ(delegate_.created, std::vector<int>{page_id});
  EXPECT_TRUE(handler_->GetBrowser()->GetHost()->HasDevTools());
  // The tools show in a plain window of their own, owned by the program's.
  HWND tools = ToolsWindow();
  ASSERT_TRUE(tools);
  EXPECT_EQ(testutil::WindowText(tools), L"DevTools");
  EXPECT_TRUE(IsWindowVisible(tools));
  EXPECT_EQ(GetWindow(tools, GW_OWNER), windows_->parent());

  // Closing the tools' browser (not the current one) lowers the count only.
  handler_->CloseDevTools(handler_->GetBrowser());
  ASSERT_TRUE(PumpUntil([&] { return Count() == 1; }));
  EXPECT_FALSE(IsWindow(tools));
  ASSERT_TRUE(handler_->GetBrowser());
  EXPECT_EQ(handler_->GetBrowser()->GetIdentifier(), page_id);

  // Input still reaches the page's browser.
  Press(handler_->GetBrowser(), 'A', 'a');
  ASSERT_TRUE(PumpUntil([&] { return KeyLines(handler_->GetBrowser()).size() == 3; }));

  // Closing the control's browser takes the tools along.
  handler_->ShowDevTools();
  ASSERT_TRUE(PumpUntil([&] { return Count() == 2; }));
  handler_->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return Count() == 0; }));
  EXPECT_FALSE(handler_->GetBrowser());
  EXPECT_FALSE(ToolsWindow());
}

bool MenuShown(CefRefPtr<CefBrowser> browser) {
  CefMouseEvent event;
  event.x = 10;
  event.y = 10;
  browser->GetHost()->SendMouseClickEvent(event, MBT_RIGHT, false, 1);
  browser->GetHost()->SendMouseClickEvent(event, MBT_RIGHT, true, 1);
  bool shown = false, released = false;
  PumpUntil(
      [&] {
        for (const std::string& line : cef_test::TakeInputLog(browser)) {
          if (line.compare(0, 13, "context-menu ") == 0) shown = true;
          if (line.find(" up ") != std::string::npos) released = true;
        }
        return shown;
      },
      500);
  EXPECT_TRUE(released);
  return shown;
}

TEST_F(BrowserTest, RightClickShowsNoContextMenu) {
  CreatePage();
  EXPECT_FALSE(MenuShown(handler_->GetBrowser()));

  // The same click on a browser whose client keeps the menu shows it.
  CefRefPtr<webtest::PlainClient> plain = new webtest::PlainClient();
  CefWindowInfo info;
  info.SetAsWindowless(windows_->host(), false);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, plain.get(), "data:text/html,x",
                                            CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return plain->browser != nullptr; }));
  EXPECT_TRUE(MenuShown(plain->browser));
  plain->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return plain->closed; }));
  plain->browser = nullptr;
}

TEST_F(BrowserTest, ShiftShortcutsOpenToolsAndSourceAndLetTheKeyThrough) {
  CreatePage();
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  cef_test::TakeInputLog(browser);

  struct Shortcut {
    const char* name;
    bool shift;
    int key_code, character;
    bool opens_tools, shows_source;
  } cases[] = {
      {"{ without shift does nothing", false, VK_OEM_4, '{', false, false},
      {"z without shift does nothing", false, 'Z', 'z', false, false},
      {"Z with shift does nothing", true, 'Z', 'Z', false, false},
      {"z with shift shows the source", true, 'Z', 'z', false, true},
      {"{ with shift opens the tools", true, VK_OEM_4, '{', true, false},
  };
  for (const Shortcut& c : cases) {
    SCOPED_TRACE(c.name);
    webtest::SetShift(c.shift);
    Press(browser, c.key_code, c.character);
    std::vector<std::string> log;
    ASSERT_TRUE(PumpUntil([&] {
      for (const std::string& line : cef_test::TakeInputLog(browser)) log.push_back(line);
      return std::count_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.compare(0, 4, "key ") == 0; }) == 3;
    }));
    if (c.opens_tools) ASSERT_TRUE(PumpUntil([&] { return Count() == 2; }));
    Settle();
    for (const std::string& line : cef_test::TakeInputLog(browser)) log.push_back(line);
    webtest::SetShift(false);
    const bool source_shown = std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.compare(0, 12, "view-source ") == 0;
    });
    EXPECT_EQ(source_shown, c.shows_source);
    EXPECT_EQ(Count(), c.opens_tools ? 2 : 1);
    EXPECT_EQ(handler_->GetBrowser()->GetIdentifier(), browser->GetIdentifier());
  }
}

TEST_F(BrowserTest, KeysAreHeldBackUntilTheFirstLoadEnd) {
  delegate_.start_url = "";  // nothing loads
  RECT rect = {0, 0, 200, 100};
  ASSERT_TRUE(handler_->CreateBrowser(windows_->host(), rect));
  handler_->SetOsrDelegate(&delegate_);
  ASSERT_TRUE(PumpUntil([&] { return handler_->GetBrowser() != nullptr; }));
  ASSERT_EQ(delegate_.load_ends, 0);
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();

  Press(browser, VK_ESCAPE, 27);
  Press(browser, 'A', 'a');
  Settle();
  EXPECT_EQ(windows_->escapes(), 0);
  EXPECT_TRUE(KeyLines(browser).empty());
}

// The Escape character, whichever key made it, goes to the host's parent
// instead of the page; the key's down and up events reach the page.
TEST_F(BrowserTest, EscapeCharacterGoesToTheHostsParentOncePerPress) {
  CreatePage();
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  const struct {
    const char* what;
    int key_code;
  } presses[] = {{"Escape", VK_ESCAPE}, {"Ctrl+[", VK_OEM_4}};
  int escapes = 0;
  for (const auto& p : presses) {
    SCOPED_TRACE(p.what);
    Press(browser, p.key_code, 27);
    ++escapes;
    ASSERT_TRUE(PumpUntil([&] { return windows_->escapes() == escapes; }));
    std::vector<std::string> keys;
    ASSERT_TRUE(PumpUntil([&] {
      for (const std::string& k : KeyLines(browser)) keys.push_back(k);
      return keys.size() >= 2;
    }));
    Settle();
    for (const std::string& k : KeyLines(browser)) keys.push_back(k);
    EXPECT_EQ(windows_->escapes(), escapes) << "once per press";
    const std::string code = std::to_string(p.key_code);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "key " + std::to_string(KEYEVENT_RAWKEYDOWN) + " " + code + " 0 0",
                        "key " + std::to_string(KEYEVENT_KEYUP) + " " + code + " 0 0"}))
        << "the page gets the key but not the Escape character";
  }

  // Other keys reach the page whole: key down, character, key up.
  Press(browser, 'A', 'a');
  std::vector<std::string> keys;
  ASSERT_TRUE(PumpUntil([&] {
    for (const std::string& k : KeyLines(browser)) keys.push_back(k);
    return keys.size() >= 3;
  }));
  EXPECT_EQ(keys.size(), 3u);
  Settle();
  EXPECT_EQ(windows_->escapes(), escapes);
}

TEST_F(BrowserTest, PopupsOpenOnlyWebAddressesAndNeverABrowser) {
  CreatePage();
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"http://a.example/page", true},
      {"HTTPS://b.example/", true},
      {"file:///C:/windows/system32/calc.exe", false},
      {"C:\\windows\\notepad.exe", false},
      {"\\\\server\\share\\tool.exe", false},
      {"javascript:alert(1)", false},
      {"steam://rungameid/578080", false},
      {"httpx://c.example/", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    cef_test::OpenPopup(browser, c.url, WOD_NEW_FOREGROUND_TAB, true);
    if (c.opened) expected.push_back(c.url);
  }
  cef_test::OpenPopup(browser, "https://last.example/", WOD_NEW_POPUP, false);
  expected.push_back("https://last.example/");
  ASSERT_TRUE(PumpUntil([&] { return delegate_.popups.size() == expected.size(); }));
  EXPECT_EQ(delegate_.popups, expected);
  Settle();
  EXPECT_EQ(Count(), 1);

  // Without a delegate the request is dropped, and still no browser.
  handler_->SetOsrDelegate(nullptr);
  cef_test::OpenPopup(browser, "https://dropped.example/", WOD_NEW_FOREGROUND_TAB, true);
  Settle();
  EXPECT_EQ(delegate_.popups.size(), expected.size());
  EXPECT_EQ(Count(), 1);
}

TEST_F(BrowserTest, ConsoleMessagesAppendCrLfBlocks) {
  CreatePage();
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  cef_test::ConsoleMessage(browser, "first \xE4\xB8\x96\xE7\x95\x8C", "http://tests/a.js", 7);
  cef_test::ConsoleMessage(browser, "second", "", 0);
  const std::string expected =
      "Message: first \xE4\xB8\x96\xE7\x95\x8C\r\nSource: http://tests/a.js\r\nLine: 7\r\n"
      "-----------------------\r\n"
      "Message: second\r\nSource: \r\nLine: 0\r\n-----------------------\r\n";
  const std::wstring path = dir_ / L"console.log";
  ASSERT_TRUE(PumpUntil([&] { return testutil::ReadBytes(path).size() >= expected.size(); }));
  EXPECT_EQ(testutil::ReadBytes(path), expected);
}

class RecordingDownload : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString& download_path, bool show_dialog) override {
    path = download_path.ToString();
    dialog = show_dialog;
    ++calls;
  }
  std::string path;
  bool dialog = false;
  int calls = 0;
  IMPLEMENT_REFCOUNTING(RecordingDownload);
};

TEST_F(BrowserTest, DownloadsAreOfferedUnderTheirLastNameInTheDocumentsFolder) {
  const struct {
    const char* suggested;
    const char* saved_as;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"\xE6\x8A\xA5\xE5\x91\x8A.txt", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
      {"folder/inner\\setup.exe", "setup.exe"},
      {"..\\..\\x.exe", "x.exe"},
      {"../../x.exe", "x.exe"},
      {"C:\\x", "x"},
      {"C:x.bat", "x.bat"},
      {"..", "download"},
      {"a\\..", "download"},
      {"", "download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    CefRefPtr<RecordingDownload> callback = new RecordingDownload();
    handler_->OnBeforeDownload(nullptr, nullptr, CefString(std::string(c.suggested)), callback);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_TRUE(callback->dialog);
    EXPECT_EQ(callback->path, context_->GetDownloadPath(c.saved_as));
  }
}

TEST_F(BrowserTest, DownloadOpensTheSaveDialogInTheDocumentsFolder) {
  CreatePage();
  static std::vector<std::wstring> offered;
  offered.clear();
  static std::wstring chosen;
  chosen = dir_ / L"saved.bin";
  cef_test::ReplaceSaveDialog([](std::wstring* path) {
    offered.push_back(*path);
    *path = chosen;
    return true;
  });
  cef_test::StartDownload(handler_->GetBrowser(), "http://files.example/x", "..\\..\\evil.exe",
                          "payload");
  ASSERT_TRUE(PumpUntil([&] { return testutil::ReadBytes(chosen) == "payload"; }));
  cef_test::ReplaceSaveDialog(nullptr);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(testutil::Utf8(offered[0]), context_->GetDownloadPath("evil.exe"));
  // Not a popup: the finished download leaves the browser open.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(Count(), 1);
}

// Lets its page open windowless popups, and notes them coming and going.
class PopupHandler : public browser::BrowserHandler {
 public:
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&,
                     CefLifeSpanHandler::WindowOpenDisposition, bool, const CefPopupFeatures&,
                     CefWindowInfo& windowInfo, CefRefPtr<CefClient>&, CefBrowserSettings&,
                     bool*) override {
    windowInfo.SetAsWindowless(nullptr, false);
    return false;
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    if (browser->IsPopup()) popup = browser;
    BrowserHandler::OnAfterCreated(browser);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    if (browser->IsPopup()) popup_closed = true;
    BrowserHandler::OnBeforeClose(browser);
  }
  CefRefPtr<CefBrowser> popup;
  bool popup_closed = false;
};

TEST_F(BrowserTest, AFinishedOrCancelledDownloadClosesThePopupItCameFrom) {
  static std::wstring chosen;
  chosen = dir_ / L"popup.bin";
  for (bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "finished" : "cancelled");
    CefRefPtr<PopupHandler> handler = new PopupHandler();
    RECT rect = {0, 0, 200, 100};
    ASSERT_TRUE(handler->CreateBrowser(windows_->host(), rect));
    ASSERT_TRUE(PumpUntil([&] { return handler->GetBrowser() != nullptr; }));
    CefRefPtr<CefBrowser> opener = handler->GetBrowser();
    cef_test::OpenPopup(opener, "about:blank", WOD_NEW_POPUP, true);
    ASSERT_TRUE(PumpUntil([&] { return handler->popup != nullptr; }));
    EXPECT_EQ(Count(), 2);

    if (saved) {
      cef_test::ReplaceSaveDialog([](std::wstring* path) {
        *path = chosen;
        return true;
      });
    } else {
      cef_test::ReplaceSaveDialog([](std::wstring*) { return false; });
    }
    cef_test::StartDownload(handler->popup, "http://files.example/x", "x.bin", "payload");
    EXPECT_TRUE(PumpUntil([&] { return handler->popup_closed; }));
    cef_test::ReplaceSaveDialog(nullptr);
    EXPECT_EQ(Count(), 1) << "the opener stays";
    if (saved) EXPECT_EQ(testutil::ReadBytes(chosen), "payload");

    opener->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return Count() == 0; }));
  }
}

// Notes when it is destroyed, to show who keeps it alive.
class WatchedHandler : public browser::BrowserHandler {
 public:
  explicit WatchedHandler(bool* destroyed) : destroyed_(destroyed) {}
  ~WatchedHandler() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST_F(BrowserTest, CloseFromAnotherThreadKeepsTheHandlerUntilTheTaskRan) {
  bool destroyed = false;
  CefRefPtr<browser::BrowserHandler> watched = new WatchedHandler(&destroyed);
  browser::BrowserHandler* raw = watched.get();
  std::thread([raw] { raw->CloseBrowser(true); }).join();
  watched = nullptr;
  EXPECT_FALSE(destroyed) << "the posted close task holds a reference";
  ASSERT_TRUE(PumpUntil([&] { return destroyed; }));

  // And with a browser, the close posted from elsewhere really closes it.
  CreatePage();
  browser::BrowserHandler* handler = handler_.get();
  std::thread([handler] { handler->CloseBrowser(true); }).join();
  ASSERT_TRUE(PumpUntil([&] { return Count() == 0; }));
  EXPECT_FALSE(handler_->GetBrowser());
}

// Counts the browsers the runtime hands over and takes back.
class ArrivalHandler : public browser::BrowserHandler {
 public:
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    ++arrived;
    BrowserHandler::OnAfterCreated(browser);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    ++closed;
    BrowserHandler::OnBeforeClose(browser);
  }
  int arrived = 0;
  int closed = 0;
};

TEST_F(BrowserTest, ABrowserThatArrivesAfterItsControlIsGoneIsClosed) {
  CefRefPtr<ArrivalHandler> handler = new ArrivalHandler();
  RECT rect = {0, 0, 200, 100};
  // The control's window created and destroyed with no runtime work between.
  ASSERT_TRUE(handler->CreateBrowser(windows_->host(), rect));
  handler->SetOsrDelegate(&delegate_);
  handler->SetMessageHandler(&delegate_);
  handler->CloseBrowser(true);
  handler->SetOsrDelegate(nullptr);
  handler->RemoveMessageHandler(&delegate_);
  ASSERT_TRUE(PumpUntil([&] { return handler->closed == 1; }))
      << "arrived " << handler->arrived << ", browsers open " << Count();
  EXPECT_EQ(handler->arrived, 1);
  EXPECT_EQ(Count(), 0) << "nothing left for shutdown to wait for";
  EXPECT_FALSE(handler->GetBrowser());
  EXPECT_TRUE(delegate_.created.empty());

  // A browser asked for after that close stays.
  ASSERT_TRUE(handler->CreateBrowser(windows_->host(), rect));
  handler->SetOsrDelegate(&delegate_);
  ASSERT_TRUE(PumpUntil([&] { return handler->GetBrowser() != nullptr; }));
  Settle();
  EXPECT_EQ(handler->closed, 1);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(delegate_.created.size(), 1u);
  handler->CloseBrowser(true);
  handler->SetOsrDelegate(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Count() == 0; }));
}

TEST_F(BrowserTest, WithoutDelegatesCallbacksGiveTheirNeutralAnswers) {
  CreatePage();
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  handler_->SetOsrDelegate(nullptr);
  handler_->RemoveMessageHandler(nullptr);
  CefRect rect;
  EXPECT_FALSE(handler_->GetViewRect(browser, rect));
  EXPECT_TRUE(
      handler_->OnProcessMessageReceived(browser, PID_RENDERER, CefProcessMessage::Create("x")));
  handler_->SetMessageHandler(&delegate_);
  EXPECT_FALSE(
      handler_->OnProcessMessageReceived(browser, PID_RENDERER, CefProcessMessage::Create("x")));
  EXPECT_EQ(delegate_.messages, 1);
}

}  // namespace
