// The real page engine when things go wrong or end: an engine that died
// while nobody looked, history as each load ends, downloads started in a
// frame, the refusals a page keeps, and shutdown with work still queued.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_parser.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "page_handler.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/chromium_page.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"

namespace {

using testutil::PumpUntil;
namespace json = cef_internal::json;

// Back and forward as a handler sees them.
typedef std::pair<bool, bool> Moves;

// Records what the history allows at each load's end: as told with the
// loading state, and as the browser answers then.
class HistoryClient : public testutil::RecordingClient {
 public:
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool loading, bool back, bool forward) override {
    if (!loading) stopped.push_back({back, forward});
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, int status) override {
    ended.push_back({b->CanGoBack(), b->CanGoForward()});
    RecordingClient::OnLoadEnd(b, f, status);
  }
  std::vector<Moves> stopped, ended;
};

// Our own scheme: side://pubg/holder/NAME holds a frame that downloads NAME
// as it loads; any other address is a page that shows it.
CefRefPtr<CefResourceHandler> SidePage(CefRefPtr<CefRequest> r) {
  std::string url = r->GetURL().ToString();
  std::string body = "<title>side</title>" + url;
  const std::string holder = "side://pubg/holder/", inner = "side://pubg/inner/";
  if (url.compare(0, holder.size(), holder) == 0)
    body = "<iframe src='" + inner + url.substr(holder.size()) + "'></iframe>";
  if (url.compare(0, inner.size(), inner) == 0) {
    body = "<a id=a href='data:application/octet-stream;base64,SGVsbG8=' download='" +
           url.substr(inner.size()) +
           "'>x</a><script>document.getElementById('a').click()</script>";
  }
  return new testutil::BodyHandler("text/html", body);
}

// Asks for a windowless browser of c; it opens in a later round of tasks.
bool CreateBrowser(CefRefPtr<testutil::RecordingClient> c, const std::string& url) {
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  return CefBrowserHost::CreateBrowser(info, c.get(), url, CefBrowserSettings(), nullptr);
}

// The engine's connection, seen without running the UI thread's tasks.
bool EngineConnectionClosed() {
  cef_internal::DevToolsClient* client = cef_internal::Engine::Get().running();
  return !client || client->closed();
}

class ChromiumRecovery : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    std::wstring cache = cache_.path();
    ASSERT_TRUE(testutil::InitializeWithCache(cache.substr(0, cache.size() - 1)));
    CefRegisterSchemeHandlerFactory("side", "pubg", new testutil::HandlerFactory(SidePage));
  }
  void TearDown() override {
    CefShutdown();
    EXPECT_EQ(cef_internal::Engine::Get().running(), nullptr) << "the engine ends with the runtime";
  }

  template <class C = testutil::RecordingClient>
  CefRefPtr<C> Open(const std::string& url) {
    CefRefPtr<C> client = new C();
    EXPECT_TRUE(CreateBrowser(client, url));
    EXPECT_TRUE(PumpUntil([&]() { return client->browser.get() != nullptr; }));
    return client;
  }

  void Close(CefRefPtr<testutil::RecordingClient> c) {
    c->browser->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(PumpUntil([&]() { return c->closed > 0; }));
  }

  testutil::TempDir cache_;
};

// Work queued before the engine died runs before its end is reported on
// the UI thread: the end must still reach the page, which then loads anew.
TEST_F(ChromiumRecovery, AnEngineThatDiedUnseenIsToldBeforeItsNextUse) {
  const char* const kQueued[] = {"a mouse move", "a new browser"};
  for (const char* queued : kQueued) {
    SCOPED_TRACE(queued);
    CefRefPtr<testutil::RecordingClient> c = Open(testutil::DataUrl("<title>one</title>before"));
    ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0; }, 60000));
    unsigned long pid = cef_test::EnginePid();
    ASSERT_NE(pid, 0u);
    CefRefPtr<testutil::RecordingClient> next = new testutil::RecordingClient();
    if (queued == kQueued[0]) {
      CefMouseEvent e;
      e.x = 10;
      e.y = 10;
      c->browser->GetHost()->SendMouseMoveEvent(e, false);
    } else {
      ASSERT_TRUE(CreateBrowser(next, testutil::DataUrl("<title>next</title>n")));
    }
    testutil::KillLinuxProcess(pid);
    DWORD start = GetTickCount();
    while (!EngineConnectionClosed() && GetTickCount() - start < 30000) Sleep(10);
    ASSERT_TRUE(EngineConnectionClosed());

    ASSERT_TRUE(PumpUntil([&]() { return !c->terminated.empty(); }));
    EXPECT_EQ(c->terminated, std::vector<cef_termination_status_t>{TS_PROCESS_WAS_KILLED});
    c->browser->GetMainFrame()->LoadURL(testutil::DataUrl("<title>two</title>after"));
    EXPECT_TRUE(PumpUntil([&]() { return c->loads == 2; }, 60000)) << "the page loads again";
    EXPECT_EQ(c->address.substr(0, 5), "data:");
    if (next->created) {
      EXPECT_TRUE(PumpUntil([&]() { return next->loads > 0; }, 60000));
      EXPECT_TRUE(next->terminated.empty()) << "a page the dead engine never served";
      Close(next);
    }
    Close(c);
  }
}

// Asked as a page commits, the engine may answer that the page is not the
// active one yet; by the time a load has ended the history is its own. (A
// page the engine keeps for going back and forth comes back without a load
// end of its own; its loading still stops.)
TEST_F(ChromiumRecovery, TheHistoryIsTheLoadsOwnWhenItEnds) {
  CefRefPtr<HistoryClient> c = Open<HistoryClient>(testutil::DataUrl("<title>a</title>a"));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1 && c->stopped.size() == 1; }, 60000));
  EXPECT_EQ(c->ended.back(), Moves(false, false));
  EXPECT_EQ(c->stopped.back(), Moves(false, false));
  // Each step crosses between the engine's processes (data: and our scheme).
  const struct {
    const char* step;
    Moves after;
  } kSteps[] = {
      {"side://pubg/b", {true, false}}, {"back", {false, true}}, {"forward", {true, false}},
      {"data", {true, false}},          {"back", {true, true}},  {"back", {false, true}},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.step);
    std::string step = s.step;
    size_t stops = c->stopped.size(), ends = c->ended.size();
    if (step == "back")
      c->browser->GoBack();
    else if (step == "forward")
      c->browser->GoForward();
    else
      c->browser->GetMainFrame()->LoadURL(step == "data" ? testutil::DataUrl("<title>c</title>c")
                                                         : step);
    ASSERT_TRUE(PumpUntil([&]() { return c->stopped.size() == stops + 1; }, 60000));
    EXPECT_EQ(c->stopped.back(), s.after) << "when the loading stopped";
    ASSERT_EQ(c->ended.size(), ends + 1) << "every step is a load of its own";
    EXPECT_EQ(c->ended.back(), s.after) << "when the load ended";
    EXPECT_EQ(Moves(c->browser->CanGoBack(), c->browser->CanGoForward()), s.after);
  }
}

// Each of two pages downloads from a frame of its own: each download goes
// to the browser holding that frame.
TEST_F(ChromiumRecovery, ADownloadFromAFrameGoesToTheBrowserHoldingIt) {
  testutil::TempDir where;
  const char* const kNames[] = {"first.bin", "second.bin"};
  std::vector<CefRefPtr<testutil::RecordingClient>> clients;
  for (const char* name : kNames) {
    CefRefPtr<testutil::RecordingClient> c = new testutil::RecordingClient();
    c->download_path = where / CefString(name).ToWString();
    ASSERT_TRUE(CreateBrowser(c, "side://pubg/holder/" + std::string(name)));
    clients.push_back(c);
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(kNames[i]);
    CefRefPtr<testutil::RecordingClient> c = clients[i];
    ASSERT_TRUE(PumpUntil([&]() { return !c->download_done.empty(); }, 60000));
    EXPECT_EQ(c->download_name, kNames[i]);
    EXPECT_EQ(std::count_if(c->events.begin(), c->events.end(),
                            [](const std::string& e) { return e.compare(0, 9, "download ") == 0; }),
              1)
        << "the other's download came here";
    EXPECT_EQ(testutil::ReadBytes(c->download_done), "Hello");
  }
}

// A browser still waiting to be created when the runtime shuts down is
// never opened, and no engine is started for it.
TEST_F(ChromiumRecovery, ShutdownOpensNoBrowserStillQueued) {
  CefRefPtr<testutil::RecordingClient> c = Open(testutil::DataUrl("open"));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0; }, 60000));
  CefRefPtr<testutil::RecordingClient> queued = new testutil::RecordingClient();
  ASSERT_TRUE(CreateBrowser(queued, testutil::DataUrl("queued")));
  CefShutdown();
  EXPECT_EQ(c->closed, 1);
  EXPECT_EQ(queued->created, queued->closed) << "a browser opened is closed";
  EXPECT_EQ(cef_internal::Engine::Get().running(), nullptr) << "no engine outlives the runtime";
}

// Stands in for a browser: every request is refused by the program.
class RefusingHost : public cef_internal::PageHost {
 public:
  CefRefPtr<CefBrowser> Browser() override { return nullptr; }
  CefRefPtr<CefFrame> MainFrame() override { return nullptr; }
  CefRefPtr<CefClient> Client() override { return nullptr; }
  void Fetch(CefRefPtr<CefRequest>,
             std::function<void(const cef_internal::FetchResult&)> done) override {
    cef_internal::FetchResult refused;
    refused.error = ERR_ACCESS_DENIED;
    done(refused);
  }
  void ToRenderer(uint32_t, const std::string&) override {}
  bool IsClosing() override { return false; }
  bool Transparent() override { return false; }
  void OpenPopup(const std::string&, cef_window_open_disposition_t, bool) override {}
  void Download(const std::string&, const std::string&, const std::string&) override {}
  void CertificateError(const std::string&, cef_errorcode_t, CefRefPtr<CefSSLInfo>) override {}
};

// A page keeps a refusal only for its document's failure report: the many
// refused parts of a page leave nothing behind.
TEST(ChromiumPageRefusals, RefusedPartsOfAPageAreNotKept) {
  RefusingHost host;
  cef_internal::ChromiumPage page(&host);
  for (int i = 0; i < 200; ++i) {
    std::string n = std::to_string(i);
    page.OnEvent("Fetch.requestPaused",
                 json::Value{{"requestId", "interception-" + n},
                             {"networkId", "request-" + n},
                             {"resourceType", i % 2 ? "Image" : "Script"},
                             {"frameId", "frame"},
                             {"request", json::Value{{"url", "http://parts.invalid/" + n},
                                                     {"method", "GET"}}}});
  }
  EXPECT_EQ(page.refusals_held(), 0u);
}

}  // namespace
