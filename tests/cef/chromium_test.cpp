// The runtime driving the real page engine: what the program sees of pages
// that Chromium renders.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <mutex>
#include <thread>

#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_parser.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "engine_tests.h"
#include "loopback_server.h"
#include "page_handler.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/devtools_client.h"
#include "src/engine.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"

namespace {

using testutil::PumpUntil;

// Requests the "live" handler saw, for the form test.
struct Seen {
  // The lock guards all three lists below, because the scheme handler appends to them while a test
  // reads them on its own thread.
  std::mutex m;
  // The three lists grow together, one entry per request, so the same index in methods, bodies and
  // urls always describes the same request.
  std::vector<std::string> methods, bodies, urls;
};
// One instance is shared by every test; SetUp empties it so each test sees only the requests its
// own pages made.
Seen g_seen;

// Joins the bytes of every element of the request's post data, in order; a request without post
// data, such as a plain GET, gives an empty string.
std::string PostBody(CefRefPtr<CefRequest> r) {
  CefRefPtr<CefPostData> post = r->GetPostData();
  if (!post) return std::string();
  CefPostData::ElementVector elements;
  post->GetElements(elements);
  std::string out;
  for (auto& e : elements) {
    // Each element is copied through a buffer sized to its own byte count; an element with no
    // bytes is skipped, since there is nothing to copy.
    std::string part(e->GetBytesCount(), '\0');
    if (!part.empty()) e->GetBytes(part.size(), &part[0]);
    out += part;
  }
  return out;
}

using testutil::BodyHandler;

// The program's own scheme: a page that shows the request it got and an
// image of the same scheme, a form that posts back, and the image.
CefRefPtr<CefResourceHandler> LivePage(CefRefPtr<CefRequest> r) {
  // Every request to the scheme is recorded before it is answered, including the image and the
  // form's submission.
  std::string url = r->GetURL().ToString();
  std::string method = r->GetMethod().ToString();
  {
    std::lock_guard<std::mutex> l(g_seen.m);
    g_seen.urls.push_back(url);
    g_seen.methods.push_back(method);
    g_seen.bodies.push_back(PostBody(r));
  }
  // The image is a 60x60 solid rectangle, so a pixel such as (30, 30) on a page that draws it at
  // the top left with no margin must be that rectangle's colour.
  if (url == "live://pubg/logo.svg") {
    return new BodyHandler("image/svg+xml",
                           "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'>"
                           "<rect width='60' height='60' fill='#ff0000'/></svg>");
  }
  // The form posts itself as soon as its script runs, so opening it is enough to produce a POST to
  // the submit address with the one field url-encoded, a space becoming '+'.
  if (url == "live://pubg/form.html") {
    return new BodyHandler("text/html",
                           "<form method='post' action='live://pubg/submit'>"
                           "<input name='player' value='chicken dinner'></form>"
                           "<script>document.forms[0].submit()</script>");
  }
  // Any other address, the submit address too, gets the dump page: the image as a block at the top
  // left, then the method and URL of this very request, which a test can read back from the
  // frame's text.
  return new BodyHandler("text/html",
                         "<body style='margin:0'><img src='live://pubg/logo.svg' "
                         "style='display:block'><pre id=dump>" +
                             method + " " + url + "</pre></body>");
}

using Client = testutil::RecordingClient;

// Colours compared with a small tolerance per channel.
bool Near(uint32_t a, uint32_t b) {
  // Only the low 24 bits are compared, one byte per channel, so the top byte is ignored; a channel
  // may differ by up to 8, e.g. 0xF8 against 0xFF passes and 0xF6 against 0xFF fails.
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -8 || d > 8) return false;
  }
  return true;
}

using testutil::StringGetter;

using testutil::DataUrl;

// Each test gets a fresh runtime with its own profile in a temporary folder; TearDown shuts it
// down and checks that no engine process naming that profile is left.
class Chromium : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Without a usable Chromium the test is skipped before anything is set, so profile_unix_ stays
    // empty and TearDown does nothing.
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    // The runtime picks the engine itself; its profile lives in the cache.
    profile_unix_ = cef_internal::UnixPath(profile_ / L"engine");
    // profile_unix_ is set before Initialize, so a failed assertion from here on still makes
    // TearDown shut the runtime down.
    ASSERT_FALSE(profile_unix_.empty());
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(cef_internal::ChromiumChosen());
    // The handler is registered before the lists are cleared; both happen on every SetUp, so no
    // request from an earlier test remains.
    CefRegisterSchemeHandlerFactory("live", "pubg", new testutil::HandlerFactory(LivePage));
    std::lock_guard<std::mutex> l(g_seen.m);
    g_seen.methods.clear();
    g_seen.bodies.clear();
    g_seen.urls.clear();
  }
  void TearDown() override {
    if (!profile_unix_.empty()) {
      // CefShutdown runs only when SetUp got as far as setting the profile path.
      CefShutdown();
      // Nothing of the engine outlives the runtime.
      EXPECT_TRUE(
          PumpUntil([&]() { return testutil::ProcessesNaming(profile_unix_).empty(); }, 10000));
    }
  }

  bool Initialize() {
    // The cache folder is given without the final character of path(); the same trimming is done
    // for the child program's folder further down.
    std::wstring cache = profile_.path();
    cache.pop_back();
    return testutil::InitializeWithCache(cache);
  }

  // The default client is a new object on each call; a caller passes its own client when it must
  // set size, scale or paths before the browser exists.
  CefRefPtr<Client> Open(const std::string& url, CefRefPtr<Client> client = new Client()) {
    CefWindowInfo info;
    // Windowless, with no parent window: pixels arrive only through the client's paint callbacks,
    // which fill frame, frame_w and frame_h.
    info.SetAsWindowless(nullptr, false);
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
    // Creation is asynchronous, so the call returns only once the client has been handed its
    // browser; later calls on client->browser rely on that.
    EXPECT_TRUE(PumpUntil([&]() { return client->browser.get() != nullptr; }));
    return client;
  }

  std::string Source(CefRefPtr<Client> c) {
    // Fetching the source is asynchronous too; the visitor sets done when the text has arrived.
    CefRefPtr<StringGetter> g = new StringGetter();
    c->browser->GetMainFrame()->GetSource(g.get());
    EXPECT_TRUE(PumpUntil([&]() { return g->done; }));
    return g->text;
  }

  testutil::TempDir profile_;
  std::string profile_unix_;
};

// Three 100x100 boxes on white: red at (0,0), green to its right at (100,0), blue below it at
// (0,100); anything from x 200 or y 200 on is background.
const char kBoxes[] =
    "<body style='margin:0;background:#fff'>"
    "<div style='position:absolute;left:0;top:0;width:100px;height:100px;background:#f00'></div>"
    "<div style='position:absolute;left:100px;top:0;width:100px;height:100px;background:#0f0'>"
    "</div>"
    "<div style='position:absolute;left:0;top:100px;width:100px;height:100px;background:#00f'>"
    "</div></body>";

TEST_F(Chromium, ColouredBoxesArriveWithTheirPixelsInPlace) {
  CefRefPtr<Client> c = Open(DataUrl(kBoxes));
  // The first frames may come before the page has painted, so the test waits for the red box
  // rather than reading the first frame.
  ASSERT_TRUE(PumpUntil([&]() { return Near(c->Pixel(50, 50), 0xFF0000); }))
      << "frames: " << c->frames << " pixel " << std::hex << c->Pixel(50, 50);
  // 320x200 is the frame size a default client gets.
  EXPECT_EQ(c->frame_w, 320);
  EXPECT_EQ(c->frame_h, 200);
  EXPECT_TRUE(Near(c->Pixel(150, 50), 0x00FF00)) << std::hex << c->Pixel(150, 50);
  EXPECT_TRUE(Near(c->Pixel(50, 150), 0x0000FF)) << std::hex << c->Pixel(50, 150);
  EXPECT_TRUE(Near(c->Pixel(250, 150), 0xFFFFFF)) << std::hex << c->Pixel(250, 150);
  // Pixels (99,99) and (100,99) sit on either side of the border between red and green, so a
  // scaled or blurred frame would fail here.
  EXPECT_TRUE(Near(c->Pixel(99, 99), 0xFF0000)) << "box edges stay sharp";
  EXPECT_TRUE(Near(c->Pixel(100, 99), 0x00FF00));
  EXPECT_TRUE(PumpUntil([&]() { return c->loads > 0; }));
  EXPECT_EQ(c->last_status, 200);
}

TEST_F(Chromium, EachBrowserIsItsOwnPage) {
  // Each client keeps its own size: the red page gets the default and the blue one is set to
  // 200x120 before its browser is created.
  CefRefPtr<Client> red = Open(DataUrl("<body style='background:#f00'>"));
  CefRefPtr<Client> blue = new Client();
  blue->width = 200;
  blue->height = 120;
  Open(DataUrl("<body style='background:#00f'>"), blue);
  EXPECT_TRUE(PumpUntil(
      [&]() { return Near(red->Pixel(5, 5), 0xFF0000) && Near(blue->Pixel(5, 5), 0x0000FF); }));
  EXPECT_EQ(red->frame_w, 320);
  EXPECT_EQ(blue->frame_w, 200);
  EXPECT_EQ(blue->frame_h, 120);
  // Two browsers must mean exactly two engine pages, not one shared page.
  EXPECT_EQ(cef_test::EnginePageCount(), 2);
}

// Closes its browser as soon as it is created, before the engine has
// answered for its page.
class ClosedAtOnce : public Client {
 public:
  // CloseBrowser(true) forces the close from inside the creation callback, before the page has
  // loaded.
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    Client::OnAfterCreated(b);
    b->GetHost()->CloseBrowser(true);
  }
};

// Browsers closed while their pages are still being made: every target the
// runtime made for them goes with them.
TEST_F(Chromium, BrowsersClosedWhileTheirPagesAreMadeLeaveNoPage) {
  // The kept browser sets the count to one, the level every closed browser must bring it back to.
  CefRefPtr<Client> kept = Open(DataUrl("<body>kept</body>"));
  ASSERT_TRUE(PumpUntil([&]() { return kept->loads > 0; }));
  ASSERT_EQ(cef_test::EnginePageCount(), 1);
  std::vector<CefRefPtr<Client>> gone;
  for (int i = 0; i < 5; ++i) {
    gone.push_back(new ClosedAtOnce());
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, gone.back().get(), DataUrl("<body>gone</body>"),
                                              CefBrowserSettings(), nullptr));
  }
  // Each ClosedAtOnce must have been created and closed exactly once before the page count is
  // checked.
  ASSERT_TRUE(PumpUntil([&]() {
    return std::all_of(gone.begin(), gone.end(), [](const CefRefPtr<Client>& c) {
      return c->created == 1 && c->closed == 1;
    });
  }));
  EXPECT_TRUE(PumpUntil([&]() { return cef_test::EnginePageCount() == 1; }))
      << cef_test::EnginePageCount() << " pages";
  // And none comes back later.
  testutil::PumpFor(1000);
  // After a further 1000 of pumping the count is checked again, so a page created late for a
  // closed browser would show up here.
  EXPECT_EQ(cef_test::EnginePageCount(), 1);
}

TEST_F(Chromium, FramesFollowTheScaleFactorAndResizing) {
  CefRefPtr<Client> c = new Client();
  // At scale 2 every CSS pixel is two device pixels: the default 320x200 becomes a 640x400 frame
  // and each box covers 200x200, so (150,150) falls inside red and (250,50) inside green.
  c->scale = 2.0f;
  Open(DataUrl(kBoxes), c);
  ASSERT_TRUE(PumpUntil([&]() { return Near(c->Pixel(150, 150), 0xFF0000); }))
      << "a 100-pixel box covers 200 device pixels at scale 2; frame " << c->frame_w << "x"
      << c->frame_h << " " << std::hex << c->Pixel(150, 150) << " " << c->Pixel(50, 50);
  EXPECT_EQ(c->frame_w, 640);
  EXPECT_EQ(c->frame_h, 400);
  EXPECT_TRUE(Near(c->Pixel(250, 50), 0x00FF00));

  // Resizing to 200x150 at the same scale must give a 400x300 frame; WasResized makes the host ask
  // the client for the new size.
  c->width = 200;
  c->height = 150;
  c->browser->GetHost()->WasResized();
  ASSERT_TRUE(PumpUntil([&]() { return c->frame_w == 400 && c->frame_h == 300; }))
      << c->frame_w << "x" << c->frame_h;
  EXPECT_TRUE(PumpUntil([&]() { return Near(c->Pixel(250, 50), 0x00FF00); }))
      << "the same layout at the new size " << std::hex << c->Pixel(50, 50) << " "
      << c->Pixel(150, 50) << " " << c->Pixel(250, 50) << " " << c->Pixel(190, 140) << " "
      << c->Pixel(390, 290);
}

TEST_F(Chromium, AClickChangesTheButtonColourInTheNextFrames) {
  CefRefPtr<Client> c = Open(DataUrl(
      "<body style='margin:0'><button id=b style='position:absolute;left:0;top:0;width:120px;"
      "height:80px;border:0;background:#00f' onclick=\"this.style.background='#ff0'\">go"
      "</button></body>"));
  // Waiting for the blue button first ensures the click lands on a painted page; (60,40) is the
  // centre of the 120x80 button.
  ASSERT_TRUE(PumpUntil([&]() { return Near(c->Pixel(10, 10), 0x0000FF); }));
  testutil::Click(c->browser->GetHost(), 60, 40);
  EXPECT_TRUE(PumpUntil([&]() { return Near(c->Pixel(10, 10), 0xFFFF00); }))
      << std::hex << c->Pixel(10, 10);
}

// An input that shows its value in the source and tells when autofocus has
// reached it: keys sent before that would land on the body.
const char kTypingInput[] =
    "<input id=i autofocus onfocus=\"console.log('focused')\" "
    "oninput=\"this.setAttribute('value', this.value)\">";

// The wait needs a load, a frame and the 'focused' console line; only then are keys sent, so they
// reach the input and not the body.
TEST_F(Chromium, TypedTextAndAnImeCommitLandInTheInput) {
  CefRefPtr<Client> c = Open(DataUrl(kTypingInput));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0 && !c->console.empty(); }));
  CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
  host->SetFocus(true);
  // Both characters use 'G' as the key code; each goes as raw key down, char, key up, the order a
  // real key press produces.
  for (wchar_t ch : std::wstring(L"gg")) {
    CefKeyEvent k;
    k.windows_key_code = 'G';
    k.type = KEYEVENT_RAWKEYDOWN;
    host->SendKeyEvent(k);
    k.type = KEYEVENT_CHAR;
    k.character = k.unmodified_character = ch;
    host->SendKeyEvent(k);
    k.type = KEYEVENT_KEYUP;
    host->SendKeyEvent(k);
  }
  // The composition is then replaced by the committed text, so only the commit, and not the
  // composition as well, must follow the two typed letters.
  host->ImeSetComposition(L"\u5403", std::vector<CefCompositionUnderline>(), CefRange(0, 0),
                          CefRange(1, 1));
  host->ImeCommitText(L"\u5403\u9e21", CefRange(0, 0), 0);
  // The expected attribute is the two typed letters followed by the UTF-8 form of the committed
  // text, as GetSource returns it.
  std::string want = "value=\"gg\xE5\x90\x83\xE9\xB8\xA1\"";
  std::string source;
  // The source is fetched again on every pump until the attribute appears or the wait ends; the
  // last copy is printed on failure.
  EXPECT_TRUE(PumpUntil([&]() {
    source = Source(c);
    return source.find(want) != std::string::npos;
  })) << source;
}

template <class T>
bool Contains(const std::vector<T>& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Sends key down and key up, with a char event between them only when ch is non-zero; keys that
// make no text, such as backspace or control+A, pass 0.
void Press(CefRefPtr<CefBrowserHost> host, int vk, uint32_t modifiers, wchar_t ch = 0) {
  CefKeyEvent k;
  k.windows_key_code = vk;
  k.modifiers = modifiers;
  k.type = KEYEVENT_RAWKEYDOWN;
  host->SendKeyEvent(k);
  if (ch) {
    k.type = KEYEVENT_CHAR;
    k.character = k.unmodified_character = ch;
    host->SendKeyEvent(k);
  }
  k.type = KEYEVENT_KEYUP;
  host->SendKeyEvent(k);
}

TEST_F(Chromium, KeysWithModifiersEditTheInput) {
  CefRefPtr<Client> c = Open(DataUrl(kTypingInput));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0 && !c->console.empty(); }));
  CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
  // Shift+A, b and c give "Abc", and the backspace then leaves "Ab".
  Press(host, 'A', EVENTFLAG_SHIFT_DOWN, L'A');
  Press(host, 'B', 0, L'b');
  Press(host, 'C', 0, L'c');
  Press(host, VK_BACK, 0);
  std::string source;
  EXPECT_TRUE(PumpUntil([&]() {
    source = Source(c);
    return source.find("value=\"Ab\"") != std::string::npos;
  })) << "shift gives a capital, backspace removes the c: "
      << source;
  Press(host, 'A', EVENTFLAG_CONTROL_DOWN);
  Press(host, 'Z', 0, L'z');
  EXPECT_TRUE(PumpUntil([&]() {
    source = Source(c);
    return source.find("value=\"z\"") != std::string::npos;
  })) << "control+A selects everything, which the next key replaces: "
      << source;
}

TEST_F(Chromium, TheWheelScrollsThePage) {
  CefRefPtr<Client> c =
      Open(DataUrl("<body style='height:5000px' onscroll=\"document.title='y'+scrollY\">"
                   "<script>onscroll=function(){document.title='y'+scrollY}</script></body>"));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0; }));
  CefMouseEvent e;
  e.x = 100;
  e.y = 100;
  // A vertical delta of -120 is one wheel notch towards the user; the page writes scrollY into the
  // title after the 'y', so the check needs a title starting with 'y' whose number is above 0.
  c->browser->GetHost()->SendMouseWheelEvent(e, 0, -120);
  EXPECT_TRUE(PumpUntil([&]() {
    return !c->titles.empty() && c->titles.back().compare(0, 1, "y") == 0 &&
           atoi(c->titles.back().c_str() + 1) > 0;
  })) << "a turn towards the user scrolls down";
}

TEST_F(Chromium, ADropDownIsDrawnInTheFrame) {
  CefRefPtr<Client> c =
      Open(DataUrl("<body style='margin:0;background:#fff'><select style='width:120px' "
                   "onchange='document.title=this.value'>"
                   "<option>one<option>two<option>three<option>four</select></body>"));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0; }));
  // The condition never holds, so this pumps for the whole 200 to let the closed select settle
  // before the frame is copied.
  PumpUntil([]() { return false; }, 200);
  std::vector<uint32_t> before = c->frame;
  // (30,10) is inside the 120-pixel-wide select, which starts at the top left since the body has
  // no margin.
  testutil::Click(c->browser->GetHost(), 30, 10);
  auto below_changed = [&]() {
    // A frame of another size cannot be compared index by index, so it counts as no change yet.
    if (c->frame.size() != before.size()) return false;
    // Only the area rows 30 to 79 and columns 5 to 99, below the closed select, is compared, on
    // RGB alone; any pixel that differs means the list has opened.
    for (int y = 30; y < 80; ++y) {
      for (int x = 5; x < 100; ++x) {
        size_t i = static_cast<size_t>(y) * c->frame_w + x;
        if ((c->frame[i] & 0xFFFFFF) != (before[i] & 0xFFFFFF)) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(PumpUntil(below_changed)) << "the open list shows under the select";
  // The third row of the open list ("three").
  testutil::Click(c->browser->GetHost(), 40, 90);
  EXPECT_TRUE(PumpUntil([&]() { return Contains(c->titles, std::string("three")); }))
      << "a click on an option chooses it";
}

TEST_F(Chromium, TheLivePageShowsItsRequestDumpAndItsImage) {
  CefRefPtr<Client> c = Open("live://pubg/index.html");
  // The red pixel at (30,30) can only come from the image, which is requested through the same
  // scheme and drawn at the top left.
  ASSERT_TRUE(PumpUntil([&]() { return Near(c->Pixel(30, 30), 0xFF0000); }))
      << "the image of the live scheme is drawn";
  EXPECT_EQ(c->address, "live://pubg/index.html") << "the program sees its own address";
  EXPECT_EQ(c->browser->GetMainFrame()->GetURL().ToString(), "live://pubg/index.html");
  CefRefPtr<StringGetter> g = new StringGetter();
  // GetText gives the page's text, which holds the dump line with the method and URL this page was
  // requested with.
  c->browser->GetMainFrame()->GetText(g.get());
  ASSERT_TRUE(PumpUntil([&]() { return g->done; }));
  EXPECT_NE(g->text.find("GET live://pubg/index.html"), std::string::npos) << g->text;
  // The lock is held to the end of the test, while the list is read.
  std::lock_guard<std::mutex> l(g_seen.m);
  EXPECT_NE(std::find(g_seen.urls.begin(), g_seen.urls.end(), "live://pubg/logo.svg"),
            g_seen.urls.end());
}

TEST_F(Chromium, AFormPostReachesTheHandler) {
  CefRefPtr<Client> c = Open("live://pubg/form.html");
  // The address becomes the submit URL only after the form has posted, which happens without any
  // input.
  ASSERT_TRUE(PumpUntil([&]() { return c->address == "live://pubg/submit"; })) << c->address;
  std::lock_guard<std::mutex> l(g_seen.m);
  auto it = std::find(g_seen.urls.begin(), g_seen.urls.end(), "live://pubg/submit");
  ASSERT_NE(it, g_seen.urls.end());
  // The index of the submit URL picks the method and body recorded with it, since the three lists
  // are filled together.
  size_t i = it - g_seen.urls.begin();
  EXPECT_EQ(g_seen.methods[i], "POST");
  EXPECT_EQ(g_seen.bodies[i], "player=chicken+dinner");
}

TEST_F(Chromium, NewWindowsReachOnBeforePopupAndLeaveNoPage) {
  const struct {
    const char* how;
    const char* page;
  } kCases[] = {
      {"window.open", "<body onload=\"window.open('live://pubg/popup.html', 'side')\">x</body>"},
      {"target=_blank",
       "<a id=a href='live://pubg/popup.html' target=_blank style='display:block;width:100px;"
       "height:50px'>x</a>"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.how);
    // Each case opens its own page with no margin, so the click at (20,20) falls on the 100x50
    // link; in the window.open case the popup is asked for on load and the click changes nothing.
    CefRefPtr<Client> c = Open(DataUrl(std::string("<body style='margin:0'>") + k.page));
    ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0; }));
    testutil::Click(c->browser->GetHost(), 20, 20);
    ASSERT_TRUE(PumpUntil([&]() { return !c->popups.empty(); }));
    EXPECT_EQ(c->popups[0], "live://pubg/popup.html");
    // The popup is only reported to the client; the engine must not keep a page for it, so only
    // the opening browser's page may remain.
    EXPECT_TRUE(PumpUntil([&]() { return cef_test::EnginePageCount() == 1; }))
        << "only the browser's own page is left";
    // The browser is closed and the close waited for, so the next case starts again from one page.
    c->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&]() { return c->closed; }));
  }
}

TEST_F(Chromium, ConsoleMessagesReachTheHandler) {
  CefRefPtr<Client> c = Open(DataUrl("<script>console.log('hello', 42)</script>"));
  ASSERT_TRUE(PumpUntil([&]() { return !c->console.empty(); }));
  // The two arguments reach the client joined by a single space.
  EXPECT_EQ(c->console[0], "hello 42");
}

// What a page sends is bounded: a console message far over what one
// message of the engine may hold is dropped whole and the page goes on;
// long console text, titles and addresses reach the client cut.
TEST_F(Chromium, APageCannotOverwhelmTheProgramWithWhatItSends) {
  CefRefPtr<Client> c = Open(DataUrl("<title>small</title><script>console.log('ready')</script>"));
  ASSERT_TRUE(PumpUntil([&]() { return !c->console.empty(); }));
  CefRefPtr<CefFrame> frame = c->browser->GetMainFrame();
  // 160 << 20 is 167,772,160 characters, over the bound of one engine message, so this message is
  // dropped; the long limit of 120000 leaves time to build and send it.
  frame->ExecuteJavaScript("console.log('x'.repeat(160 << 20)); console.log('after')", "", 0);
  ASSERT_TRUE(PumpUntil([&]() { return c->console.size() >= 2; }, 120000));
  EXPECT_EQ(c->console, (std::vector<std::string>{"ready", "after"}))
      << "the message over the bound never arrives, the next one does";

  // 3 << 20 is 3,145,728 characters of console text, cut to 1 << 20 = 1,048,576; a 10000-character
  // title is cut to 4096; an address with a 3 << 20 fragment is cut to 2 << 20 = 2,097,152 bytes,
  // counting its data: start.
  frame->ExecuteJavaScript(
      "console.log('y'.repeat(3 << 20)); document.title = 't'.repeat(10000);"
      "history.pushState(null, '', '#' + 'a'.repeat(3 << 20)); console.log('done')",
      "", 0);
  ASSERT_TRUE(PumpUntil([&]() { return c->console.size() >= 4; }, 60000));
  EXPECT_EQ(c->console[2], std::string(1 << 20, 'y'));
  EXPECT_EQ(c->console[3], "done");
  ASSERT_TRUE(PumpUntil([&]() { return !c->titles.empty() && c->titles.back()[0] == 't'; }));
  EXPECT_EQ(c->titles.back(), std::string(4096, 't'));
  ASSERT_TRUE(PumpUntil([&]() { return c->address.find("#aaa") != std::string::npos; }));
  EXPECT_EQ(c->address.size(), 2u << 20);
  EXPECT_EQ(c->address.compare(0, 5, "data:"), 0);
  // A title is cut in UTF-16 units, at a character's end.
  frame->ExecuteJavaScript("document.title = '\\u{1F600}'.repeat(3000)", "", 0);
  ASSERT_TRUE(PumpUntil([&]() { return c->titles.back()[0] != 't'; }));
  std::string smiles;
  // Each emoji is two UTF-16 units, so 4096 units hold 2048 whole emoji, 8192 bytes in UTF-8; a
  // cut that split a character would give anything else.
  for (int i = 0; i < 2048; ++i) smiles += "\xF0\x9F\x98\x80";
  EXPECT_EQ(c->titles.back(), smiles);

  // Scripts still run and report.
  frame->ExecuteJavaScript("console.log('still here')", "", 0);
  EXPECT_TRUE(PumpUntil([&]() { return c->console.back() == "still here"; }));
}

TEST_F(Chromium, ClosingEveryBrowserAndShutdownLeaveNoChromium) {
  CefRefPtr<Client> c = Open(DataUrl(kBoxes));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0; }));
  // A non-zero pid shows the engine is running before anything is closed.
  unsigned long pid = cef_test::EnginePid();
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(testutil::ProcessAlive(pid));
  c->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&]() { return c->closed; }));
  CefShutdown();
  // After CefShutdown the engine itself is shut down, and both its process and every process
  // naming the profile must be gone within 5000.
  cef_internal::ShutdownChromiumEngine();
  EXPECT_TRUE(PumpUntil([&]() { return !testutil::ProcessAlive(pid); }, 5000));
  EXPECT_TRUE(PumpUntil([&]() { return testutil::ProcessesNaming(profile_unix_).empty(); }, 5000));
  // TearDown still calls CefShutdown, so the runtime is started again here.
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), CefSettings(),
                            new testutil::EngineTestApp(), nullptr));
}

TEST_F(Chromium, ACrashedPageReportsItAndLoadsAgain) {
  CefRefPtr<Client> c = Open(DataUrl(kBoxes));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0; }));
  c->browser->GetMainFrame()->LoadURL("chrome://crash");
  ASSERT_TRUE(PumpUntil([&]() { return !c->terminated.empty(); }));
  EXPECT_EQ(c->terminated[0], TS_PROCESS_CRASHED);
  // Loading the boxes again must work in the same browser: loads goes above 1 and the red box is
  // painted.
  c->browser->GetMainFrame()->LoadURL(DataUrl(kBoxes));
  EXPECT_TRUE(PumpUntil([&]() { return c->loads > 1 && Near(c->Pixel(50, 50), 0xFF0000); }));
}

TEST_F(Chromium, AKilledEngineReportsTheRendererTerminatedAndANewBrowserWorks) {
  CefRefPtr<Client> c = Open(DataUrl(kBoxes));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0; }));
  unsigned long pid = cef_test::EnginePid();
  ASSERT_NE(pid, 0u);
  // Killing the engine's Linux process must be reported as a killed renderer, not a crash.
  testutil::KillLinuxProcess(pid);
  ASSERT_TRUE(PumpUntil([&]() { return !c->terminated.empty(); }));
  EXPECT_EQ(c->terminated[0], TS_PROCESS_WAS_KILLED);

  // The next browser starts a new engine first, which a busy machine makes slow.
  CefRefPtr<Client> next = Open(DataUrl(kBoxes));
  EXPECT_TRUE(
      PumpUntil([&]() { return next->loads > 0 && Near(next->Pixel(50, 50), 0xFF0000); }, 60000));
  // A different pid shows that the next browser runs in a new engine and not the killed one.
  EXPECT_NE(cef_test::EnginePid(), pid);
}

// The input covers (0,0) to (100,30) and the link (0,100) to (100,130); points outside both lie on
// the bare body.
const char kFocusPage[] =
    "<body style='margin:0'><input style='position:absolute;left:0;top:0;width:100px;"
    "height:30px'><a href='#x' style='position:absolute;left:0;top:100px;width:100px;"
    "height:30px;display:block'>link</a></body>";

TEST_F(Chromium, FocusMovesReachTheRendererChild) {
  CefRefPtr<Client> c = Open(DataUrl(kFocusPage));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0; }));
  // (50,15) is on the input, and (250,180) on neither element, so focus moves off everything.
  testutil::Click(c->browser->GetHost(), 50, 15);
  EXPECT_TRUE(
      PumpUntil([&]() { return Contains(c->renderer_log, std::string("focus editable")); }));
  testutil::Click(c->browser->GetHost(), 250, 180);
  EXPECT_TRUE(PumpUntil([&]() { return Contains(c->renderer_log, std::string("focus none")); }));
}

TEST_F(Chromium, TheCursorFollowsTheElementUnderTheMouse) {
  CefRefPtr<Client> c = Open(DataUrl(kFocusPage));
  ASSERT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0; }));
  CefMouseEvent e;
  e.x = 50;
  // (50,115) is on the link, which must give the hand cursor; (50,15) on the input must give the
  // text cursor.
  e.y = 115;
  c->browser->GetHost()->SendMouseMoveEvent(e, false);
  EXPECT_TRUE(PumpUntil([&]() { return Contains(c->cursors, CT_HAND); })) << "over the link";
  e.y = 15;
  c->browser->GetHost()->SendMouseMoveEvent(e, false);
  EXPECT_TRUE(PumpUntil([&]() { return !c->cursors.empty() && c->cursors.back() == CT_IBEAM; }))
      << "over the input";
}

TEST_F(Chromium, HiddenBrowsersStopProducingFrames) {
  CefRefPtr<Client> c =
      Open(DataUrl("<style>@keyframes k{from{background:#f00}to{background:#00f}}"
                   "body{animation:k 0.2s infinite alternate}</style>"));
  // The animation alternates every 0.2s, so a visible page paints all the time and more than five
  // frames come quickly.
  ASSERT_TRUE(PumpUntil([&]() { return c->frames > 5; })) << "an animation paints all along";
  c->browser->GetHost()->WasHidden(true);
  int frames = 0;
  // Frames already on their way may still arrive; after that, none.
  PumpUntil([]() { return false; }, 300);
  // The count is taken after the first wait, so only frames made while hidden can change it.
  frames = c->frames;
  PumpUntil([]() { return false; }, 500);
  EXPECT_EQ(c->frames, frames);
  c->browser->GetHost()->WasHidden(false);
  // Shown again, the page must paint more than two new frames.
  EXPECT_TRUE(PumpUntil([&]() { return c->frames > frames + 2; }));
}

TEST_F(Chromium, NavigationReportsTitlesHistoryAndErrors) {
  CefRefPtr<Client> c = Open(DataUrl("<title>first</title>one"));
  // The first load sets the title and no history yet; after a second load, going back must return
  // to the data address and allow going forward.
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  EXPECT_TRUE(PumpUntil([&]() { return Contains(c->titles, std::string("first")); }));
  c->browser->GetMainFrame()->LoadURL("live://pubg/index.html");
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 2 && c->browser->CanGoBack(); }));
  EXPECT_FALSE(c->browser->CanGoForward());
  c->browser->GoBack();
  EXPECT_TRUE(PumpUntil([&]() { return c->address.compare(0, 5, "data:") == 0; })) << c->address;
  EXPECT_TRUE(PumpUntil([&]() { return c->browser->CanGoForward(); }));
  // A loopback port held but not listening refuses the connection.
  base::ScopedWinsock winsock;
  ASSERT_TRUE(winsock.succeeded());
  int port = 0;
  // The socket is bound to a free loopback port that BoundLoopbackSocket fills in but does not
  // listen on, so a load there is refused.
  base::ScopedSocket held = testutil::BoundLoopbackSocket(&port);
  ASSERT_TRUE(held);
  std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/";
  c->browser->GetMainFrame()->LoadURL(refused);
  EXPECT_TRUE(PumpUntil([&]() { return !c->errors.empty(); }));
  // The port stays held until the error has arrived, so no other program can take it meanwhile.
  held.reset();
  ASSERT_FALSE(c->errors.empty());
  // Each error is recorded as the error code, a space and the failed address.
  EXPECT_EQ(c->errors[0], std::to_string(ERR_CONNECTION_REFUSED) + " " + refused);
}

TEST_F(Chromium, AFileAddressLoadsTheFileAndKeepsItsWindowsForm) {
  testutil::TempDir dir;
  std::wstring folder = dir / L"a page";
  // The folder name holds a space, so the file address must carry it escaped.
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(testutil::WriteBytes(folder + L"\\boxes.html", kBoxes));
  std::string url = "file:///" + testutil::Utf8(folder + L"\\boxes.html");
  for (char& ch : url) ch = ch == '\\' ? '/' : ch;
  url.replace(url.find(' '), 1, "%20");
  CefRefPtr<Client> c = Open(url);
  EXPECT_TRUE(PumpUntil([&]() { return Near(c->Pixel(50, 50), 0xFF0000); }));
  EXPECT_EQ(c->address, url) << "the program sees the address it asked for";
  // The message is built only when the check fails, that is when errors is not empty, so errors[0]
  // exists there.
  EXPECT_TRUE(c->errors.empty()) << c->errors[0];
}

using testutil::LoopbackServer;

TEST_F(Chromium, AnHttpPageLoadsAndScriptsRunInIt) {
  LoopbackServer server("<title>served</title><body>from the loopback server</body>");
  CefRefPtr<Client> c = Open(server.url());
  ASSERT_TRUE(PumpUntil([&]() { return c->loads == 1; }));
  EXPECT_EQ(c->last_status, 200);
  EXPECT_EQ(c->address, server.url());
  EXPECT_TRUE(PumpUntil([&]() { return Contains(c->titles, std::string("served")); }));
  c->browser->GetMainFrame()->ExecuteJavaScript("document.title = 'ran ' + (6 * 7)", "", 0);
  EXPECT_TRUE(PumpUntil([&]() { return Contains(c->titles, std::string("ran 42")); }));
  // The request count before the reload is kept, so the reload must add at least one request to
  // the server.
  int asked = server.requests();
  c->browser->Reload();
  EXPECT_TRUE(PumpUntil([&]() { return c->loads == 2; }));
  EXPECT_GT(server.requests(), asked) << "a reload asks the server again";
}

TEST_F(Chromium, ADownloadReachesTheHandlerAndItsFile) {
  testutil::TempDir where;
  CefRefPtr<Client> c = new Client();
  // download_path is set before the browser is created, as the download starts from the page's own
  // script on load.
  c->download_path = where / L"saved.bin";
  Open(DataUrl("<a id=a href='data:application/octet-stream;base64,SGVsbG8=' download='hello.bin'>"
               "x</a><script>document.getElementById('a').click()</script>"),
       c);
  ASSERT_TRUE(PumpUntil([&]() { return !c->download_done.empty(); }));
  // The name offered is the link's download attribute, while the file lands at the path the client
  // chose, holding the data URL's payload.
  EXPECT_EQ(c->download_name, "hello.bin");
  EXPECT_EQ(c->download_done, where / L"saved.bin");
  EXPECT_EQ(testutil::ReadBytes(where / L"saved.bin"), "Hello");
}

// The value of |name| in the environment of the Linux process |pid|.
std::string LinuxEnvironmentValue(unsigned long pid, const std::string& name) {
  // The environment of a process is a block of entries each ended by NUL; it is read through the
  // path DosPath gives for the /proc file.
  const std::string block =
      testutil::ReadBytes(cef_internal::DosPath("/proc/" + std::to_string(pid) + "/environ"));
  const std::string key = name + "=";
  // Returns the value of the first entry that starts with name and '=', e.g. "A=1\0X=2 3\0" gives
  // "2 3" for X; a missing entry or an unreadable file gives an empty string, like an empty value.
  for (size_t at = 0; at < block.size();) {
    size_t end = block.find('\0', at);
    if (end == std::string::npos) end = block.size();
    if (block.compare(at, key.size(), key) == 0)
      return block.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return std::string();
}

// The sockets of another Wine process, held by this one: Wine keeps a
// connection open while any process has a handle to it. A socket is a
// handle of the pipe type that is no pipe (this process's Winsock doesn't
// know another's sockets, so the handles are only held).
std::vector<base::ScopedHandle> HoldSockets(HANDLE process) {
  // Handle values are tried from 4 to 0xFFFC in steps of 4; values the other process has no handle
  // for fail to duplicate and are skipped.
  std::vector<base::ScopedHandle> held;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE dup = nullptr;
    if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &dup, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
      continue;
    }
    // The duplicate is owned at once, so every handle that is not kept is closed when this goes
    // out of scope.
    base::ScopedHandle h(dup);
    if (GetFileType(h.get()) == FILE_TYPE_PIPE &&
        !GetNamedPipeInfo(h.get(), nullptr, nullptr, nullptr, nullptr)) {
      held.push_back(std::move(h));
    }
  }
  return held;
}

// A program holding the engine is killed: by Windows' own call, which ends
// its connection; and as a Linux process while another Wine process still
// holds its end of the connection, where the bridge learns of the end from
// the program's own process (not the wineserver's, which opens the files the
// program reads).
TEST_F(Chromium, AKilledProgramLeavesNoChromiumBehind) {
  // The same child program is started for both cases, each with its own cache folder, so the cases
  // share no engine.
  for (bool as_linux_process : {false, true}) {
    SCOPED_TRACE(as_linux_process ? "killed as a Linux process, its connection held open"
                                  : "terminated");
    testutil::TempDir cache;
    std::wstring folder = cache.path();
    folder.pop_back();
    std::wstring pid_file = cache / L"engine.pid";
    // The child gets its cache folder and the file to write its engine's pid to; it is started
    // without inherited handles.
    std::wstring cmd = L"engine_host_child.exe \"" + folder + L"\" \"" + pid_file + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    base::ScopedHandle process(pi.hProcess), thread(pi.hThread);
    // Ended on every way out of the case, a failed check's too.
    struct EndChild {
      HANDLE process;
      // Ending the child in a destructor runs on every exit from the case, including an assertion
      // that returns early.
      ~EndChild() { TerminateProcess(process, 9); }
    } end_child{process.get()};
    std::string pid;
    EXPECT_TRUE(PumpUntil(
        [&]() {
          pid = testutil::ReadBytes(pid_file);
          // The wait ends as soon as the pid file has content or the child has exited, so a child
          // that fails does not take the full 30000.
          return !pid.empty() || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
        },
        30000));
    ASSERT_FALSE(pid.empty()) << "the child never had an engine";
    std::string engine_folder = cef_internal::UnixPath(cache / L"engine");
    EXPECT_TRUE(testutil::ProcessAlive(std::stoul(pid)));
    EXPECT_FALSE(testutil::ProcessesNaming(engine_folder).empty());

    std::vector<base::ScopedHandle> held;
    if (as_linux_process) {
      // The bridge watches the program's own Linux process, and that process's
      // start.
      std::vector<unsigned long> bridge =
          testutil::ProcessesNaming(engine_folder + "/engine_bridge.pl");
      // Exactly one bridge must run for this engine folder, or the owner read below could belong
      // to another one.
      ASSERT_EQ(bridge.size(), 1u);
      const std::string owner_text = LinuxEnvironmentValue(bridge[0], "QV_BRIDGE_OWNER");
      unsigned long owner = 0;
      unsigned long long start = 0, now = 0;
      // The owner is given as a pid and a start value; both must be read, or the lines below would
      // check pid 0.
      ASSERT_EQ(sscanf(owner_text.c_str(), "%lu %llu", &owner, &start), 2) << owner_text;
      const std::string cmdline =
          testutil::ReadBytes(cef_internal::DosPath("/proc/" + std::to_string(owner) + "/cmdline"));
      // Asserted: what is killed below must be the program.
      ASSERT_NE(cmdline.find("engine_host_child.exe"), std::string::npos) << cmdline;
      const std::string stat =
          testutil::ReadBytes(cef_internal::DosPath("/proc/" + std::to_string(owner) + "/stat"));
      // The owner must be the child program, not the wineserver, so killing it ends the program
      // itself.
      ASSERT_EQ(stat.find("wineserver"), std::string::npos) << stat;
      // An equal start value shows that the pid still names the same process that started the
      // bridge, not a later one with the reused pid.
      ASSERT_TRUE(cef_internal::LinuxProcessStart(owner, &now));
      EXPECT_EQ(now, start);

      // The child's sockets are held here before the kill, so its end of the connection stays open
      // and the bridge must learn of the end from the owner's process.
      held = HoldSockets(pi.hProcess);
      ASSERT_FALSE(held.empty()) << "the program's connection to the bridge was not found";
      testutil::KillLinuxProcess(owner);
    } else {
      TerminateProcess(pi.hProcess, 9);
    }
    // Either way the child must end within 10000, and every process naming its engine folder
    // within 15000.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(
        PumpUntil([&]() { return testutil::ProcessesNaming(engine_folder).empty(); }, 15000))
        << "the engine outlived the program";
    // The held sockets are released only after the check, and anything still naming the folder is
    // killed so the next case starts clean.
    held.clear();
    for (unsigned long left : testutil::ProcessesNaming(engine_folder))
      testutil::KillLinuxProcess(left);
  }
}

}  // namespace
