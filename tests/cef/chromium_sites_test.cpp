// What sites see of the real page engine: windows they open (the engine's
// window is closed before anything of it loads or runs, and the client hears
// of it). Pages come from loopback servers that keep every request they got.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cef_app.h"
#include "cef_client.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "loopback_server.h"
#include "mutate.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/chromium_page.h"
#include "src/json.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"

namespace {

using testutil::LoopbackServer;
using testutil::PumpUntil;
namespace json = cef_internal::json;

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(ChromiumPopupsUnits, WindowOpensGiveTheirDispositionNameAndFeatures) {
  const struct {
    const char* event;
    const char* name;
    cef_window_open_disposition_t disposition;
    int width;
  } kCases[] = {
      // A link: every bar, so a tab; "_blank" names no window.
      {R"({"url":"http://a/","windowName":"_blank","userGesture":true,"windowFeatures":)"
       R"(["menubar","toolbar","status","scrollbars","resizable","noopener"]})",
       "", WOD_NEW_FOREGROUND_TAB, 0},
      // A sized window.open without bars: a pop-up.
      {R"({"url":"http://a/","windowName":"side","userGesture":true,"windowFeatures":)"
       R"(["width=300","resizable"]})",
       "side", WOD_NEW_POPUP, 300},
      {R"({"url":"http://a/","windowName":"x","windowFeatures":[]})", "x", WOD_NEW_FOREGROUND_TAB,
       0},
  };
  for (const auto& k : kCases) {
    json::Value p;
    ASSERT_TRUE(json::Parse(k.event, &p));
    const cef_internal::WindowOpening w = cef_internal::ReadWindowOpen(p);
    EXPECT_EQ(w.name, k.name) << k.event;
    EXPECT_EQ(w.disposition, k.disposition) << k.event;
    EXPECT_EQ(w.features.widthSet, k.width ? 1 : 0) << k.event;
    EXPECT_EQ(w.features.width, k.width) << k.event;
    EXPECT_EQ(w.url, "http://a/");
  }
}

// Window opens as the engine tells them, mutated: nothing crashes or hangs,
// and what the client is told is one of the two dispositions, names a window
// ("_blank" names none) and keeps the address.
TEST(ChromiumPopupsUnits, PropertyMutatedWindowOpens) {
  const std::vector<std::string> pieces = {
      "\"", "{", "}", "[", "]", ":", ",", "windowFeatures", "width=", "menubar", "toolbar",
      "status", "scrollbars", "_blank", "12", "-1", "\xE4\xB8\xAD", std::string(1, '\0')};
  const std::string open_seed =
      R"({"url":"http://127.0.0.1/p","windowName":"side","userGesture":true,)"
      R"("windowFeatures":["menubar","toolbar","status","scrollbars","width=300","left=5"]})";
  std::mt19937 rng(3105);
  for (int round = 0; round < 100000; ++round) {
    std::string open = open_seed;
    for (int n = 1 + rng() % 6; n > 0; --n) testutil::MutateOnce(open, rng, pieces);
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << open);
    json::Value event;
    if (!json::Parse(open, &event)) continue;
    const cef_internal::WindowOpening w = cef_internal::ReadWindowOpen(event);
    ASSERT_NE(w.name, "_blank");
    ASSERT_TRUE(w.disposition == WOD_NEW_FOREGROUND_TAB || w.disposition == WOD_NEW_POPUP);
    ASSERT_EQ(w.url, json::Str(event, "url"));
  }
}

void Click(CefRefPtr<CefBrowserHost> host, int x, int y) {
  CefMouseEvent e;
  e.x = x;
  e.y = y;
  host->SendMouseMoveEvent(e, false);
  host->SendMouseClickEvent(e, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(e, MBT_LEFT, true, 1);
}

// A runtime with the real engine, started by each test with its settings.
class EngineSites : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
  }
  void TearDown() override { Stop(); }

  bool Start(CefSettings settings = CefSettings()) {
    std::wstring cache = profile_.path();
    cache.pop_back();
    profile_unix_ = cef_internal::UnixPath(profile_ / L"engine");
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 1;
    settings.cache_path = cache;
    started_ = CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                             new testutil::EngineTestApp(), nullptr);
    return started_ && cef_internal::ChromiumChosen();
  }
  void Stop() {
    if (!started_) return;
    started_ = false;
    CefShutdown();
    // Nothing of the engine outlives the runtime.
    EXPECT_TRUE(
        PumpUntil([&]() { return testutil::ProcessesNaming(profile_unix_).empty(); }, 10000));
  }

  template <class C>
  void Open(const std::string& url, CefRefPtr<C> client) {
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(PumpUntil([&]() { return client->browser.get() != nullptr; }));
  }

  testutil::TempDir profile_;
  std::string profile_unix_;
  bool started_ = false;
};

// What the client is asked about each window a page opens.
class PopupClient : public testutil::RecordingClient {
 public:
  bool OnBeforePopup(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, const CefString& url,
                     const CefString& name, cef_window_open_disposition_t d, bool gesture,
                     const CefPopupFeatures& features, CefWindowInfo& info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_js) override {
    opened.push_back(url.ToString() + " name=" + name.ToString() + " " + std::to_string(d) + " " +
                     std::to_string(gesture));
    pages_then.push_back(cef_test::EnginePageCount());
    return RecordingClient::OnBeforePopup(b, f, url, name, d, gesture, features, info, client,
                                          settings, no_js);
  }
  std::vector<std::string> opened;
  std::vector<int> pages_then;  // the engine's pages as the client was told
};

class ChromiumPopups : public EngineSites {};

// A pop-up's page, if it ever ran, would leave a mark where its opener can
// read it and ask its server for one more thing.
const char kPopupPage[] =
    "<script>localStorage.setItem('ran', location.href); fetch('/ran')</script>ran";

// Every way a page opens a window, each clicked as a user would: the client
// hears of it with its address, name and disposition; the engine's window
// made no request and ran nothing; and the opener goes on.
TEST_F(ChromiumPopups, ACancelledPopupMakesNoRequestAndRunsNothing) {
  ASSERT_TRUE(Start());
  LoopbackServer site, other(std::string(), "127.0.0.2");
  const std::string row = "style='display:block;margin:0;border:0;width:200px;height:40px'";
  site.Add("/opener",
           "<body style='margin:0'>"
           "<a href='/popup?link' target=_blank " + row + ">link</a>"
           "<button " + row + " onclick=\"var w = window.open('/popup?open', 'side', "
           "'width=300,height=200'); document.title = 'opened ' + typeof w\">open</button>"
           "<form method=post action='/popup?form' target=_blank style='margin:0'>"
           "<input type=hidden name=x value=1><button " + row + ">form</button></form>"
           "<iframe src='" + other.origin() + "/frame' " + row + "></iframe>"
           "<script>onload = function() { document.title = 'ready' }</script></body>");
  site.Add("/popup", kPopupPage);
  other.Add("/frame", "<body style='margin:0'><a href='/popup?frame' target=_blank " + row +
                          ">link</a></body>");
  other.Add("/popup", kPopupPage);
  const struct {
    const char* how;
    int y;
    LoopbackServer* server;
    const char* path;
    const char* rest;  // name, disposition, gesture
  } kCases[] = {
      {"a target=_blank link", 20, &site, "/popup?link", " name= 3 1"},
      {"window.open with a gesture", 60, &site, "/popup?open", " name=side 5 1"},
      {"a form posted to _blank", 100, &site, "/popup?form", " name= 3 1"},
      {"a link in another site's iframe", 140, &other, "/popup?frame", " name= 3 1"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.how);
    CefRefPtr<PopupClient> c = new PopupClient();
    Open(site.origin() + "/opener", c);
    ASSERT_TRUE(PumpUntil([&]() { return Contains(c->titles, "ready") && c->frames > 0; }));
    Click(c->browser->GetHost(), 20, k.y);
    ASSERT_TRUE(PumpUntil([&]() { return !c->opened.empty(); }));
    EXPECT_EQ(c->opened[0], k.server->origin() + k.path + k.rest);
    // The opener's script goes on and finds no mark of the pop-up.
    c->browser->GetMainFrame()->ExecuteJavaScript(
        "document.title = 'later ' + localStorage.getItem('ran')", "", 0);
    EXPECT_TRUE(PumpUntil([&]() { return Contains(c->titles, "later null"); }));
    if (std::string(k.path) == "/popup?open") {
      EXPECT_TRUE(Contains(c->titles, "opened object")) << "window.open returned";
    }
    EXPECT_EQ(c->pages_then[0], 1) << "the engine's window was gone before the client heard";
    for (LoopbackServer* server : {&site, &other}) {
      EXPECT_EQ(server->Count("/popup"), 0) << server->origin();
      EXPECT_EQ(server->Count("/ran"), 0) << server->origin();
    }
    EXPECT_EQ(c->opened.size(), 1u);
    c->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&]() { return c->closed; }));
  }
}

}  // namespace
