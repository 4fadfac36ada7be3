// What sites see of the real page engine: windows they open (the engine's
// window is closed before anything of it loads or runs, and the client hears
// of it), and the browser they are told it is (the runtime's, on Windows).
// Pages come from loopback servers that keep every request they got.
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
#include "engine_tests.h"
#include "loopback_server.h"
#include "mutate.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/chromium_identity.h"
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

// A request's header; empty when it had none.
std::string Header(const LoopbackServer::Request& r, const char* name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? std::string() : it->second;
}

// The engine's own name, as Browser.getVersion gives it.
const char kEngineUa[] =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "HeadlessChrome/156.0.0.0 Safari/537.36";
const char kWindowsUa[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/156.0.0.0 Safari/537.36";

TEST(ChromiumIdentityUnits, TheEnginesUserAgentIsTheBrowsersOnWindows) {
  const struct {
    const char* engine;
    const char* product;
    const char* want;
  } kCases[] = {
      {kEngineUa, "", kWindowsUa},
      // The product part, as the runtime's setting means it.
      {kEngineUa, "Quorvale/2.5",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Quorvale/2.5 Safari/537.36"},
      // A user agent the engine has no headless name in keeps its product.
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/157.0.0.0 Safari/537.36",
       "",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/157.0.0.0 Safari/537.36"},
      // Without a platform part, one is put in; control characters go.
      {"Headless\r\nChrome/1", "", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/1"},
      {"", "", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"},
  };
  for (const auto& k : kCases) {
    EXPECT_EQ(cef_internal::WindowsUserAgent(k.engine, k.product), k.want) << k.engine;
  }
}

TEST(ChromiumIdentityUnits, TheOverrideCarriesTheEnginesBrandsOnWindows) {
  json::Value answer;
  ASSERT_TRUE(json::Parse(
      R"({"brands":[{"brand":"Not:A-Brand","version":"8"},{"brand":"Chromium","version":"156"},)"
      R"({"brand":7,"version":"1"}],"fullVersionList":[{"brand":"Chromium","version":"156.0.1.2"}]})",
      &answer));
  cef_internal::SiteIdentity identity;
  identity.user_agent = kWindowsUa;
  identity.accept_languages = "en-US,en";
  identity.brands = cef_internal::BrandList(json::At(answer, "brands"));
  identity.full_versions = cef_internal::BrandList(json::At(answer, "fullVersionList"));
  identity.wow64 = true;
  const json::Value o = cef_internal::UserAgentOverride(identity);
  EXPECT_EQ(json::Str(o, "userAgent"), kWindowsUa);
  EXPECT_EQ(json::Str(o, "platform"), "Win32");
  EXPECT_EQ(json::Str(o, "acceptLanguage"), "en-US,en");
  const json::Value& meta = json::At(o, "userAgentMetadata");
  EXPECT_EQ(json::Write(json::At(meta, "brands")),
            R"([{"brand":"Not:A-Brand","version":"8"},{"brand":"Chromium","version":"156"}])")
      << "the engine's own brands, an entry without a name left out";
  EXPECT_EQ(json::Write(json::At(meta, "fullVersionList")),
            R"([{"brand":"Chromium","version":"156.0.1.2"}])");
  EXPECT_EQ(json::Str(meta, "platform"), "Windows");
  EXPECT_EQ(json::Str(meta, "architecture"), "x86");
  EXPECT_EQ(json::Str(meta, "bitness"), "32");
  EXPECT_TRUE(json::Bool(meta, "wow64"));
  EXPECT_FALSE(json::Bool(meta, "mobile"));

  // Brands unknown: no client hints to give, the rest still told.
  identity.brands = cef_internal::BrandList(json::Value());
  const json::Value bare = cef_internal::UserAgentOverride(identity);
  EXPECT_FALSE(json::Has(bare, "userAgentMetadata"));
  EXPECT_EQ(json::Str(bare, "platform"), "Win32");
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

// The engine's user agent and brands mutated (the program's product too):
// nothing crashes or hangs; what sites are told names no headless browser,
// holds no control character and stays within its bounds.
TEST(ChromiumIdentityUnits, PropertyMutatedEngineNames) {
  const std::vector<std::string> pieces = {"(",       ")",  "Headless", "HeadlessChrome/",
                                           "Chrome/", " ",  "\r\n",     std::string(1, '\0'),
                                           "\"",      "{",  "}",        "[",
                                           "]",       ":",  ",",        "brand",
                                           "version", "12", "-1",       "\xE4\xB8\xAD"};
  const std::vector<std::string> product_pieces = {"Quorvale/", "2.5", " ", "(", ")", "\r\n"};
  const std::string brands_seed =
      R"({"brands":[{"brand":"Not:A-Brand","version":"8"},{"brand":"Chromium","version":"156"}],)"
      R"("fullVersionList":[{"brand":"Chromium","version":"156.0.8078.149"}]})";
  std::mt19937 rng(3106);
  for (int round = 0; round < 100000; ++round) {
    std::string ua = kEngineUa, product, brands = brands_seed;
    for (int n = 1 + rng() % 6; n > 0; --n) {
      testutil::MutateOnce(ua, rng, pieces);
      testutil::MutateOnce(brands, rng, pieces);
      // The program's own product: whatever it says is its to say.
      if (rng() % 4 == 0) testutil::MutateOnce(product, rng, product_pieces);
    }
    if (rng() % 50 == 0) ua += std::string(rng() % 3000, 'x');
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << ua << " | " << product);
    const std::string told = cef_internal::WindowsUserAgent(ua, product);
    ASSERT_EQ(told.find("Headless"), std::string::npos) << told;
    ASSERT_NE(told.find("(Windows NT 10.0; Win64; x64)"), std::string::npos) << told;
    for (char ch : told) ASSERT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) << told;
    ASSERT_LE(told.size(), cef_internal::kMaxUserAgent + product.size() + 64);

    json::Value answer;
    if (!json::Parse(brands, &answer)) continue;
    for (const char* key : {"brands", "fullVersionList"}) {
      const json::Value list = cef_internal::BrandList(json::At(answer, key));
      ASSERT_TRUE(list.is_array());
      ASSERT_LE(json::Size(list), cef_internal::kMaxBrands);
      for (size_t i = 0; i < json::Size(list); ++i) {
        ASSERT_LE(json::Str(json::At(list, i), "brand").size(), cef_internal::kMaxBrandText);
        ASSERT_LE(json::Str(json::At(list, i), "version").size(), cef_internal::kMaxBrandText);
      }
    }
  }
}

// Window opens as the engine tells them, mutated: nothing crashes or hangs,
// and what the client is told is one of the two dispositions, names a window
// ("_blank" names none) and keeps the address.
TEST(ChromiumPopupsUnits, PropertyMutatedWindowOpens) {
  const std::vector<std::string> pieces = {"\"",
                                           "{",
                                           "}",
                                           "[",
                                           "]",
                                           ":",
                                           ",",
                                           "windowFeatures",
                                           "width=",
                                           "menubar",
                                           "toolbar",
                                           "status",
                                           "scrollbars",
                                           "_blank",
                                           "12",
                                           "-1",
                                           "\xE4\xB8\xAD",
                                           std::string(1, '\0')};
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
    heard_at.push_back(GetTickCount());
    return RecordingClient::OnBeforePopup(b, f, url, name, d, gesture, features, info, client,
                                          settings, no_js);
  }
  std::vector<std::string> opened;
  std::vector<int> pages_then;  // the engine's pages as the client was told
  std::vector<DWORD> heard_at;
};

// A pop-up is closed at its first held request, soon after the click that
// opened it: well before a window that asks for nothing would be (5 s).
const DWORD kPopupClosedWithinMs = 2500;

class ChromiumPopups : public EngineSites {};

// A pop-up's page, if it ever ran, would leave a mark where its opener can
// read it and ask its server for one more thing.
const char kPopupPage[] =
    "<script>localStorage.setItem('ran', location.href); fetch('/ran')</script>ran";

// Every way a page opens a window, each clicked as a user would: the client
// hears of it with its address, name and disposition, soon; the engine's
// window made no request and ran nothing; and the opener goes on.
TEST_F(ChromiumPopups, ACancelledPopupMakesNoRequestAndRunsNothing) {
  ASSERT_TRUE(Start());
  LoopbackServer site, other(std::string(), "127.0.0.2");
  const std::string row = "style='display:block;margin:0;border:0;width:200px;height:40px'";
  site.Add("/opener",
           "<body style='margin:0'>"
           "<a href='/popup?link' target=_blank " +
               row +
               ">link</a>"
               "<button " +
               row +
               " onclick=\"var w = window.open('/popup?open', 'side', "
               "'width=300,height=200'); document.title = 'opened ' + typeof w\">open</button>"
               "<form method=post action='/popup?form' target=_blank style='margin:0'>"
               "<input type=hidden name=x value=1><button " +
               row +
               ">form</button></form>"
               "<iframe src='" +
               other.origin() + "/frame' " + row +
               "></iframe>"
               "<script>onload = function() { document.title = 'ready' }</script></body>");
  site.Add("/popup", kPopupPage);
  // Blue, so a test sees when the iframe's link is drawn and can take a click.
  other.Add("/frame",
            "<body style='margin:0;background:#00f'><a href='/popup?frame' "
            "target=_blank " +
                row + ">link</a></body>");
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
    ASSERT_TRUE(PumpUntil([&]() {
      const uint32_t iframe = c->Pixel(190, 150);
      return Contains(c->titles, "ready") && (iframe & 0xFF) > 0xC0 && (iframe >> 8) < 0x4040;
    }));
    const DWORD clicked = GetTickCount();
    testutil::Click(c->browser->GetHost(), 20, k.y);
    ASSERT_TRUE(PumpUntil([&]() { return !c->opened.empty(); }));
    EXPECT_EQ(c->opened[0], k.server->origin() + k.path + k.rest);
    EXPECT_LT(c->heard_at[0] - clicked, kPopupClosedWithinMs)
        << "the window was closed at its first held request";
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

// A page that reports what it, a worker of its own and an iframe of another
// site are told, as JSON in its text, then says so in its title.
std::string WhoPage(const std::string& frame_url) {
  return "<body><pre id=out></pre><iframe src='" + frame_url +
         "'></iframe><script>"
         "var seen = {};"
         "function put(k, v) { seen[k] = v; if (Object.keys(seen).length == 4) {"
         "  document.getElementById('out').textContent = JSON.stringify(seen);"
         "  document.title = 'reported' } }"
         "function about(n) { return {ua: n.userAgent, platform: n.platform, language: n.language,"
         "  languages: n.languages.join(','), uad: n.userAgentData ? n.userAgentData.platform : '',"
         "  brands: n.userAgentData ? n.userAgentData.brands.map(b => b.brand + '/' + b.version)"
         "    .join(',') : ''} }"
         "put('page', about(navigator));"
         "navigator.userAgentData.getHighEntropyValues(['platformVersion', 'architecture',"
         "  'bitness', 'wow64', 'fullVersionList']).then(v => put('high', v));"
         "var w = new Worker(URL.createObjectURL(new Blob(["
         "  \"postMessage({ua: navigator.userAgent, language: navigator.language,"
         "   uad: navigator.userAgentData.platform}); fetch('\" + location.origin + "
         "\"/worker-sub')\"])));"
         "w.onmessage = e => put('worker', e.data); w.onerror = e => put('worker', {error: 'E ' + "
         "e.message});"
         "addEventListener('message', e => put('frame', e.data));"
         "fetch('/page-sub');"
         "</script></body>";
}

const char kFramePage[] =
    "<script>parent.postMessage({ua: navigator.userAgent, platform: navigator.platform,"
    " language: navigator.language, uad: navigator.userAgentData.platform}, '*');"
    "fetch('/frame-sub')</script>";

class ChromiumIdentity : public EngineSites {};

// Sites see the runtime's browser on Windows, in what pages, workers and
// another site's iframes read and in every request's headers; the runtime's
// settings change it as they say.
TEST_F(ChromiumIdentity, SitesAreToldTheBrowserOnWindows) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  const struct {
    const char* how;
    const char* user_agent;
    const char* product_version;
    const char* locale;
    const char* languages;  // navigator.languages
    const char* accept;     // the header
  } kCases[] = {
      {"the settings left empty", "", "", "", "en-US,en", "en-US,en;q=0.9"},
      {"a user agent of its own", "Quorvale Test Agent/1.0 (compatible)", "", "", "en-US,en",
       "en-US,en;q=0.9"},
      {"a product version", "", "QuorvaleTest/2.5", "", "en-US,en", "en-US,en;q=0.9"},
      {"a locale", "", "", "zh-CN", "zh-CN,zh", "zh-CN,zh;q=0.9"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.how);
    CefSettings settings;
    settings.user_agent = k.user_agent;
    settings.product_version = k.product_version;
    settings.locale = k.locale;
    ASSERT_TRUE(Start(settings));
    LoopbackServer site, other(kFramePage, "127.0.0.2");
    site.Add("/who", WhoPage(other.origin() + "/frame"));
    site.Add("/page-sub", "x");
    site.Add("/worker-sub", "x");
    CefRefPtr<testutil::RecordingClient> c = new testutil::RecordingClient();
    Open(site.origin() + "/who", c);
    if (!PumpUntil([&]() { return Contains(c->titles, "reported"); })) {
      // Which reports came.
      c->browser->GetMainFrame()->ExecuteJavaScript("document.title = 'seen ' + Object.keys(seen)",
                                                    "", 0);
      PumpUntil(
          [&]() { return !c->titles.empty() && c->titles.back().compare(0, 5, "seen ") == 0; });
      FAIL() << testing::PrintToString(c->titles);
    }
    CefRefPtr<testutil::StringGetter> text = new testutil::StringGetter();
    c->browser->GetMainFrame()->GetText(text.get());
    ASSERT_TRUE(PumpUntil([&]() { return text->done; }));
    json::Value seen;
    ASSERT_TRUE(json::Parse(text->text, &seen)) << text->text;
    const json::Value& page = json::At(seen, "page");

    // The engine's own brands, its version the one the user agent names.
    const std::string brands = json::Str(page, "brands");
    const size_t chromium = brands.find("Chromium/");
    ASSERT_NE(chromium, std::string::npos) << brands;
    const std::string major =
        brands.substr(chromium + 9, brands.find(',', chromium) - chromium - 9);
    ASSERT_GT(atoi(major.c_str()), 0) << brands;
    std::string ua =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/" +
        major + ".0.0.0 Safari/537.36";
    if (*k.product_version) {
      ua = std::string(
               "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
               "Gecko) ") +
           k.product_version + " Safari/537.36";
    }
    if (*k.user_agent) ua = k.user_agent;
    const std::string language =
        std::string(k.languages).substr(0, std::string(k.languages).find(','));

    EXPECT_EQ(json::Str(page, "ua"), ua);
    EXPECT_EQ(json::Str(page, "platform"), "Win32");
    EXPECT_EQ(json::Str(page, "uad"), "Windows");
    EXPECT_EQ(json::Str(page, "language"), language);
    EXPECT_EQ(json::Str(page, "languages"), k.languages);

    const json::Value& high = json::At(seen, "high");
    EXPECT_EQ(json::Str(high, "platformVersion"), "10.0.0");
    EXPECT_EQ(json::Str(high, "architecture"), "x86");
    EXPECT_EQ(json::Str(high, "bitness"), "32");
    EXPECT_EQ(json::Bool(high, "wow64"), wow64 != FALSE);
    std::string full;
    const json::Value& versions = json::At(high, "fullVersionList");
    for (size_t i = 0; i < json::Size(versions); ++i) {
      if (json::Str(json::At(versions, i), "brand") == "Chromium")
        full = json::Str(json::At(versions, i), "version");
    }
    EXPECT_EQ(full.compare(0, major.size() + 1, major + "."), 0) << json::Write(high).value_or("");

    const json::Value& worker = json::At(seen, "worker");
    EXPECT_EQ(json::Str(worker, "ua"), ua);
    EXPECT_EQ(json::Str(worker, "uad"), "Windows");
    EXPECT_EQ(json::Str(worker, "language"), language);

    // Another site's iframe, in a process of its own.
    const json::Value& frame = json::At(seen, "frame");
    EXPECT_EQ(json::Str(frame, "ua"), ua);
    EXPECT_EQ(json::Str(frame, "platform"), "Win32");
    EXPECT_EQ(json::Str(frame, "uad"), "Windows");
    EXPECT_EQ(json::Str(frame, "language"), language);

    // Every request: the page, its own, its worker's, and the iframe's.
    ASSERT_TRUE(PumpUntil([&]() {
      return site.Count("/page-sub") && site.Count("/worker-sub") && other.Count("/frame-sub");
    })) << site.Count("/page-sub")
        << " " << site.Count("/worker-sub") << " " << other.Count("/frame-sub");
    std::vector<LoopbackServer::Request> requests = site.Requests();
    for (const auto& r : other.Requests()) requests.push_back(r);
    int checked = 0;
    for (const auto& r : requests) {
      if (r.path == "/favicon.ico") continue;
      SCOPED_TRACE(r.path);
      ++checked;
      EXPECT_EQ(Header(r, "user-agent"), ua);
      EXPECT_EQ(Header(r, "accept-language"), k.accept);
      // A worker's requests carry no client hints, the engine's own way.
      if (r.path == "/worker-sub") continue;
      EXPECT_EQ(Header(r, "sec-ch-ua-platform"), "\"Windows\"");
      EXPECT_NE(Header(r, "sec-ch-ua").find("\"Chromium\";v=\"" + major + "\""), std::string::npos)
          << Header(r, "sec-ch-ua");
    }
    EXPECT_GE(checked, 5);
    c->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&]() { return c->closed; }));
    Stop();
  }
}

// A worker's script: on asked (the start of a handler, or nothing), it makes
// a request of its own, then tells what it is told by send.
std::string WorkerScript(const std::string& kind, const std::string& asked,
                         const std::string& send) {
  return "function about() { return {ua: navigator.userAgent, appVersion: navigator.appVersion,"
         " platform: navigator.platform, uad: navigator.userAgentData.platform} }" +
         asked + "fetch('/" + kind + "-sub').then(() => " + send + "(about()))";
}

// A page that starts a service worker, a shared worker and a dedicated one,
// asks each what it is told, and puts the answers into its text.
const char kWorkersPage[] =
    "<body><pre id=out></pre><script>"
    "var seen = {};"
    "function put(k, v) { seen[k] = v; if (Object.keys(seen).length == 4) {"
    "  document.getElementById('out').textContent = JSON.stringify(seen);"
    "  document.title = 'answered' } }"
    "put('page', {ua: navigator.userAgent});"
    "navigator.serviceWorker.register('/service.js').then(() => navigator.serviceWorker.ready)"
    "  .then(r => { var c = new MessageChannel(); c.port1.onmessage = e => put('service', e.data);"
    "    r.active.postMessage('who', [c.port2]) }, e => put('service', {error: String(e)}));"
    "var shared = new SharedWorker('/shared.js');"
    "shared.port.onmessage = e => put('shared', e.data);"
    "shared.onerror = e => put('shared', {error: 'failed'});"
    "var dedicated = new Worker('/dedicated.js');"
    "dedicated.onmessage = e => put('dedicated', e.data);"
    "dedicated.onerror = e => put('dedicated', {error: e.message});"
    "</script></body>";

class ChromiumWorkers : public EngineSites {};

// Every kind of worker a site starts runs and answers, and is told the
// browser the page is: in its navigator, and in the headers of its script's
// own request and of one it makes.
TEST_F(ChromiumWorkers, EveryWorkerRunsAndIsToldTheBrowserOnWindows) {
  ASSERT_TRUE(Start());
  LoopbackServer site;
  site.Add("/workers", kWorkersPage);
  site.Add("/service.js", WorkerScript("service", "onmessage = e => ", "e.ports[0].postMessage"));
  site.Add("/shared.js", WorkerScript("shared", "onconnect = e => ", "e.ports[0].postMessage"));
  site.Add("/dedicated.js", WorkerScript("dedicated", "", "postMessage"));
  for (const char* kind : {"/service-sub", "/shared-sub", "/dedicated-sub"}) site.Add(kind, "x");
  CefRefPtr<testutil::RecordingClient> c = new testutil::RecordingClient();
  Open(site.origin() + "/workers", c);
  if (!PumpUntil([&]() { return Contains(c->titles, "answered"); }, 30000)) {
    c->browser->GetMainFrame()->ExecuteJavaScript(
        "document.title = 'seen ' + JSON.stringify(seen)", "", 0);
    PumpUntil([&]() { return !c->titles.empty() && c->titles.back().compare(0, 5, "seen ") == 0; });
    FAIL() << "not every worker answered: " << testing::PrintToString(c->titles);
  }
  CefRefPtr<testutil::StringGetter> text = new testutil::StringGetter();
  c->browser->GetMainFrame()->GetText(text.get());
  ASSERT_TRUE(PumpUntil([&]() { return text->done; }));
  json::Value seen;
  ASSERT_TRUE(json::Parse(text->text, &seen)) << text->text;
  // The page's own, which the identity tests check.
  const std::string ua = json::Str(json::At(seen, "page"), "ua");
  ASSERT_NE(ua.find("(Windows NT 10.0; Win64; x64)"), std::string::npos) << ua;
  for (const char* kind : {"service", "shared", "dedicated"}) {
    SCOPED_TRACE(kind);
    const json::Value& worker = json::At(seen, kind);
    EXPECT_EQ(json::Str(worker, "ua"), ua) << json::Write(worker).value_or("");
    EXPECT_EQ(json::Str(worker, "appVersion"), ua.substr(8));
    EXPECT_EQ(json::Str(worker, "platform"), "Win32");
    EXPECT_EQ(json::Str(worker, "uad"), "Windows");
  }
  // Every request but the service worker's own script, which the engine
  // fetches itself before the worker exists, under the name it was started
  // with (README).
  int checked = 0;
  for (const auto& r : site.Requests()) {
    if (r.path == "/favicon.ico" || r.path == "/service.js") continue;
    SCOPED_TRACE(r.path);
    ++checked;
    EXPECT_EQ(Header(r, "user-agent"), ua);
  }
  EXPECT_GE(checked, 6) << "the page, two scripts and a request of each worker";
  c->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&]() { return c->closed; }));
}

}  // namespace
