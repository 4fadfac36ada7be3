// The real page engine when things go wrong or end: an engine that died
// (while nobody looked, or twice, or at every start) and the pages it brings
// back, a page's target closed behind the runtime's back, history as each
// load ends, downloads started in a frame, the refusals a page keeps, and
// shutdown with work still queued. Some run against a stand-in engine
// (fake_engine_child.exe) that answers in a chosen way or can't stay up.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"
#include "browserless_host.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_parser.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "engine_tests.h"
#include "loopback_server.h"
#include "page_access.h"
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

// Waits, without running the UI thread's tasks, until the engine's
// connection has ended; false when it doesn't.
bool AwaitEngineEnd() {
  DWORD start = GetTickCount();
  while (!EngineConnectionClosed() && GetTickCount() - start < 30000) Sleep(10);
  return EngineConnectionClosed();
}

// Kills the engine's browser process and waits until its end is seen.
bool KillEngine() {
  unsigned long pid = cef_test::EnginePid();
  if (!pid) return false;
  testutil::KillLinuxProcess(pid);
  return AwaitEngineEnd();
}

// A client without a request handler, as the program's own: it never hears
// that the renderer ended.
class QuietClient : public testutil::RecordingClient {
 public:
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return nullptr; }
};

// Loads reload_to when told the renderer ended, as a client that brings its
// page back itself.
class ReloadingClient : public testutil::RecordingClient {
 public:
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> b, TerminationStatus status) override {
    RecordingClient::OnRenderProcessTerminated(b, status);
    if (!reload_to.empty()) b->GetMainFrame()->LoadURL(reload_to);
  }
  std::string reload_to;
};

// The engine's target of the client's page; empty when it has none.
std::string TargetOf(CefRefPtr<testutil::RecordingClient> c) {
  std::string target;
  cef_internal::PostToPage(c->browser, [&](cef_internal::PageHost* host, cef_internal::Page*) {
    target = cef_internal::Engine::Get().TargetOf(host);
  });
  PumpUntil([&]() { return !target.empty(); });
  return target;
}

// How often line is among the client's events.
long Count(CefRefPtr<testutil::RecordingClient> c, const std::string& line) {
  return std::count(c->events.begin(), c->events.end(), line);
}

// The page's text, read through the runtime.
std::string Text(CefRefPtr<testutil::RecordingClient> c) {
  CefRefPtr<testutil::StringGetter> g = new testutil::StringGetter();
  c->browser->GetMainFrame()->GetText(g.get());
  return PumpUntil([&]() { return g->done; }) ? g->text : std::string();
}

// Whether the last frame is the notice that no engine serves the page: the
// view's size, white but for dark text across the middle third.
bool ShowsNotice(CefRefPtr<testutil::RecordingClient> c) {
  const int w = static_cast<int>(c->width * c->scale), h = static_cast<int>(c->height * c->scale);
  if (c->frame_w != w || c->frame_h != h) return false;
  int dark = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = c->Pixel(x, y);
      const bool white = p == 0xFFFFFF;
      const bool text = (p & 0xFF) < 0x90 && ((p >> 8) & 0xFF) < 0x90 && (p >> 16) < 0x90;
      if (y < h / 3 || y >= h - h / 3) {
        if (!white) return false;
      } else if (text) {
        ++dark;
      }
    }
  }
  return dark > 30;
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
  CefRefPtr<C> Open(const std::string& url, CefRefPtr<C> client = new C()) {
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
// the UI thread: the end must still reach the page, whose client's own load
// there is the only one (the runtime doesn't bring the page back as well).
TEST_F(ChromiumRecovery, AnEngineThatDiedUnseenIsToldBeforeItsNextUse) {
  const char* const kQueued[] = {"a mouse move", "a new browser"};
  const std::string one = testutil::DataUrl("<title>one</title>before");
  const std::string two = testutil::DataUrl("<title>two</title>after");
  for (const char* queued : kQueued) {
    SCOPED_TRACE(queued);
    CefRefPtr<ReloadingClient> c = new ReloadingClient();
    c->reload_to = two;
    Open(one, c);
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
    EXPECT_TRUE(PumpUntil([&]() { return c->loads == 2; }, 60000)) << "the page loads again";
    EXPECT_EQ(c->address, two);
    EXPECT_EQ(Count(c, "address " + one), 1) << "the page was not brought back at its address";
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

// Turns the page red by a script, which a page loaded again undoes.
void TurnRed(CefRefPtr<testutil::RecordingClient> c) {
  c->browser->GetMainFrame()->ExecuteJavaScript("document.body.style.background='#f00'", "", 0);
  ASSERT_TRUE(PumpUntil([&]() { return c->Pixel(10, 10) == 0xFF0000; }, 30000));
}

// A page of each kind, shown by a client that has no request handler: after
// the engine is killed, each comes back by itself where it was (painted
// anew: before the kill a script made it red).
TEST_F(ChromiumRecovery, EveryPageComesBackByItselfWhereItWas) {
  int closed_port = 0;
  {
    const base::ScopedWinsock winsock;
    testutil::BoundLoopbackSocket(&closed_port);  // closed again at once
  }
  ASSERT_NE(closed_port, 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
  testutil::LoopbackServer held("", testutil::LoopbackServer::kHold);
  const std::string blue = testutil::DataUrl("<body style='margin:0;background:#00f'>blue");
  const std::string green = testutil::DataUrl("<body style='margin:0;background:#0f0'>green");
  struct Case {
    const char* name;
    std::function<void(CefRefPtr<QuietClient>)> open;          // until it shows
    std::function<bool(CefRefPtr<QuietClient>, int)> is_back;  // after the kill, loads before
  };
  const Case kCases[] = {
      {"a committed address at twice the scale",
       [&](CefRefPtr<QuietClient> c) {
         c->width = 200;
         c->height = 100;
         c->scale = 2;
         Open(blue, c);
         ASSERT_TRUE(PumpUntil([&]() { return c->Pixel(300, 150) == 0x0000FF; }, 60000));
         TurnRed(c);
       },
       [&](CefRefPtr<QuietClient> c, int loads) {
         return c->loads > loads && c->address == blue && c->frame_w == 400 &&
                c->Pixel(300, 150) == 0x0000FF;
       }},
      {"a text with an address of its own",
       [&](CefRefPtr<QuietClient> c) {
         Open("", c);
         c->browser->GetMainFrame()->LoadString("<p>text with an address", "http://text.invalid/");
         ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }, 60000));
       },
       [&](CefRefPtr<QuietClient> c, int loads) {
         return c->loads > loads && c->address == "http://text.invalid/" &&
                Text(c) == "text with an address";
       }},
      {"a text without one",
       [&](CefRefPtr<QuietClient> c) {
         Open("", c);
         c->browser->GetMainFrame()->LoadString("<p>text alone", "about:blank");
         ASSERT_TRUE(PumpUntil([&]() { return Text(c) == "text alone"; }, 60000));
       },
       [&](CefRefPtr<QuietClient> c, int loads) {
         return c->loads > loads && Text(c) == "text alone";
       }},
      {"an error page",
       [&](CefRefPtr<QuietClient> c) {
         Open(refused, c);
         ASSERT_TRUE(PumpUntil([&]() { return c->errors.size() == 1; }, 60000));
       },
       [&](CefRefPtr<QuietClient> c, int) {
         return c->errors.size() == 2 && c->errors[1] == c->errors[0] && c->address == refused;
       }},
      {"the first address, still loading",
       [&](CefRefPtr<QuietClient> c) {
         Open(held.url(), c);
         ASSERT_TRUE(PumpUntil([&]() { return held.requests() == 1; }, 60000));
       },
       [&](CefRefPtr<QuietClient>, int) { return held.requests() == 2; }},
      {"a hidden page",
       [&](CefRefPtr<QuietClient> c) {
         Open(green, c);
         ASSERT_TRUE(PumpUntil([&]() { return c->Pixel(10, 10) == 0x00FF00; }, 60000));
         TurnRed(c);
         c->browser->GetHost()->WasHidden(true);
       },
       [&](CefRefPtr<QuietClient> c, int loads) {
         if (c->loads <= loads) return false;
         c->browser->GetHost()->WasHidden(false);
         return PumpUntil([&]() { return c->Pixel(10, 10) == 0x00FF00; }, 30000);
       }},
  };
  std::vector<CefRefPtr<QuietClient>> clients;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    clients.push_back(new QuietClient());
    k.open(clients.back());
  }
  // One client with a request handler hears it once.
  CefRefPtr<testutil::RecordingClient> told = Open(blue);
  ASSERT_TRUE(PumpUntil([&]() { return told->loads == 1; }, 60000));
  const unsigned long pid = cef_test::EnginePid();
  std::vector<int> loads;
  for (const auto& c : clients) loads.push_back(c->loads);
  ASSERT_TRUE(KillEngine());

  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    CefRefPtr<QuietClient> c = clients[i];
    EXPECT_TRUE(PumpUntil([&]() { return kCases[i].is_back(c, loads[i]); }, 60000))
        << "loads " << c->loads << ", address " << c->address;
  }
  EXPECT_TRUE(PumpUntil([&]() { return told->loads == 2; }, 60000));
  EXPECT_EQ(told->terminated, std::vector<cef_termination_status_t>{TS_PROCESS_WAS_KILLED});
  EXPECT_NE(cef_test::EnginePid(), pid);
  EXPECT_EQ(cef_test::EnginePageCount(), static_cast<int>(clients.size()) + 1);
}

const char kClickCounter[] =
    "<title>waiting</title><body style='margin:0;height:100%' "
    "onclick=\"document.title='clicked '+(++window.n)\"><script>window.n=0</script>clicks";

// Killed twice in a row, the page comes back each time and takes clicks; its
// client hears of each end once.
TEST_F(ChromiumRecovery, APageComesBackAfterEachOfTwoKills) {
  const std::string page = testutil::DataUrl(kClickCounter);
  CefRefPtr<testutil::RecordingClient> c = Open(page);
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }, 60000));
  for (int kill = 1; kill <= 2; ++kill) {
    SCOPED_TRACE(kill);
    ASSERT_TRUE(KillEngine());
    ASSERT_TRUE(PumpUntil([&]() { return c->loads == kill + 1; }, 60000));
    EXPECT_EQ(c->address, page);
    testutil::Click(c->browser->GetHost(), 20, 20);
    EXPECT_TRUE(
        PumpUntil([&]() { return !c->titles.empty() && c->titles.back() == "clicked 1"; }, 30000))
        << (c->titles.empty() ? "" : c->titles.back());
  }
  EXPECT_EQ(c->terminated,
            (std::vector<cef_termination_status_t>{TS_PROCESS_WAS_KILLED, TS_PROCESS_WAS_KILLED}));
}

// The page's target closed behind the runtime's back (as the engine's own
// shortcuts or a script can): the page gets a new one, comes back at its
// address and takes clicks; nobody hears of a renderer end.
TEST_F(ChromiumRecovery, APageWhoseTargetIsClosedComesBack) {
  const std::string page = testutil::DataUrl(kClickCounter);
  CefRefPtr<testutil::RecordingClient> c = Open(page);
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }, 60000));
  const std::string target = TargetOf(c);
  ASSERT_FALSE(target.empty());
  cef_internal::Engine::Get().running()->Send("Target.closeTarget",
                                              json::Value{{"targetId", target}}, "", nullptr);
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 2; }, 60000));
  EXPECT_EQ(c->address, page);
  testutil::Click(c->browser->GetHost(), 20, 20);
  EXPECT_TRUE(PumpUntil([&]() { return !c->titles.empty() && c->titles.back() == "clicked 1"; }))
      << (c->titles.empty() ? "" : c->titles.back());
  EXPECT_TRUE(c->terminated.empty());
  EXPECT_EQ(cef_test::EnginePageCount(), 1);
}

// No engine can start (its profile folder can't be made): the view says so
// instead of staying blank, its client hears it once, and a load asked for
// then is told nothing new.
TEST_F(ChromiumRecovery, WithoutAnEngineTheViewSaysSo) {
  CefShutdown();
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir / L"blocked", "a file where the cache folder would be"));
  ASSERT_TRUE(testutil::InitializeWithCache(dir / L"blocked"));
  CefRefPtr<testutil::RecordingClient> c = Open(testutil::DataUrl("never shown"));
  ASSERT_TRUE(PumpUntil([&]() { return ShowsNotice(c); }))
      << c->frames << " frames of " << c->frame_w << "x" << c->frame_h;
  EXPECT_EQ(c->terminated, std::vector<cef_termination_status_t>{TS_ABNORMAL_TERMINATION});
  // Also at another size and scale.
  c->width = 150;
  c->scale = 2;
  c->browser->GetHost()->WasResized();
  EXPECT_TRUE(PumpUntil([&]() { return ShowsNotice(c); }));
  const int frames = c->frames;
  c->browser->GetMainFrame()->LoadURL(testutil::DataUrl("still never shown"));
  EXPECT_TRUE(PumpUntil([&]() { return c->frames > frames && ShowsNotice(c); }));
  EXPECT_EQ(c->terminated.size(), 1u);
  EXPECT_EQ(c->loads, 0);
}

// A page keeps a refusal only for its document's failure report: the many
// refused parts of a page leave nothing behind.
TEST(ChromiumPageRefusals, RefusedPartsOfAPageAreNotKept) {
  testutil::BrowserlessHost host;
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

// The runtime over the stand-in engine, started by every page that needs one.
class FakeEngine : public ChromiumRecovery {
 protected:
  void SetUp() override {
    ChromiumRecovery::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(SetEnvironmentVariableW(L"FAKE_ENGINE_LOG", (log_ / L"log").c_str()));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program = program.substr(0, program.rfind(L'\\') + 1) + L"fake_engine_child.exe";
    cef_internal::EngineLaunch launch;
    launch.perl = testutil::Utf8(program);  // the program started; the rest are its arguments
    launch.bridge = "bridge";
    launch.chromium = "engine";
    launch.profile = "profile";
    cef_internal::Engine::Get().UseLaunch(launch);
  }
  void TearDown() override {
    ChromiumRecovery::TearDown();
    SetEnvironmentVariableW(L"FAKE_ENGINE_LOG", nullptr);
    SetEnvironmentVariableW(L"FAKE_ENGINE_MODE", nullptr);
  }

  // What the engines were asked so far for the program's pages, a line
  // each: not for the engine's own pages (the one it reads its brands from,
  // the clipboard helper), known by what they load.
  std::vector<std::string> Log() {
    std::vector<std::pair<std::string, std::string>> lines;  // target, line
    std::set<std::string> own;
    std::string text = testutil::ReadBytes(log_ / L"log");
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      const size_t space = line.find(' ');
      if (space == std::string::npos) {
        lines.push_back({"", line});
        continue;
      }
      const std::string target = line.substr(0, space), what = line.substr(space + 1);
      if (what == "navigate chrome://version/" ||
          what.rfind("navigate https://clipboard.quorvale.invalid/", 0) == 0)
        own.insert(target);
      lines.push_back({target, what});
    }
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (!own.count(line.first)) out.push_back(line.second);
    return out;
  }
  long Starts() {
    std::vector<std::string> lines = Log();
    return std::count(lines.begin(), lines.end(), "start");
  }
  // Ends the running engine at once.
  static void EndEngine() {
    cef_internal::Engine::Get().running()->Send("Test.exit", json::Value::object(), "", nullptr);
  }

  testutil::TempDir log_;
};

// A client that loads again when told of the engine's end makes the page's
// only load: the runtime's own bringing back does not load it once more.
TEST_F(FakeEngine, AClientsOwnLoadIsThePagesOnlyLoadAfterTheEngineEnded) {
  CefRefPtr<ReloadingClient> c = new ReloadingClient();
  c->reload_to = "http://fake.invalid/b";
  Open("http://fake.invalid/a", c);
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  EndEngine();
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 2; }));
  testutil::PumpFor(500);
  EXPECT_EQ(c->loads, 2);
  EXPECT_EQ(c->address, "http://fake.invalid/b");
  EXPECT_EQ(Count(c, "address http://fake.invalid/a"), 1);
  EXPECT_EQ(Count(c, "address http://fake.invalid/b"), 1);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "navigate http://fake.invalid/b"), 1);
  EXPECT_EQ(c->terminated, std::vector<cef_termination_status_t>{TS_PROCESS_WAS_KILLED});
  EXPECT_EQ(Starts(), 2);
}

// An engine that ends as soon as it starts is started again a few times,
// then the view says so; the client hears of it once. A load the client
// asks for then starts it once more, and no more.
TEST_F(FakeEngine, AnEngineThatCantStayUpIsStartedAFewTimesThenTheViewSaysSo) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"FAKE_ENGINE_MODE", L"exit"));
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return ShowsNotice(c); }, 60000));
  EXPECT_EQ(Starts(), 3);
  EXPECT_EQ(c->terminated.size(), 1u);
  const int frames = c->frames;
  c->browser->GetMainFrame()->LoadURL("http://fake.invalid/b");
  ASSERT_TRUE(PumpUntil([&]() { return c->frames > frames && ShowsNotice(c); }, 60000));
  testutil::PumpFor(500);
  EXPECT_EQ(Starts(), 4);
  EXPECT_EQ(cef_internal::Engine::Get().running(), nullptr);
  // A reload, with nothing to reload, starts one too.
  c->browser->Reload();
  ASSERT_TRUE(PumpUntil([&]() { return Starts() == 5; }, 60000));
  ASSERT_TRUE(PumpUntil([&]() { return !cef_internal::Engine::Get().running(); }, 60000));
  testutil::PumpFor(500);
  EXPECT_EQ(Starts(), 5);
  EXPECT_TRUE(ShowsNotice(c));
  EXPECT_EQ(c->terminated.size(), 1u);
  EXPECT_EQ(c->loads, 0);
}

// A page whose target keeps going away comes back each time, but after a
// few times in a row without a load the program asked for, it comes back
// empty rather than at its address (a page that closes itself as it loads
// would otherwise load forever).
TEST_F(FakeEngine, APageThatKeepsLosingItsTargetComesBackEmpty) {
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  auto lose = [&]() {
    const std::string target = TargetOf(c);
    ASSERT_FALSE(target.empty());
    const size_t before = Log().size();
    cef_internal::Engine::Get().running()->Send("Target.closeTarget",
                                                json::Value{{"targetId", target}}, "", nullptr);
    // The new target is made ready (its focus set) before anything loads.
    ASSERT_TRUE(PumpUntil([&]() {
      std::vector<std::string> log = Log();
      return log.size() > before &&
             std::count(log.begin() + static_cast<ptrdiff_t>(before), log.end(), "focus 1") == 1;
    }));
  };
  for (int lost = 1; lost <= 4; ++lost) {
    SCOPED_TRACE(lost);
    lose();
    if (lost <= 3) ASSERT_TRUE(PumpUntil([&]() { return c->loads == lost + 1; }));
  }
  testutil::PumpFor(500);
  std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "navigate http://fake.invalid/a"), 4);
  EXPECT_EQ(c->loads, 4);
  // A load the program asks for starts the count again.
  c->browser->GetMainFrame()->LoadURL("http://fake.invalid/b");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 5; }));
  lose();
  EXPECT_TRUE(PumpUntil([&]() { return c->loads == 6; }));
  EXPECT_EQ(c->address, "http://fake.invalid/b");
  EXPECT_TRUE(c->terminated.empty());
  EXPECT_EQ(Starts(), 1);
}

// The page's new target goes away again while the page is still being made
// ready on it: the answers for the target left behind make nothing ready,
// and the page comes back on the next one.
TEST_F(FakeEngine, APageWhoseNewTargetGoesAtOnceComesBackOnTheNext) {
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  const std::string target = TargetOf(c);
  ASSERT_FALSE(target.empty());
  cef_internal::DevToolsClient* engine = cef_internal::Engine::Get().running();
  engine->Send("Test.dropNextAttach", json::Value::object(), "", nullptr);
  engine->Send("Target.closeTarget", json::Value{{"targetId", target}}, "", nullptr);
  EXPECT_TRUE(PumpUntil([&]() { return c->loads == 2; }));
  EXPECT_EQ(c->address, "http://fake.invalid/a");
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "navigate http://fake.invalid/a"), 2);
}

// A window the page opens whose requests can't be held is closed before it
// is let go (let go first, its first request would leave), and the page's
// client hears of it.
TEST_F(FakeEngine, APopupWhoseRequestsCantBeHeldIsClosedBeforeItStarts) {
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  const std::string target = TargetOf(c);
  ASSERT_FALSE(target.empty());
  cef_internal::Engine::Get().running()->Send(
      "Test.openPopup",
      json::Value{{"opener", target},
                  {"url", "http://fake.invalid/popup"},
                  {"refuse", json::Value::array({"Fetch.enable"})}},
      "", nullptr);
  ASSERT_TRUE(PumpUntil([&]() { return !c->popups.empty(); }));
  EXPECT_EQ(c->popups, std::vector<std::string>{"http://fake.invalid/popup"});
  std::vector<std::string> popup;
  for (const std::string& line : Log())
    if (line.rfind("popup ", 0) == 0) popup.push_back(line);
  EXPECT_EQ(popup, std::vector<std::string>{"popup closed"}) << "closed before it was let go";
}

// As a document commits the engine may answer that the page is not the
// active one yet: the history is asked for again, so a move within the
// document still makes it one to go back from.
TEST_F(FakeEngine, TheHistoryIsAskedAgainWhenTheEngineFirstRefuses) {
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  EXPECT_FALSE(c->browser->CanGoBack());
  c->browser->GetMainFrame()->LoadURL("http://fake.invalid/a#part");
  ASSERT_TRUE(PumpUntil([&]() { return c->address == "http://fake.invalid/a#part"; }));
  EXPECT_TRUE(PumpUntil([&]() { return c->browser->CanGoBack(); }));
  EXPECT_FALSE(c->browser->CanGoForward());
  EXPECT_EQ(c->loads, 1) << "a move within the document is no load";
}

// A page comes back with the load its client asked for last when that one
// had not committed yet (not at the address it showed before), in the focus
// it had, and its renderer hears its old document go.
TEST_F(FakeEngine, APageComesBackWithTheLoadAskedForAndItsFocus) {
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  c->browser->GetHost()->SendFocusEvent(false);
  c->browser->GetMainFrame()->LoadURL("http://fake.invalid/stall");
  const std::vector<std::string> before = {"start", "focus 1", "navigate http://fake.invalid/a",
                                           "focus 0", "navigate http://fake.invalid/stall"};
  ASSERT_TRUE(PumpUntil([&]() { return Log() == before; })) << testing::PrintToString(Log());
  // The renderer's word on the first document comes by its own way.
  ASSERT_TRUE(PumpUntil([&]() {
    return std::count(c->renderer_log.begin(), c->renderer_log.end(), "context-created") == 1;
  })) << testing::PrintToString(c->renderer_log);
  c->renderer_log.clear();
  EndEngine();
  std::vector<std::string> after = before;
  after.insert(after.end(), {"start", "focus 0", "navigate http://fake.invalid/stall"});
  EXPECT_TRUE(PumpUntil([&]() { return Log() == after; })) << testing::PrintToString(Log());
  EXPECT_TRUE(PumpUntil([&]() { return !c->renderer_log.empty(); }));
  EXPECT_EQ(c->renderer_log, std::vector<std::string>{"context-released"});
  EXPECT_EQ(c->loads, 1);
}

// Engine events of every kind a page reads, with values swapped for others
// (other types, other pages' ids, nothing), batch after batch for a few
// seconds: nothing crashes or hangs, and the page still loads what it is
// asked.
TEST_F(FakeEngine, MutatedEngineEventsProperty) {
  CefRefPtr<testutil::RecordingClient> c = Open("http://fake.invalid/a");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  const unsigned kSeed = 20260301;
  const DWORD start = GetTickCount();
  unsigned round = 0;
  for (; GetTickCount() - start < 3000; ++round) {
    SCOPED_TRACE("seed " + std::to_string(kSeed + round));
    cef_internal::DevToolsClient* engine = cef_internal::Engine::Get().running();
    ASSERT_TRUE(engine);
    bool answered = false;
    engine->Send("Test.events", json::Value{{"seed", kSeed + round}, {"count", 25}}, "",
                 [&](const json::Value&, const std::string&) { answered = true; });
    ASSERT_TRUE(PumpUntil([&]() { return answered; }));
  }
  EXPECT_GT(round, 0u);
  const int loads = c->loads;
  c->browser->GetMainFrame()->LoadURL("http://fake.invalid/after");
  EXPECT_TRUE(
      PumpUntil([&]() { return c->loads > loads && c->address == "http://fake.invalid/after"; }));
  EXPECT_EQ(Starts(), 1);
}

// A page of the test's own, whose client loads into it from inside the
// report that it is gone.
class ReviveClient : public CefClient,
                     public CefRequestHandler,
                     public CefLoadHandler,
                     public CefDisplayHandler {
 public:
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus) override {
    ++told;
    if (page && !revive_to.empty()) page->Navigate(Request(revive_to));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++loads; }
  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url) override {
    address = url.ToString();
  }
  static CefRefPtr<CefRequest> Request(const std::string& url) {
    CefRefPtr<CefRequest> r = CefRequest::Create();
    r->SetURL(url);
    return r;
  }
  cef_internal::Page* page = nullptr;
  std::string revive_to, address;
  int told = 0, loads = 0;
  IMPLEMENT_REFCOUNTING(ReviveClient);
};

// A page told it is gone (as a command's failed answer tells it) before the
// engine's end was handled, and revived by its client right there: the
// engine's end, handled as the revived page asks for a new engine, is not
// told to it again, nor does it leave the page without a target.
TEST_F(FakeEngine, APageToldItIsGoneAndRevivedAtOnceIsNotToldAgain) {
  CefRefPtr<ReviveClient> client = new ReviveClient();
  testutil::BrowserlessHost host(client.get());
  cef_internal::ChromiumPage page(&host);
  client->page = &page;
  page.Start();
  page.Navigate(ReviveClient::Request("http://fake.invalid/a"));
  ASSERT_TRUE(PumpUntil([&]() { return client->loads == 1; }));
  EndEngine();
  ASSERT_TRUE(AwaitEngineEnd());
  client->revive_to = "http://fake.invalid/b";
  page.Gone(TS_ABNORMAL_TERMINATION);
  EXPECT_EQ(client->told, 1);
  EXPECT_FALSE(page.dead()) << "revived by its client";
  ASSERT_TRUE(PumpUntil([&]() { return client->loads == 2; }));
  EXPECT_EQ(client->address, "http://fake.invalid/b");
  testutil::PumpFor(300);
  EXPECT_EQ(client->told, 1);
  EXPECT_EQ(client->loads, 2);
  page.Closing();
}

}  // namespace
