// The clipboard of the real page engine's pages is the Windows clipboard,
// both ways: copies and cuts put their text (and HTML) on it, pastes take
// its text; in Latin and Chinese, under either code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "cef_client.h"
#include "cef_pump.h"
#include "clipboard_probe.h"
#include "engine_runtime.h"
#include "engine_tests.h"
#include "loopback_server.h"
#include "page_access.h"
#include "recording_client.h"
#include "src/chromium_clipboard.h"
#include "src/chromium_engine.h"
#include "src/engine.h"
#include "src/windows_clipboard.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"

namespace {

using testutil::PumpUntil;
using testutil::Utf8;
using Client = testutil::RecordingClient;

// A key as the webview control sends it: press, the character a press
// types (0 for none), release; scan codes with 0x100 for extended keys.
void Press(CefRefPtr<CefBrowser> b, int vk, int scan, uint32_t flags, wchar_t typed = 0) {
  CefKeyEvent k;
  k.windows_key_code = vk;
  k.modifiers = flags;
  k.native_key_code = 1 | ((scan & 0xFF) << 16) | ((scan & 0x100) ? 1 << 24 : 0);
  k.type = KEYEVENT_RAWKEYDOWN;
  b->GetHost()->SendKeyEvent(k);
  if (typed) {
    k.type = KEYEVENT_CHAR;
    k.windows_key_code = typed;
    b->GetHost()->SendKeyEvent(k);
    k.windows_key_code = vk;
  }
  k.type = KEYEVENT_KEYUP;
  k.native_key_code |= 3 << 30;
  b->GetHost()->SendKeyEvent(k);
}

const uint32_t kCtrl = EVENTFLAG_CONTROL_DOWN;
const uint32_t kShift = EVENTFLAG_SHIFT_DOWN;

// One way to give the page an edit command: the frame's, or its keys. The
// frame's comes first, before any key has made the page think the user is
// at work.
struct Way {
  const char* what;
  std::function<void(CefRefPtr<CefBrowser>)> act;
};

const Way kCopies[] = {
    {"the frame's Copy", [](CefRefPtr<CefBrowser> b) { b->GetMainFrame()->Copy(); }},
    {"Ctrl+C", [](CefRefPtr<CefBrowser> b) { Press(b, 'C', 0x2E, kCtrl, 0x03); }},
    {"Ctrl+Insert", [](CefRefPtr<CefBrowser> b) { Press(b, VK_INSERT, 0x152, kCtrl); }},
};
const Way kCuts[] = {
    {"the frame's Cut", [](CefRefPtr<CefBrowser> b) { b->GetMainFrame()->Cut(); }},
    {"Ctrl+X", [](CefRefPtr<CefBrowser> b) { Press(b, 'X', 0x2D, kCtrl, 0x18); }},
    {"Shift+Delete", [](CefRefPtr<CefBrowser> b) { Press(b, VK_DELETE, 0x153, kShift); }},
};
const Way kPastes[] = {
    {"the frame's Paste", [](CefRefPtr<CefBrowser> b) { b->GetMainFrame()->Paste(); }},
    {"Ctrl+V", [](CefRefPtr<CefBrowser> b) { Press(b, 'V', 0x2F, kCtrl, 0x16); }},
    {"Shift+Insert", [](CefRefPtr<CefBrowser> b) { Press(b, VK_INSERT, 0x152, kShift); }},
    {"Ctrl+Shift+V", [](CefRefPtr<CefBrowser> b) { Press(b, 'V', 0x2F, kCtrl | kShift, 0x16); }},
};

// A paragraph to copy, a field to cut from and paste into; every paste
// event is told on the console with the text it carries.
std::string Page(const std::wstring& paragraph, const std::string& script = std::string()) {
  return "<meta charset=utf-8><body><p id=p>" + Utf8(paragraph) +
         "</p><textarea id=t autofocus></textarea><script>"
         "document.addEventListener('paste', function (e) {"
         "  console.log('paste:' + e.clipboardData.getData('text/plain'));"
         "});"
         "function selectParagraph() {"
         "  var r = document.createRange();"
         "  r.selectNodeContents(document.getElementById('p'));"
         "  getSelection().removeAllRanges();"
         "  getSelection().addRange(r);"
         "}" +
         script + "</script>";
}

// text as a script's string.
std::string Literal(const std::wstring& text) {
  return cef_internal::json::Write(cef_internal::json::Value(Utf8(text))).value_or("");
}

const std::wstring kLatinAndChinese = L"Latin \u4E2D\u6587\u6587\u5B57 text";

namespace json = cef_internal::json;

class ChromiumClipboard : public testutil::EngineTest {
 protected:
  void SetUp() override {
    log_file_ = profile_.path() + L"clipboard.log";
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(window_.get());
    ASSERT_TRUE(Mark());
  }

  // Lines of the runtime's log that say what.
  size_t Logged(const std::string& what) {
    const std::string log = testutil::ReadBytes(log_file_);
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }

  // A command of the test's own on the engine's connection, answered when
  // it returns: nothing of the runtime's runs meanwhile. False on an error.
  bool TryCall(const std::string& method, json::Value params, const std::string& session,
               json::Value* r) {
    cef_internal::DevToolsClient* engine = cef_internal::Engine::Get().running();
    return engine && engine->Call(method, std::move(params), session, r, 10000);
  }
  json::Value Call(const std::string& method, json::Value params,
                   const std::string& session = std::string()) {
    json::Value r;
    EXPECT_TRUE(TryCall(method, std::move(params), session, &r)) << method;
    return r;
  }
  std::string Attach(const std::string& target) {
    return json::Str(
        Call("Target.attachToTarget", json::Value{{"targetId", target}, {"flatten", true}}),
        "sessionId");
  }

  // expr's value in a page, through a session of the test's own; null when
  // it has none (a page between documents has no context to ask).
  json::Value Evaluate(const std::string& session, const std::string& expr) {
    json::Value r;
    TryCall("Runtime.evaluate",
            json::Value{{"expression", expr}, {"awaitPromise", true}, {"returnByValue", true}},
            session, &r);
    return json::At(json::At(r, "result"), "value");
  }

  // A session of the test's own on the clipboard helper's page, once the
  // page runs.
  std::string OnHelper() {
    std::string session, target;
    EXPECT_TRUE(PumpUntil([&]() {
      const std::string now = cef_internal::ClipboardHelperTarget();
      if (now.empty()) return false;
      if (now != target) {
        target = now;
        session = Attach(target);
      }
      return Evaluate(session, "typeof put") == "function";
    }));
    return session;
  }

  // The page's own target in the engine.
  std::string PageTarget(CefRefPtr<Client> c) {
    std::string target;
    cef_internal::PostToPage(c->browser, [&](cef_internal::PageHost* host, cef_internal::Page*) {
      target = cef_internal::Engine::Get().TargetOf(host);
    });
    EXPECT_TRUE(PumpUntil([&]() { return !target.empty(); }));
    return target;
  }

  // One of the engine's editing commands on a page, through a session of the
  // test's own: the page has run it when this returns.
  void EditThroughOwnSession(const std::string& target, const char* command) {
    const std::string session = Attach(target);
    Call("Input.dispatchKeyEvent",
         json::Value{{"type", "rawKeyDown"}, {"commands", json::Value::array({command})}}, session);
    Call("Input.dispatchKeyEvent", json::Value{{"type", "keyUp"}}, session);
    Call("Target.detachFromTarget", json::Value{{"sessionId", session}});
  }

  // The clipboard holds only a marker of the test's own.
  bool Mark() { return testutil::SetClipboard(window_.get(), {{testutil::MarkerFormat(), "m"}}); }

  // The page's answer to expr, through its console.
  std::string Ask(CefRefPtr<Client> c, const std::string& expr) {
    const std::string tag = "answer" + std::to_string(++asked_) + ":";
    c->browser->GetMainFrame()->ExecuteJavaScript("console.log('" + tag + "' + (" + expr + "))", "",
                                                  0);
    std::string answer = "<no answer>";
    PumpUntil([&]() {
      for (const std::string& line : c->console) {
        if (line.compare(0, tag.size(), tag) == 0) {
          answer = line.substr(tag.size());
          return true;
        }
      }
      return false;
    });
    return answer;
  }

  // The paste events the page has seen.
  std::vector<std::string> Pastes(CefRefPtr<Client> c) {
    std::vector<std::string> out;
    for (const std::string& line : c->console) {
      if (line.compare(0, 6, "paste:") == 0) out.push_back(line.substr(6));
    }
    return out;
  }

  // The helper page's renderer crashes, through a session of the test's own.
  bool CrashHelper(const std::string& helper) {
    cef_internal::DevToolsClient* engine = cef_internal::Engine::Get().running();
    cef_internal::json::Value r;
    if (!engine || !engine->Call("Target.attachToTarget",
                                 cef_internal::json::Value{{"targetId", helper}, {"flatten", true}},
                                 "", &r, 5000)) {
      return false;
    }
    engine->Send("Page.crash", cef_internal::json::Value::object(),
                 cef_internal::json::Str(r, "sessionId"), nullptr);
    return true;
  }

  testutil::ClipboardWindow window_;
  int asked_ = 0;
};

TEST_F(ChromiumClipboard, ACopyPutsTheTextAndItsHtmlOnTheWindowsClipboard) {
  CefRefPtr<Client> c = Open(Page(kLatinAndChinese));
  ASSERT_TRUE(c->browser);
  for (const Way& way : kCopies) {
    SCOPED_TRACE(way.what);
    ASSERT_TRUE(Mark());
    ASSERT_EQ(Ask(c, "(selectParagraph(), getSelection().toString())"), Utf8(kLatinAndChinese));
    way.act(c->browser);
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }))
        << Utf8(testutil::ClipboardText());
    const testutil::CfHtml html =
        testutil::ParseCfHtml(testutil::ClipboardBytes(testutil::HtmlFormat()));
    EXPECT_TRUE(html.ok) << html.why;
    EXPECT_NE(html.fragment.find(Utf8(kLatinAndChinese)), std::string::npos) << html.fragment;
    EXPECT_FALSE(testutil::ClipboardHas(testutil::MarkerFormat()));
  }
}

TEST_F(ChromiumClipboard, TheHtmlAPageCopiesIsTheHtmlFormat) {
  // A copy handler of the page's own puts its text and HTML.
  CefRefPtr<Client> c =
      Open(Page(L"not this",
                "document.addEventListener('copy', function (e) {"
                "  e.clipboardData.setData('text/plain', 'PLAIN \u6587\u5B57');"
                "  e.clipboardData.setData('text/html', '<b>\u7C97\u4F53</b> bold');"
                "  e.preventDefault();"
                "});"));
  ASSERT_TRUE(c->browser);
  Ask(c, "selectParagraph()");
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == L"PLAIN \u6587\u5B57"; }))
      << Utf8(testutil::ClipboardText());
  const testutil::CfHtml html =
      testutil::ParseCfHtml(testutil::ClipboardBytes(testutil::HtmlFormat()));
  EXPECT_TRUE(html.ok) << html.why;
  EXPECT_NE(html.fragment.find(Utf8(L"<b>\u7C97\u4F53</b> bold")), std::string::npos)
      << html.fragment;
}

TEST_F(ChromiumClipboard, ACutTakesTheTextToWindowsAndOutOfTheField) {
  CefRefPtr<Client> c = Open(Page(L"p"));
  ASSERT_TRUE(c->browser);
  for (const Way& way : kCuts) {
    SCOPED_TRACE(way.what);
    ASSERT_TRUE(Mark());
    const std::wstring text = L"\u526A\u5207 cut " + testutil::Wide(way.what);
    ASSERT_EQ(Ask(c, "(t.value = " + Literal(text) + ", t.focus(), t.select(), t.value)"),
              Utf8(text));
    way.act(c->browser);
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == text; }))
        << Utf8(testutil::ClipboardText());
    EXPECT_EQ(Ask(c, "'[' + t.value + ']'"), "[]");
  }
}

TEST_F(ChromiumClipboard, APasteTakesTheWindowsClipboardsText) {
  CefRefPtr<Client> c = Open(Page(L"p"));
  ASSERT_TRUE(c->browser);
  for (const Way& way : kPastes) {
    SCOPED_TRACE(way.what);
    ASSERT_EQ(Ask(c, "(t.value = '', t.focus(), 'ready')"), "ready");
    c->console.clear();
    // A key typed right after the paste lands after the pasted text.
    const std::wstring first = L"\u6765\u81EAWindows Latin " + testutil::Wide(way.what);
    ASSERT_TRUE(testutil::SetClipboardText(window_.get(), first));
    way.act(c->browser);
    Press(c->browser, 'Z', 0x2C, 0, L'z');
    EXPECT_TRUE(PumpUntil([&]() { return Ask(c, "t.value") == Utf8(first) + "z"; }))
        << Ask(c, "t.value");
    EXPECT_EQ(Pastes(c), std::vector<std::string>{Utf8(first)});

    // The Windows clipboard changed: the next paste takes the new text.
    const std::wstring second = L"second \u7B2C\u4E8C";
    ASSERT_TRUE(testutil::SetClipboardText(window_.get(), second));
    way.act(c->browser);
    ASSERT_TRUE(PumpUntil([&]() { return Pastes(c).size() == 2; }));
    EXPECT_EQ(Ask(c, "t.value"), Utf8(first + L"z" + second));

    // Nothing on it: nothing is pasted.
    ASSERT_TRUE(Mark());
    way.act(c->browser);
    ASSERT_TRUE(PumpUntil([&]() { return Pastes(c).size() == 3; }));
    EXPECT_EQ(Pastes(c)[2], "");
    EXPECT_EQ(Ask(c, "t.value"), Utf8(first + L"z" + second));
  }
}

// Writing the Windows text into the engine changes the engine's clipboard;
// that change is not put back on Windows, which would take the other
// program's formats away.
TEST_F(ChromiumClipboard, APastedTextIsNotPutBackOnWindows) {
  CefRefPtr<Client> c = Open(Page(kLatinAndChinese));
  ASSERT_TRUE(c->browser);
  // How much one copy moves the clipboard's sequence number.
  Ask(c, "selectParagraph()");
  const DWORD before_copy = GetClipboardSequenceNumber();
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  ASSERT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }));
  const DWORD one_copy = GetClipboardSequenceNumber() - before_copy;

  const std::wstring text = L"\u6765\u81EA another program";
  ASSERT_TRUE(testutil::SetClipboard(window_.get(), {{CF_UNICODETEXT, testutil::WideBytes(text)},
                                                     {testutil::MarkerFormat(), "m"}}));
  const DWORD before_paste = GetClipboardSequenceNumber();
  Ask(c, "(t.focus(), t.select())");
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  ASSERT_TRUE(PumpUntil([&]() { return Ask(c, "t.value") == Utf8(text); }))
      << Ask(c, "t.value") << " " << testing::PrintToString(Pastes(c));
  // A copy after it: any change the paste made reached Windows before it.
  Ask(c, "selectParagraph()");
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  ASSERT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }));
  EXPECT_EQ(GetClipboardSequenceNumber() - before_paste, one_copy)
      << "the clipboard changed only with the copy";
}

// The helper page that joins the engine's clipboard to Windows crashes: it is
// made again and joins them both ways; once it has crashed too often, pages keep the engine's own
// clipboard, and their input never waits for it.
TEST_F(ChromiumClipboard, WithoutItsHelperPagesKeepTheEnginesOwnClipboard) {
  CefRefPtr<Client> c = Open(Page(kLatinAndChinese));
  ASSERT_TRUE(c->browser);
  for (int ended = 0; ended <= cef_internal::kClipboardHelperRestarts; ++ended) {
    SCOPED_TRACE(ended);
    // Its page runs: a crash while it is still on its way there may be no
    // crash of the page's.
    OnHelper();
    const std::string helper = cef_internal::ClipboardHelperTarget();
    ASSERT_FALSE(helper.empty());
    ASSERT_TRUE(CrashHelper(helper));
    if (ended == cef_internal::kClipboardHelperRestarts) {
      ASSERT_TRUE(PumpUntil([&]() { return cef_internal::ClipboardHelperTarget().empty(); }));
      break;
    }
    ASSERT_TRUE(PumpUntil([&]() {
      const std::string now = cef_internal::ClipboardHelperTarget();
      return !now.empty() && now != helper;
    }));
    // A new one joins them again.
    const std::wstring text = L"\u518D again " + std::to_wstring(ended);
    ASSERT_TRUE(testutil::SetClipboardText(window_.get(), text));
    Ask(c, "(t.value = '', t.focus(), t.select())");
    Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
    EXPECT_TRUE(PumpUntil([&]() { return Ask(c, "t.value") == Utf8(text); })) << Ask(c, "t.value");
    ASSERT_TRUE(Mark());
    Ask(c, "selectParagraph()");
    Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }))
        << Utf8(testutil::ClipboardText());
  }
  ASSERT_TRUE(Mark());
  Ask(c, "selectParagraph()");
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  Ask(c, "(t.value = '', t.focus(), t.select())");
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  Press(c->browser, 'Z', 0x2C, 0, L'z');
  EXPECT_TRUE(PumpUntil([&]() { return Ask(c, "t.value") == Utf8(kLatinAndChinese) + "z"; }))
      << Ask(c, "t.value");
  EXPECT_TRUE(testutil::ClipboardHas(testutil::MarkerFormat())) << "Windows' clipboard is left be";
}

// An engine that ended takes its helper along; the next engine has one of
// its own, started again when it crashes however often the last one's did.
TEST_F(ChromiumClipboard, ANewEngineHasItsOwnHelper) {
  CefRefPtr<Client> c = Open(Page(L"first engine"));
  ASSERT_TRUE(c->browser);
  for (int crashed = 0; crashed <= cef_internal::kClipboardHelperRestarts; ++crashed) {
    OnHelper();
    const std::string helper = cef_internal::ClipboardHelperTarget();
    ASSERT_TRUE(CrashHelper(helper));
    ASSERT_TRUE(PumpUntil([&]() { return cef_internal::ClipboardHelperTarget() != helper; }));
  }
  ASSERT_EQ(cef_internal::ClipboardHelperTarget(), "");
  const unsigned long pid = cef_test::EnginePid();
  ASSERT_NE(pid, 0u);
  testutil::KillLinuxProcess(pid);
  ASSERT_TRUE(PumpUntil([&]() { return !c->terminated.empty(); }));

  // The next browser starts a new engine, which a busy machine makes slow.
  CefRefPtr<Client> next = new Client();
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(
      info, next.get(), testutil::DataUrl(Page(kLatinAndChinese)), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&]() { return next->browser && next->loads > 0; }, 60000));
  next->browser->GetHost()->SetFocus(true);
  ASSERT_NE(cef_test::EnginePid(), pid);
  Ask(next, "selectParagraph()");
  Press(next->browser, 'C', 0x2E, kCtrl, 0x03);
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }))
      << Utf8(testutil::ClipboardText());
  const std::wstring text = L"\u65B0 new engine";
  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), text));
  Ask(next, "(t.value = '', t.focus(), t.select())");
  Press(next->browser, 'V', 0x2F, kCtrl, 0x16);
  EXPECT_TRUE(PumpUntil([&]() { return Ask(next, "t.value") == Utf8(text); }))
      << Ask(next, "t.value");
  // And its own count of new starts.
  OnHelper();
  const std::string helper = cef_internal::ClipboardHelperTarget();
  ASSERT_TRUE(CrashHelper(helper));
  EXPECT_TRUE(PumpUntil([&]() {
    const std::string now = cef_internal::ClipboardHelperTarget();
    return !now.empty() && now != helper;
  }));
}

// Clipboard text is page data one way and another program's the other: past
// the bound it travels neither way.
TEST_F(ChromiumClipboard, TextPastTheBoundTravelsNeitherWay) {
  const size_t bound = cef_internal::kMaxClipboardUnits;
  CefRefPtr<Client> c = Open(Page(L"p",
                                  "var copyLength = 0;"
                                  "document.addEventListener('copy', function (e) {"
                                  "  e.clipboardData.setData('text/plain', 'x'.repeat(copyLength));"
                                  "  e.preventDefault();"
                                  "});"));
  ASSERT_TRUE(c->browser);
  Ask(c, "copyLength = " + std::to_string(bound + 1));
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  // The clipboard is emptied (the marker goes) and gets no text.
  EXPECT_TRUE(PumpUntil([&]() { return !testutil::ClipboardHas(testutil::MarkerFormat()); }));
  EXPECT_FALSE(testutil::ClipboardHas(CF_UNICODETEXT));

  Ask(c, "copyLength = " + std::to_string(bound));
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText().size() == bound; }))
      << testutil::ClipboardText().size() << " units";

  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), std::wstring(bound + 1, L'z')));
  Ask(c, "(t.value = 'kept', t.focus(), t.setSelectionRange(4, 4))");
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  ASSERT_TRUE(PumpUntil([&]() { return Pastes(c).size() == 1; }));
  EXPECT_EQ(Pastes(c)[0], "");
  EXPECT_EQ(Ask(c, "t.value"), "kept");
}

// A copy pasted in the pages keeps its HTML: Windows holds what the engine
// does, so the paste takes the engine's own.
TEST_F(ChromiumClipboard, ACopyPastedInThePagesKeepsItsHtml) {
  CefRefPtr<Client> c = Open(
      "<meta charset=utf-8><p id=p><b>\u7C97\u4F53</b> bold</p><div id=d contenteditable>"
      "</div><script>document.addEventListener('paste', function (e) {"
      "  console.log('paste-html:' + e.clipboardData.getData('text/html'));"
      "});</script>");
  ASSERT_TRUE(c->browser);
  Ask(c,
      "(function () { var r = document.createRange(); r.selectNodeContents(p);"
      " getSelection().removeAllRanges(); getSelection().addRange(r); })()");
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  ASSERT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == L"\u7C97\u4F53 bold"; }))
      << Utf8(testutil::ClipboardText());
  Ask(c, "(d.focus(), 'focused')");
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  std::string pasted;
  ASSERT_TRUE(PumpUntil([&]() {
    for (const std::string& line : c->console) {
      if (line.compare(0, 11, "paste-html:") == 0) pasted = line.substr(11);
    }
    return !pasted.empty();
  })) << "no HTML pasted";
  EXPECT_NE(pasted.find(Utf8(L"\u7C97\u4F53</b>")), std::string::npos) << pasted;
  EXPECT_NE(Ask(c, "d.innerHTML").find(Utf8(L"\u7C97\u4F53</b>")), std::string::npos)
      << Ask(c, "d.innerHTML");
}

// Selecting text changes the engine's selection clipboard, which tells the
// helper page of the engine's clipboard as it is: that is no copy, and the
// Windows clipboard keeps what another program put there (as xclip does
// through Wine), for the paste that follows.
TEST_F(ChromiumClipboard, SelectingTextLeavesTheWindowsClipboardAlone) {
  const std::wstring theirs = L"\u6765\u81EA another program";
  ASSERT_TRUE(testutil::SetClipboard(window_.get(), {{CF_UNICODETEXT, testutil::WideBytes(theirs)},
                                                     {testutil::MarkerFormat(), "m"}}));
  CefRefPtr<Client> c = Open(Page(L"p"));
  ASSERT_TRUE(c->browser);
  OnHelper();
  ASSERT_EQ(Ask(c, "(t.value = 'typed before', t.focus(), t.value)"), "typed before");
  const DWORD before = GetClipboardSequenceNumber();
  const size_t heard = Logged("the Windows clipboard is left as it is");
  Press(c->browser, 'A', 0x1E, kCtrl, 0x01);
  EXPECT_TRUE(
      PumpUntil([&]() { return Logged("the Windows clipboard is left as it is") > heard; }));
  EXPECT_EQ(GetClipboardSequenceNumber(), before);
  EXPECT_TRUE(testutil::ClipboardHas(testutil::MarkerFormat()));
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  EXPECT_TRUE(PumpUntil([&]() { return Ask(c, "t.value") == Utf8(theirs); })) << Ask(c, "t.value");
  EXPECT_EQ(testutil::ClipboardText(), theirs);
  EXPECT_TRUE(testutil::ClipboardHas(testutil::MarkerFormat())) << "the clipboard was replaced";
}

// Ways the helper's session ends while the engine runs, through the test's
// own use of the engine's connection.
struct HelperEnd {
  const char* what;
  std::function<void(cef_internal::DevToolsClient* engine, const std::string& target,
                     const std::string& session)>
      end;
};

const HelperEnd kHelperEnds[] = {
    {"its session detached",
     [](cef_internal::DevToolsClient* engine, const std::string&, const std::string& session) {
       engine->Call("Target.detachFromTarget", json::Value{{"sessionId", session}}, "", nullptr,
                    10000);
     }},
    {"its page closed",
     [](cef_internal::DevToolsClient* engine, const std::string& target, const std::string&) {
       engine->Call("Target.closeTarget", json::Value{{"targetId", target}}, "", nullptr, 10000);
     }},
    {"its renderer crashed",
     [](cef_internal::DevToolsClient* engine, const std::string& target, const std::string&) {
       json::Value r;
       engine->Call("Target.attachToTarget", json::Value{{"targetId", target}, {"flatten", true}},
                    "", &r, 10000);
       engine->Send("Page.crash", json::Value::object(), json::Str(r, "sessionId"), nullptr);
     }},
};

// The helper's session ends and a page cuts before the runtime hears of it
// (nothing of the runtime's runs in between): the new helper finds the cut
// and it reaches Windows; then copies reach Windows again.
TEST_F(ChromiumClipboard, ACutWhileTheHelperIsBetweenSessionsReachesWindows) {
  CefRefPtr<Client> c = Open(Page(kLatinAndChinese));
  ASSERT_TRUE(c->browser);
  const std::string page = PageTarget(c);
  for (const HelperEnd& end : kHelperEnds) {
    SCOPED_TRACE(end.what);
    OnHelper();
    ASSERT_TRUE(Mark());
    const std::wstring text = L"\u526A\u5207 between sessions: " + testutil::Wide(end.what);
    ASSERT_EQ(Ask(c, "(t.value = " + Literal(text) + ", t.focus(), t.select(), t.value)"),
              Utf8(text));
    const std::string helper = cef_internal::ClipboardHelperTarget();
    const std::string session = cef_internal::ClipboardHelperSession();
    ASSERT_FALSE(session.empty());
    end.end(cef_internal::Engine::Get().running(), helper, session);
    EditThroughOwnSession(page, "cut");
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == text; }, 30000))
        << Utf8(testutil::ClipboardText());
    EXPECT_EQ(Ask(c, "'[' + t.value + ']'"), "[]");
    EXPECT_NE(cef_internal::ClipboardHelperTarget(), helper);

    // The same text cut again, with another program's on Windows meanwhile.
    ASSERT_TRUE(Mark());
    ASSERT_EQ(Ask(c, "(t.value = " + Literal(text) + ", t.focus(), t.select(), t.value)"),
              Utf8(text));
    Press(c->browser, 'X', 0x2D, kCtrl, 0x18);
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == text; }))
        << Utf8(testutil::ClipboardText());

    ASSERT_TRUE(Mark());
    Ask(c, "selectParagraph()");
    Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }))
        << Utf8(testutil::ClipboardText());
  }
}

// What the helper page's reading gives instead of the engine's clipboard:
// a failure, or nothing. The Windows clipboard keeps what another program
// put there, the log says so, and the next copy gets through.
TEST_F(ChromiumClipboard, AReadingThatFailsLeavesTheWindowsClipboardAlone) {
  const struct {
    const char* what;
    const char* read;
    bool failed;
  } kReads[] = {
      {"it is refused", "function () { return Promise.reject(new Error('refused by the test')); }",
       true},
      {"its text can't be had",
       "function () { return Promise.resolve([{types: ['text/plain'], getType: function () {"
       " return Promise.reject(new Error('no text')); }}]); }",
       true},
      {"it gives no text",
       "function () { return Promise.resolve([{types: ['text/plain'], getType: function () {"
       " return Promise.resolve({size: 2, text: function () { return Promise.resolve(12); }});"
       " }}]); }",
       true},
      {"it gives nothing", "function () { return Promise.resolve([]); }", false},
  };
  CefRefPtr<Client> c = Open(Page(kLatinAndChinese));
  ASSERT_TRUE(c->browser);
  const std::string helper = OnHelper();
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.what);
    const std::wstring theirs = L"\u4ED6\u4eec\u7684 theirs: " + testutil::Wide(read.what);
    ASSERT_TRUE(testutil::SetClipboard(
        window_.get(),
        {{CF_UNICODETEXT, testutil::WideBytes(theirs)}, {testutil::MarkerFormat(), "m"}}));
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_EQ(Evaluate(helper, std::string("navigator.clipboard.read = ") + read.read + ", 'set'"),
              "set");
    const size_t left = Logged("the Windows clipboard is left as it is");
    const size_t failed = Logged("the engine's clipboard can't be read");
    Ask(c, "selectParagraph()");
    Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
    EXPECT_TRUE(
        PumpUntil([&]() { return Logged("the Windows clipboard is left as it is") > left; }));
    EXPECT_EQ(Logged("the engine's clipboard can't be read"), failed + read.failed);
    EXPECT_EQ(GetClipboardSequenceNumber(), before);
    EXPECT_EQ(testutil::ClipboardText(), theirs);
    EXPECT_TRUE(testutil::ClipboardHas(testutil::MarkerFormat()));

    ASSERT_EQ(Evaluate(helper, "delete navigator.clipboard.read, 'put back'"), "put back");
    Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
    EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }))
        << Utf8(testutil::ClipboardText());
  }
}

// A page copies, then pastes before the helper has read the copy: the
// paste's write of Windows' older text waits for the copy, which reaches
// Windows, and the paste takes the copy.
TEST_F(ChromiumClipboard, APasteRightAfterACopyTakesTheCopy) {
  CefRefPtr<Client> c = Open(Page(L"p"));
  ASSERT_TRUE(c->browser);
  const std::string helper = OnHelper();
  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), L"older on Windows"));
  // The helper's readings wait until the test lets them go; its writes are
  // counted.
  ASSERT_EQ(Evaluate(helper,
                     "(function () {"
                     "  var read = navigator.clipboard.read.bind(navigator.clipboard);"
                     "  var gate = new Promise(function (go) { window.letGo = go; });"
                     "  window.reads = 0;"
                     "  navigator.clipboard.read = function () {"
                     "    ++window.reads; return gate.then(read); };"
                     "  var put = window.put;"
                     "  window.puts = 0;"
                     "  window.put = function (text) { ++window.puts; return put(text); };"
                     "  return 'held';"
                     "})()"),
            "held");
  const std::wstring copied = L"\u590D\u5236 copied in the page";
  ASSERT_EQ(Ask(c, "(t.value = " + Literal(copied) + ", t.focus(), t.select(), t.value)"),
            Utf8(copied));
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  ASSERT_TRUE(PumpUntil([&]() { return Evaluate(helper, "window.reads") >= 1; }));
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  ASSERT_TRUE(PumpUntil([&]() { return Evaluate(helper, "window.puts") >= 1; }));
  ASSERT_EQ(Evaluate(helper, "(letGo(), 'let go')"), "let go");
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == copied; }))
      << Utf8(testutil::ClipboardText());
  EXPECT_TRUE(PumpUntil([&]() { return Pastes(c).size() == 1; }));
  EXPECT_EQ(Pastes(c), std::vector<std::string>{Utf8(copied)});
  EXPECT_EQ(Ask(c, "t.value"), Utf8(copied));
}

// A paste given while the page is still busy with the copy before it (its
// key handler waits for a server): Windows' older text is never written into
// the engine's clipboard over the copy, which reaches Windows, and the paste
// takes the copy.
TEST_F(ChromiumClipboard, APasteWaitsForTheCopyGivenBeforeIt) {
  const base::ScopedWinsock winsock;
  std::unique_ptr<testutil::LoopbackServer> hold(
      new testutil::LoopbackServer(std::string(), testutil::LoopbackServer::kHold));
  // A page of a loopback site: the engine lets it ask another one.
  testutil::LoopbackServer site(Page(L"p",
                                     "document.addEventListener('keydown', function (e) {"
                                     "  if (!e.ctrlKey || e.key !== 'c') return;"
                                     "  try {"
                                     "    var x = new XMLHttpRequest();"
                                     "    x.open('GET', '" +
                                         hold->url("/hold") +
                                         "', false);"
                                         "    x.send();"
                                         "  } catch (err) {}"
                                         "});"));
  CefRefPtr<Client> c = new Client();
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, c.get(), site.url(), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&]() { return c->browser && c->loads > 0 && c->frames > 0; }));
  c->browser->GetHost()->SetFocus(true);
  ASSERT_TRUE(c->browser);
  const std::string helper = OnHelper();
  ASSERT_EQ(Evaluate(helper,
                     "(function () {"
                     "  var write = navigator.clipboard.writeText.bind(navigator.clipboard);"
                     "  window.writes = 0;"
                     "  navigator.clipboard.writeText = function (text) {"
                     "    ++window.writes; return write(text); };"
                     "  return 'counted';"
                     "})()"),
            "counted");
  ASSERT_TRUE(testutil::SetClipboardText(window_.get(), L"older on Windows"));
  const std::wstring copied = L"\u590D\u5236 copied while busy";
  ASSERT_EQ(Ask(c, "(t.value = " + Literal(copied) + ", t.focus(), t.select(), t.value)"),
            Utf8(copied));
  cef_test::TakeInputLog(c->browser);
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
  ASSERT_TRUE(PumpUntil([&]() { return hold->requests() == 1; }));
  // The paste's key has reached the page, which is still in its handler.
  std::vector<std::string> keys;
  ASSERT_TRUE(PumpUntil([&]() {
    for (const std::string& line : cef_test::TakeInputLog(c->browser)) keys.push_back(line);
    for (const std::string& line : keys) {
      if (line.compare(0, 9, "key 0 86 ") == 0) return true;
    }
    return false;
  })) << testing::PrintToString(keys);
  hold.reset();
  EXPECT_TRUE(PumpUntil([&]() { return Pastes(c).size() == 1; }));
  EXPECT_EQ(Pastes(c), std::vector<std::string>{Utf8(copied)});
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == copied; }))
      << Utf8(testutil::ClipboardText());
  EXPECT_EQ(Evaluate(helper, "window.writes"), 0);
  EXPECT_EQ(Logged("for the engine; it goes on"), 0u) << "the paste waited for nothing";
}

// Another program holds the Windows clipboard open as a page pastes (as
// clipboard managers and remote desktops do right after each change): the
// paste waits for it and takes what the user has now; held too long, it
// takes nothing, never the engine's older text.
TEST_F(ChromiumClipboard, APasteWaitsForAnotherProgramHoldingTheClipboard) {
  const std::wstring earlier = L"earlier-secret \u65E7";
  CefRefPtr<Client> c = Open(Page(earlier));
  ASSERT_TRUE(c->browser);
  Ask(c, "selectParagraph()");
  Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
  ASSERT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == earlier; }));
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go" : "held on");
    const std::wstring now = L"now-on-windows \u65B0 " + std::to_wstring(let_go);
    ASSERT_TRUE(testutil::SetClipboardText(window_.get(), now));
    ASSERT_EQ(Ask(c, "(t.value = '', t.focus(), 'ready')"), "ready");
    c->console.clear();
    const size_t waits = Logged("a paste waits for it");
    testutil::ClipboardHolder holder;
    ASSERT_TRUE(holder.held());
    Press(c->browser, 'V', 0x2F, kCtrl, 0x16);
    ASSERT_TRUE(PumpUntil([&]() { return Logged("a paste waits for it") > waits; }));
    if (let_go) holder.Release();
    ASSERT_TRUE(PumpUntil([&]() { return Pastes(c).size() == 1; }));
    EXPECT_EQ(Pastes(c)[0], let_go ? Utf8(now) : std::string());
    EXPECT_EQ(Ask(c, "t.value"), let_go ? Utf8(now) : std::string());
  }
}

// Another program holds the Windows clipboard open as a page copies: the
// copy waits for it. Held again as the page copies and then cuts, both wait,
// in order, and Windows ends with the cut.
TEST_F(ChromiumClipboard, ACopyWaitsForAnotherProgramHoldingTheClipboard) {
  CefRefPtr<Client> c = Open(Page(kLatinAndChinese));
  ASSERT_TRUE(c->browser);
  OnHelper();
  const char kWaits[] = "a page's copy waits for it";
  {
    testutil::ClipboardHolder holder;
    ASSERT_TRUE(holder.held());
    const DWORD before = GetClipboardSequenceNumber();
    const size_t waits = Logged(kWaits);
    Ask(c, "selectParagraph()");
    Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
    ASSERT_TRUE(PumpUntil([&]() { return Logged(kWaits) > waits; }));
    EXPECT_EQ(GetClipboardSequenceNumber(), before);
  }
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == kLatinAndChinese; }))
      << Utf8(testutil::ClipboardText());

  ASSERT_TRUE(Mark());
  const std::wstring cut = L"\u526A\u5207 cut after the copy";
  {
    testutil::ClipboardHolder holder;
    ASSERT_TRUE(holder.held());
    const size_t waits = Logged(kWaits);
    Ask(c, "selectParagraph()");
    Press(c->browser, 'C', 0x2E, kCtrl, 0x03);
    ASSERT_TRUE(PumpUntil([&]() { return Logged(kWaits) > waits; }));
    ASSERT_EQ(Ask(c, "(t.value = " + Literal(cut) + ", t.focus(), t.select(), t.value)"),
              Utf8(cut));
    Press(c->browser, 'X', 0x2D, kCtrl, 0x18);
    ASSERT_TRUE(PumpUntil([&]() { return Ask(c, "'[' + t.value + ']'") == "[]"; }));
  }
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ClipboardText() == cut; }))
      << Utf8(testutil::ClipboardText());
  EXPECT_FALSE(testutil::ClipboardHas(testutil::MarkerFormat()));
}

}  // namespace
