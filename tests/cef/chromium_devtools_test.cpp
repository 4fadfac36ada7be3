// The developer tools with the real page engine: the tools window shows the
// engine's own front end, attached to the inspected page, takes input, and
// goes with the inspected browser.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>

#include "base/file_util.h"
#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "cef_client.h"
#include "cef_parser.h"
#include "cef_pump.h"
#include "clipboard_probe.h"
#include "engine_runtime.h"
#include "page_access.h"
#include "recording_client.h"
#include "runtime_start.h"
#include "src/chromium_devtools.h"
#include "src/chromium_engine.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"
#include "ws_test_client.h"

namespace {

using testutil::PumpUntil;
using Client = testutil::RecordingClient;

// The window's client area as it paints it (WM_PRINTCLIENT), top-down BGRA.
class WindowPixels {
 public:
  explicit WindowPixels(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
    if (width <= 0 || height <= 0) return;
    const BITMAPINFO bmi = base::TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
    base::ScopedBitmap bitmap(CreateDIBSection(dc.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (dc && bitmap && bits) {
      base::ScopedSelectObject selected(dc.get(), bitmap.get());
      SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
      GdiFlush();
      const uint32_t* p = static_cast<const uint32_t*>(bits);
      pixels.assign(p, p + static_cast<size_t>(width) * height);
    }
  }
  size_t Colours() const {
    std::set<uint32_t> seen;
    for (uint32_t p : pixels) seen.insert(p & 0xFFFFFF);
    return seen.size();
  }
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Whether something listens on 127.0.0.1:port.
bool Listening(int port) {
  base::ScopedWinsock winsock;
  base::ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  return connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// The relay's port in the front end's address; 0 when it names none.
int RelayPort(const std::string& url) {
  size_t at = url.find("?ws=127.0.0.1:");
  return at == std::string::npos ? 0 : atoi(url.c_str() + at + 14);
}

bool Contains(const std::vector<std::string>& list, const std::string& part) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

class ChromiumTools : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    std::wstring cache = cache_.path();
    cache.pop_back();
    ASSERT_TRUE(testutil::StartRuntime("..\\cef\\cef_test_child.exe", cache));
    ASSERT_TRUE(cef_internal::ChromiumChosen());
    started_ = true;
  }
  void TearDown() override {
    if (started_) CefShutdown();
  }

  // A page whose address names it alone, and its tools opened with their own
  // client.
  void OpenInspectedAndTools() {
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, page_.get(), kInspected, CefBrowserSettings(),
                                              nullptr));
    ASSERT_TRUE(PumpUntil([&]() { return page_->loads > 0; }, 60000));
    OpenTools();
  }

  // The page's tools, in their window, with their own client.
  void OpenTools() {
    CefWindowInfo popup;
    popup.SetAsPopup(nullptr, "DevTools");
    popup.width = 900;
    popup.height = 600;
    page_->browser->GetHost()->ShowDevTools(popup, tools_.get(), CefBrowserSettings(), CefPoint());
    ASSERT_TRUE(PumpUntil([&]() { return tools_->browser.get() != nullptr; }));
    window_ = tools_->browser->GetHost()->GetWindowHandle();
    ASSERT_TRUE(IsWindow(window_));
  }

  // The relay for a front end of the test's own, attached to the page.
  std::unique_ptr<cef_internal::EngineDevTools> StartLink() {
    std::unique_ptr<cef_internal::EngineDevTools> link;
    cef_internal::PostToPage(page_->browser,
                             [&](cef_internal::PageHost* host, cef_internal::Page*) {
                               link = cef_internal::StartEngineDevTools(host, nullptr);
                             });
    EXPECT_TRUE(PumpUntil([&]() { return link != nullptr; }));
    return link;
  }
  // Where that front end connects.
  static std::string RelayAddress(const cef_internal::EngineDevTools& link) {
    const std::string url = link.FrontEndUrl();
    return url.substr(url.find("=") + 1);
  }

  // Whether the front end shows the inspected page's text (its elements
  // panel does once it is attached): it looks through its own shadow trees
  // and puts the answer into its title, which the tools' client hears of.
  bool FrontEndShowsThePage() {
    bool shows = FrontEndSays(kShowsThePage, "shows page-7781");
    front_end_ = tools_->browser->GetMainFrame()->GetURL().ToString();
    return shows;
  }

  // Runs probe in the front end until it puts answer into its title.
  bool FrontEndSays(const char* probe, const std::string& answer) {
    return PumpUntil(
        [&]() {
          if (!tools_->titles.empty() && tools_->titles.back() == answer) return true;
          tools_->browser->GetMainFrame()->ExecuteJavaScript(probe, "", 0);
          testutil::PumpFor(300);
          return false;
        },
        60000);
  }

  // Types line into the console of the tools' window, which takes the
  // focus, and runs it: Escape opens the console drawer with its prompt
  // focused. False when the prompt never got the focus.
  bool RunInConsole(const std::wstring& line) {
    SetForegroundWindow(window_);
    SetFocus(window_);
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(window_, WM_KEYUP, VK_ESCAPE, 0);
    if (!FrontEndSays(kEditing, "editing")) return false;
    for (wchar_t ch : line) PostMessageW(window_, WM_CHAR, ch, 0);
    PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(window_, WM_CHAR, L'\r', 0);
    PostMessageW(window_, WM_KEYUP, VK_RETURN, 0);
    return true;
  }

  static const char kInspected[], kShowsThePage[], kEditing[];
  testutil::TempDir cache_;
  bool started_ = false;
  CefRefPtr<Client> page_ = new Client(), tools_ = new Client();
  HWND window_ = nullptr;
  std::string front_end_;
};

const char ChromiumTools::kInspected[] =
    "data:text/html,<title>inspected</title><body style='background:%23f00'>page-7781"
    "<input autofocus oninput='document.title=this.value'>";
const char ChromiumTools::kShowsThePage[] = R"js((function () {
  function text(n) {
    var s = n.nodeType === 3 ? n.data : '';
    if (n.shadowRoot) s += text(n.shadowRoot);
    for (var c = n.firstChild; c; c = c.nextSibling) s += text(c);
    return s;
  }
  var found = text(document.documentElement).indexOf('page-' + 7781) >= 0;
  document.title = found ? 'shows page-7781' : 'waiting ' + Date.now();
})())js";
// Whether the front end's focus (through its shadow trees) is in something
// that takes text.
const char ChromiumTools::kEditing[] = R"js((function () {
  var a = document.activeElement;
  while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
  document.title = a && a.isContentEditable ? 'editing' : 'elsewhere ' + Date.now();
})())js";

TEST_F(ChromiumTools, TheWindowShowsTheFrontEndAttachedToTheInspectedPage) {
  OpenInspectedAndTools();
  EXPECT_TRUE(FrontEndShowsThePage());
  EXPECT_EQ(front_end_.find("devtools://devtools/bundled/devtools_app.html?ws=127.0.0.1:"), 0u)
      << front_end_;
  // Its frames are painted into the window, not through the client.
  EXPECT_TRUE(PumpUntil([&]() { return WindowPixels(window_).Colours() > 16; }, 30000))
      << "the window shows " << WindowPixels(window_).Colours() << " colours";
  EXPECT_EQ(tools_->frames, 0);
  EXPECT_EQ(cef_test::EnginePageCount(), 2);
}

TEST_F(ChromiumTools, TheConsoleTypedInTheWindowRunsInTheInspectedPage) {
  OpenInspectedAndTools();
  ASSERT_TRUE(FrontEndShowsThePage());
  ASSERT_TRUE(RunInConsole(L"document.title='typed '+(6*7)"));
  EXPECT_TRUE(PumpUntil([&]() { return Contains(page_->titles, "typed 42"); }, 30000))
      << (page_->titles.empty() ? "" : page_->titles.back());

  // The inspected page still takes its own keys.
  for (wchar_t ch : std::wstring(L"ok")) {
    CefKeyEvent k;
    k.type = KEYEVENT_CHAR;
    k.windows_key_code = k.character = ch;
    page_->browser->GetHost()->SendKeyEvent(k);
  }
  EXPECT_TRUE(PumpUntil([&]() { return page_->titles.back() == "ok"; }, 30000))
      << page_->titles.back();
}

// The engine's own shortcuts typed in the tools window leave the front end
// in place: it is not closed, opens nothing beside itself and still
// inspects the page. (Its own shortcuts, such as zooming itself with
// Ctrl+=, are its page's business.)
TEST_F(ChromiumTools, TheEnginesShortcutsInTheWindowLeaveTheFrontEnd) {
  OpenInspectedAndTools();
  ASSERT_TRUE(FrontEndShowsThePage());
  const struct {
    int vk, scan;
    wchar_t typed;
  } kCtrlKeys[] = {{'W', 0x11, 0x17}, {'T', 0x14, 0x14}, {'N', 0x31, 0x0E}};
  BYTE state[256] = {};
  state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
  SetKeyboardState(state);
  for (const auto& k : kCtrlKeys) {
    const LPARAM data = 1 | (k.scan << 16);
    SendMessageW(window_, WM_KEYDOWN, k.vk, data);
    SendMessageW(window_, WM_CHAR, k.typed, data);
    SendMessageW(window_, WM_KEYUP, k.vk, data | 0xC0000000);
  }
  state[VK_CONTROL] = state[VK_LCONTROL] = 0;
  SetKeyboardState(state);
  // Its page still runs scripts, and still shows the page it inspects.
  EXPECT_TRUE(FrontEndSays("document.title = 'after the keys'", "after the keys"));
  EXPECT_TRUE(FrontEndShowsThePage());
  EXPECT_EQ(cef_test::EnginePageCount(), 2) << "the page and its front end, nothing more";
  EXPECT_FALSE(tools_->closed);
}

TEST_F(ChromiumTools, TheToolsCloseWithTheInspectedBrowserAndTakeTheirRelay) {
  OpenInspectedAndTools();
  ASSERT_TRUE(FrontEndShowsThePage());
  const int port = RelayPort(front_end_);
  ASSERT_NE(port, 0) << front_end_;
  EXPECT_TRUE(Listening(port));
  page_->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&]() { return page_->closed && tools_->closed; }));
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_FALSE(Listening(port));
  EXPECT_TRUE(PumpUntil([&]() { return cef_test::EnginePageCount() == 0; }))
      << "the front end's page is closed with the tools";
}

TEST_F(ChromiumTools, CloseDevToolsLeavesTheInspectedPage) {
  OpenInspectedAndTools();
  ASSERT_TRUE(FrontEndShowsThePage());
  const int port = RelayPort(front_end_);
  page_->browser->GetHost()->CloseDevTools();
  ASSERT_TRUE(PumpUntil([&]() { return tools_->closed > 0; }));
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_FALSE(Listening(port));
  EXPECT_TRUE(PumpUntil([&]() { return cef_test::EnginePageCount() == 1; }));
  EXPECT_FALSE(page_->closed);
  EXPECT_FALSE(page_->browser->GetHost()->HasDevTools());
}

// The inspected page comes back on a new engine after the engine was
// killed, or on a new target after its own was closed behind the runtime's
// back: the front end comes back too, attached to it.
TEST_F(ChromiumTools, TheFrontEndFollowsTheInspectedPageWhenItComesBack) {
  OpenInspectedAndTools();
  ASSERT_TRUE(FrontEndShowsThePage());
  const struct {
    const char* how;
    std::function<void()> end;
  } kEnds[] = {
      {"the engine killed", []() { testutil::KillLinuxProcess(cef_test::EnginePid()); }},
      {"its target closed",
       [&]() {
         std::string target;
         cef_internal::PostToPage(page_->browser,
                                  [&](cef_internal::PageHost* host, cef_internal::Page*) {
                                    target = cef_internal::Engine::Get().TargetOf(host);
                                  });
         ASSERT_TRUE(PumpUntil([&]() { return !target.empty(); }));
         cef_internal::Engine::Get().running()->Send(
             "Target.closeTarget", cef_internal::json::Value{{"targetId", target}}, "", nullptr);
       }},
  };
  for (const auto& e : kEnds) {
    SCOPED_TRACE(e.how);
    const int loads = page_->loads;
    tools_->titles.clear();
    e.end();
    ASSERT_TRUE(PumpUntil([&]() { return page_->loads > loads; }, 60000));
    EXPECT_TRUE(FrontEndShowsThePage());
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(tools_->closed, 0);
    EXPECT_TRUE(PumpUntil([&]() { return cef_test::EnginePageCount() == 2; }))
        << "no page of the engine is left behind";
  }
}

// The relay with a front end of the test's own: the engine's answers and
// events reach it, also screencast frames, which the engine connection
// otherwise takes for the pages' own.
TEST_F(ChromiumTools, TheRelayCarriesCommandsAndEveryEventOfItsSession) {
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, page_.get(), kInspected, CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&]() { return page_->loads > 0 && page_->frames > 0; }, 60000));
  std::unique_ptr<cef_internal::EngineDevTools> link = StartLink();
  ASSERT_TRUE(link);
  testutil::WsClient front(RelayAddress(*link));
  ASSERT_EQ(front.Open(), "HTTP/1.1 101 Switching Protocols");
  auto receive = [&](const std::string& part) {
    std::string got;
    bool found = PumpUntil(
        [&]() {
          while (front.Readable(0)) {
            got = front.Receive();
            if (got.find(part) != std::string::npos) return true;
          }
          return false;
        },
        30000);
    return found ? got : std::string();
  };
  front.SendText(
      R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"document.title"}})");
  EXPECT_NE(receive(R"("id":1)").find(R"("value":"inspected")"), std::string::npos);
  const int frames = page_->frames;
  front.SendText(R"({"id":2,"method":"Page.startScreencast","params":{"format":"png"}})");
  EXPECT_NE(receive("Page.screencastFrame"), "");
  front.SendText(
      R"({"id":3,"method":"Runtime.evaluate","params":{"expression":"document.body.style.background='#00f'"}})");
  EXPECT_TRUE(PumpUntil([&]() { return page_->frames > frames; }))
      << "the page's own frames still come";
  link.reset();
  EXPECT_TRUE(front.Ended());
}

// What the front end copies (the console's copy() here) reaches the Windows
// clipboard, as a page's copy does.
TEST_F(ChromiumTools, WhatTheFrontEndCopiesReachesTheWindowsClipboard) {
  testutil::ClipboardWindow owner;
  ASSERT_TRUE(testutil::SetClipboard(owner.get(), {{testutil::MarkerFormat(), "m"}}));
  OpenInspectedAndTools();
  ASSERT_TRUE(FrontEndShowsThePage());
  ASSERT_TRUE(RunInConsole(L"copy('\u5DE5\u5177 tools '+(6*7))"));
  EXPECT_TRUE(
      PumpUntil([&]() { return testutil::ClipboardText() == L"\u5DE5\u5177 tools 42"; }, 30000))
      << testutil::Utf8(testutil::ClipboardText());
}

// A page that counts its animation frames, with the inspected page's text.
const char kWatched[] =
    "data:text/html,<title>watched</title><body>page-7781<script>var frames = 0;"
    "(function count() { ++frames; requestAnimationFrame(count) })()</script>";

// What the watched page sees of itself.
struct Seen {
  std::string platform, visibility;
  int frames = -1;
  // Online, the connection's type, round trip and speed, and the window's
  // outer size and place.
  std::string others;
};

class ChromiumToolsUnseen : public ChromiumTools {
 protected:
  void OpenWatched() {
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(info, page_.get(), kWatched, CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&]() { return page_->loads > 0; }, 60000));
    // Clicked into, as the main view is before the tools open.
    page_->browser->GetHost()->SetFocus(true);
  }

  Seen Look() {
    const std::string asked = "seen " + std::to_string(++looks_) + " ";
    page_->browser->GetMainFrame()->ExecuteJavaScript(
        "document.title = '" + asked +
            "' + [navigator.platform, document.visibilityState, frames, [navigator.onLine,"
            " navigator.connection.effectiveType, navigator.connection.rtt,"
            " navigator.connection.downlink, outerWidth, outerHeight, screenX, screenY]]"
            ".join('|')",
        "", 0);
    Seen seen;
    if (!PumpUntil([&]() {
          return !page_->titles.empty() && page_->titles.back().compare(0, asked.size(), asked) == 0;
        }))
      return seen;
    std::vector<std::string> parts;
    const std::string said = page_->titles.back().substr(asked.size());
    for (size_t at = 0; at <= said.size();) {
      const size_t bar = std::min(said.find('|', at), said.size());
      parts.push_back(said.substr(at, bar - at));
      at = bar + 1;
    }
    if (parts.size() != 4) return seen;
    seen.platform = parts[0];
    seen.visibility = parts[1];
    seen.frames = atoi(parts[2].c_str());
    seen.others = parts[3];
    return seen;
  }

  // The page reads its own platform and what else it read before the tools,
  // is shown and animates, over a while.
  void ExpectUnseen(const std::string& when) {
    SCOPED_TRACE(when);
    Seen last = Look();
    if (others_.empty()) others_ = last.others;
    for (int i = 0; i < 4; ++i) {
      testutil::PumpFor(400);
      const Seen now = Look();
      EXPECT_EQ(now.platform, "Win32");
      EXPECT_EQ(now.visibility, "visible");
      EXPECT_GT(now.frames, last.frames) << "the animation stopped";
      EXPECT_EQ(now.others, others_);
      last = now;
    }
  }

  std::string others_;  // as the page saw them before the tools
  int looks_ = 0;
};

// The tools opened, used (the console) and closed, by their window or by the
// relay cutting a front end that stopped reading: the page sees nothing of
// it, however the focus moves meanwhile.
TEST_F(ChromiumToolsUnseen, OpeningUsingAndClosingTheToolsChangesNothingThePageSees) {
  OpenWatched();
  ExpectUnseen("before the tools");

  // The tools' window: the console runs a line in the page, the focus goes
  // to the window, which is then closed.
  ASSERT_NO_FATAL_FAILURE(OpenTools());
  ASSERT_TRUE(FrontEndShowsThePage());
  ASSERT_TRUE(RunInConsole(L"document.title='typed '+(6*7)"));
  ASSERT_TRUE(PumpUntil([&]() { return Contains(page_->titles, "typed 42"); }, 30000));
  page_->browser->GetHost()->SetFocus(false);
  ExpectUnseen("the tools open, the page without the focus");
  page_->browser->GetHost()->SetFocus(true);
  ExpectUnseen("the tools open, the page focused");
  PostMessageW(window_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&]() { return tools_->closed > 0; }));
  ASSERT_TRUE(PumpUntil([&]() { return cef_test::EnginePageCount() == 1; }));
  ExpectUnseen("the tools' window closed");

  // A front end of the test's own that asks for big answers and reads none:
  // the relay cuts it.
  std::unique_ptr<cef_internal::EngineDevTools> link = StartLink();
  ASSERT_TRUE(link);
  testutil::WsClient front(RelayAddress(*link));
  ASSERT_EQ(front.Open(), "HTTP/1.1 101 Switching Protocols");
  front.SendText(R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"frames"}})");
  ASSERT_TRUE(PumpUntil([&]() { return front.Readable(0); }));
  ASSERT_NE(front.Receive().find(R"("id":1)"), std::string::npos);
  ExpectUnseen("a front end of the test's own attached");
  for (int id = 2; id < 14; ++id) {
    front.SendText(R"({"id":)" + std::to_string(id) +
                   R"x(,"method":"Runtime.evaluate","params":{"expression":"'x'.repeat(8e6)",)x"
                   R"("returnByValue":true}})");
  }
  // The runtime's log says when it cut the front end.
  const std::wstring log = base::GetModuleDirectory() + L"debug.log";
  ASSERT_TRUE(PumpUntil(
      [&]() {
        return testutil::ReadBytes(log).find("the front end stopped reading") != std::string::npos;
      },
      60000));
  ExpectUnseen("the front end cut");
  EXPECT_TRUE(front.WaitForEnd());
}

}  // namespace
