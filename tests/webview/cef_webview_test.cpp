// The webview control in a real kit host window over the scripted page
// engine: creation, loads, events, frames, popups, mouse, keys, IME and drag
// and drop in both directions.
#include <gtest/gtest.h>
#include <windows.h>

#include <imm.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "browser_env.h"
#include "base/window_class.h"
#include "cef_scheme.h"
#include "cef_webview.h"
#include "control_fixture.h"
#include "osr_dragdrop_win.h"
#include "other_drop_target.h"
#include "test/cef_test_hooks.h"

namespace {

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SCefWebView;
using testutil::PumpUntil;

const char kPage[] = "data:text/html,<html><body>one</body></html>";
const char kPage2[] = "data:text/html,<html><body>two</body></html>";

// Sets this thread's keyboard state: the keys given down, every other up.
void HoldKeys(std::initializer_list<int> down) {
  BYTE keys[256] = {};
  for (int vk : down) keys[vk] = 0x80;
  SetKeyboardState(keys);
}

// A host over an empty layout that records the control's three events and
// the button releases it receives.
class WebHost : public SOUI::SHostWnd {
 public:
  bool _HandleEvent(SOUI::EventArgs* evt) override {
    if (auto* e = dynamic_cast<SOUI::EventURLChange*>(evt)) urls.push_back(testutil::Utf8(e->url));
    if (auto* e = dynamic_cast<SOUI::EventWebviewLoadEnd*>(evt)) {
      statuses.push_back(e->httpStatusCode);
      senders.push_back(e->idFrom);
    }
    if (auto* e = dynamic_cast<SOUI::EventWebViewNotify*>(evt)) {
      notify_name = testutil::Utf8(e->messageName);
      notify_args.clear();
      for (const auto& a : e->arguments) notify_args.push_back(testutil::Utf8(a));
      ++notifies;
      if (handle_notify) evt->SetHandled();
      return handle_notify;
    }
    return false;
  }
  // Counts the control's direct draws (each asks for a render target) and
  // keeps the targets with the area each was for.
  SOUI::IRenderTarget* OnGetRenderTarget(const CRect& rc, DWORD flags,
                                         SOUI::SWindow* below) override {
    ++direct_draws;
    SOUI::IRenderTarget* rt = SOUI::SHostWnd::OnGetRenderTarget(rc, flags, below);
    targets.push_back({rc, rt});
    return rt;
  }
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD id = 0) override {
    if (uMsg == WM_LBUTTONUP) button_ups.push_back(lParam);
    return SOUI::SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
  }
  std::vector<std::string> urls;
  std::vector<int> statuses;
  std::vector<int> senders;
  std::string notify_name;
  std::vector<std::string> notify_args;
  int notifies = 0;
  bool handle_notify = true;
  std::vector<LPARAM> button_ups;
  int direct_draws = 0;
  std::vector<std::pair<CRect, SOUI::CAutoRefPtr<SOUI::IRenderTarget>>> targets;
};

class WebViewTest : public webtest::ControlTest<WebHost> {
 protected:
  WebViewTest() : ControlTest(L"webview_test") {}

  // Adds a webview from its layout element; the host stays hidden.
  SCefWebView* Add(const std::wstring& xml, const wchar_t* class_name = L"webview") {
    return static_cast<SCefWebView*>(AddControl(xml, class_name));
  }

  // Shows the host and waits until the control's browser shows a page.
  CefRefPtr<CefBrowser> ShowAndLoad(SCefWebView* web) {
    host_->ShowWindow(SW_SHOWNOACTIVATE);
    EXPECT_TRUE(PumpUntil([&] {
      return web->GetBrowserHandler()->GetBrowser() && !host_->statuses.empty() &&
             web->GetViewBitmap();
    }));
    CefRefPtr<CefBrowser> b = web->GetBrowserHandler()->GetBrowser();
    Settle(b);
    return b;
  }

  // Lets queued browser work run, then takes what the page got.
  std::vector<std::string> Input(CefRefPtr<CefBrowser> b) {
    Settle(b);
    return cef_test::TakeInputLog(b);
  }
  void Settle(CefRefPtr<CefBrowser> b) {
    // Two rounds: work queued by the first round's callbacks runs too.
    for (int i = 0; i < 3; ++i) testutil::Pump();
  }
  // Only the lines that start with one of the prefixes.
  static std::vector<std::string> Only(const std::vector<std::string>& lines,
                                       std::vector<std::string> prefixes) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      for (const auto& p : prefixes)
        if (l.compare(0, p.size(), p) == 0) {
          out.push_back(l);
          break;
        }
    return out;
  }
  LRESULT Send(UINT msg, WPARAM wp, int x, int y) {
    return SendMessageW(host_->m_hWnd, msg, wp, MAKELPARAM(x, y));
  }
  // A key pressed and released in the host window, with the character it
  // types between: the messages the system sends for it.
  void Type(WPARAM vk, WPARAM ch, UINT scan) {
    const UINT data = 1 | scan << 16;
    SendMessageW(host_->m_hWnd, WM_KEYDOWN, vk, static_cast<LPARAM>(data));
    SendMessageW(host_->m_hWnd, WM_CHAR, ch, static_cast<LPARAM>(data));
    SendMessageW(host_->m_hWnd, WM_KEYUP, vk, static_cast<LPARAM>(data | 0xC0000000u));
  }
};

std::wstring Xml(const char* url, const wchar_t* pos = L"10,20,@200,@320") {
  std::wstring u = testutil::Wide(url);
  return L"<webview id=\"77\" pos=\"" + std::wstring(pos) + L"\" url=\"" + u + L"\"/>";
}

TEST_F(WebViewTest, LayoutCreatesTheBrowserLoadsItsUrlOnceAndShowsFrames) {
  SCefWebView* web = Add(Xml(kPage));
  EXPECT_TRUE(web->IsClass(L"webview"));
  EXPECT_TRUE(web->IsClass(L"window"));
  EXPECT_TRUE(web->IsFocusable());
  EXPECT_TRUE(web->IsNeverShown());
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  ASSERT_TRUE(b);
  EXPECT_FALSE(web->IsNeverShown());
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(host_->urls, std::vector<std::string>{kPage});
  EXPECT_EQ(host_->statuses, std::vector<int>{200});
  EXPECT_EQ(host_->senders, std::vector<int>{77});
  EXPECT_EQ(testutil::Utf8(web->GetUrl()), kPage);

  // Frames are the control's size times the scale factor.
  float scale = web->GetScaleFactor();
  SOUI::IBitmap* frame = web->GetViewBitmap();
  EXPECT_EQ(frame->Width(), static_cast<int>(200 * scale));
  EXPECT_EQ(frame->Height(), static_cast<int>(320 * scale));
  // ...and reach the host window's backing at the control's place.
  DWORD page = static_cast<const DWORD*>(frame->GetPixelBits())[0];
  EXPECT_TRUE(PumpUntil([&] {
    SOUI::IBitmap* backing = host_->GetMemRenderTarget()->GetCurrentBitmap();
    const DWORD* bits = static_cast<const DWORD*>(backing->GetPixelBits());
    return bits[(20 + 5) * backing->Width() + 10 + 5] == page;
  }));
  const DWORD* bits =
      static_cast<const DWORD*>(host_->GetMemRenderTarget()->GetCurrentBitmap()->GetPixelBits());
  EXPECT_NE(bits[5 * 420 + 5], page);  // outside the control
}

// A handler that refuses every request, so its load is aborted.
class RefusingHandler : public CefResourceHandler {
 public:
  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback>) override {
    asked = true;
    return false;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse>, int64_t&, CefString&) override {}
  bool ReadResponse(void*, int, int&, CefRefPtr<CefCallback>) override { return false; }
  void Cancel() override {}
  static std::atomic<bool> asked;
  IMPLEMENT_REFCOUNTING(RefusingHandler);
};
std::atomic<bool> RefusingHandler::asked{false};

class RefusingFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new RefusingHandler();
  }
  IMPLEMENT_REFCOUNTING(RefusingFactory);
};

// The portal's case where nothing answers: the control must show the page
// the browser gives a failed load, not the transparent blank it started with.
TEST_F(WebViewTest, AnAddressThatFailsToLoadShowsTheErrorPage) {
  const char kUnreachable[] = "http://unreachable.test/?page=home-info";
  SCefWebView* web = Add(Xml(kUnreachable));
  host_->ShowWindow(SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] {
    return !host_->urls.empty() && web->GetViewBitmap() &&
           static_cast<const DWORD*>(web->GetViewBitmap()->GetPixelBits())[0] >> 24 == 0xFF;
  })) << "no opaque frame after the failed load";
  EXPECT_EQ(host_->urls, std::vector<std::string>{kUnreachable});
  EXPECT_EQ(testutil::Utf8(web->GetUrl()), kUnreachable);
  EXPECT_TRUE(host_->statuses.empty()) << "a failed load is not a finished one";

  std::string source;
  web->GetWebViewSource([&](const CefString& s) { source = s.ToString(); });
  ASSERT_TRUE(PumpUntil([&] { return !source.empty(); }));
  EXPECT_NE(source.find("ERR_INTERNET_DISCONNECTED (-106)"), std::string::npos) << source;
  EXPECT_NE(source.find("http://unreachable.test/?page=home-info"), std::string::npos) << source;

  // The error page covers the control in the host window.
  DWORD page = static_cast<const DWORD*>(web->GetViewBitmap()->GetPixelBits())[0];
  EXPECT_TRUE(PumpUntil([&] {
    SOUI::IBitmap* backing = host_->GetMemRenderTarget()->GetCurrentBitmap();
    const DWORD* bits = static_cast<const DWORD*>(backing->GetPixelBits());
    return bits[(20 + 5) * backing->Width() + 10 + 5] == page;
  }));

  // An aborted load (its handler refuses) shows no page of its own: the
  // error page stays.
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("qvrefuse", "", new RefusingFactory()));
  CefRefPtr<CefBrowser> b = web->GetBrowserHandler()->GetBrowser();
  ASSERT_TRUE(b);
  RefusingHandler::asked = false;
  web->LoadURL(L"qvrefuse://x/");
  ASSERT_TRUE(PumpUntil([&] { return RefusingHandler::asked && !b->IsLoading(); }));
  Settle(b);
  EXPECT_EQ(host_->urls, std::vector<std::string>{kUnreachable});
  std::string after;
  web->GetWebViewSource([&](const CefString& s) { after = s.ToString(); });
  ASSERT_TRUE(PumpUntil([&] { return !after.empty(); }));
  EXPECT_EQ(after, source);
  CefRegisterSchemeHandlerFactory("qvrefuse", "", nullptr);
}

TEST_F(WebViewTest, LoadUrlBeforeTheBrowserExistsIsLoadedWhenItArrives) {
  SCefWebView* web = Add(Xml(kPage));
  EXPECT_TRUE(web->LoadURL(SOUI::SStringW(testutil::Wide(kPage2).c_str())));
  EXPECT_EQ(testutil::Utf8(web->GetUrl()), kPage);  // unchanged until it loads
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  PumpUntil([] { return false; }, 200);
  // The last address asked for wins; the attribute's is not loaded as well.
  EXPECT_EQ(host_->urls, std::vector<std::string>{kPage2});
  EXPECT_EQ(testutil::Utf8(web->GetUrl()), kPage2);

  // With the browser there, a load goes straight to the page.
  host_->statuses.clear();
  EXPECT_TRUE(web->LoadURL(SOUI::SStringW(testutil::Wide(kPage).c_str())));
  EXPECT_EQ(testutil::Utf8(web->GetUrl()), kPage);
  EXPECT_TRUE(PumpUntil([&] { return !host_->statuses.empty(); }));
  EXPECT_EQ(host_->urls.back(), kPage);

  // The attribute set later loads at once.
  host_->statuses.clear();
  web->SetAttribute(L"URL", testutil::Wide(kPage2).c_str(), FALSE);
  EXPECT_TRUE(PumpUntil([&] { return !host_->statuses.empty(); }));
  EXPECT_EQ(host_->urls.back(), kPage2);

  std::string source;
  web->GetWebViewSource([&](const CefString& s) { source = s.ToString(); });
  EXPECT_TRUE(PumpUntil([&] { return !source.empty(); }));
  EXPECT_EQ(source, "<html><body>two</body></html>");
}

TEST_F(WebViewTest, NotificationsBecomeEvents) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  // A sub-frame's address change counts as well.
  web->OnAddressChange(b, nullptr, "https://sub.test/frame");
  EXPECT_EQ(testutil::Utf8(web->GetUrl()), "https://sub.test/frame");
  EXPECT_EQ(host_->urls.back(), "https://sub.test/frame");
  web->OnLoadEnd(b, nullptr, 404);
  EXPECT_EQ(host_->statuses.back(), 404);

  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("x");
  m->GetArgumentList()->SetString(0, "a");
  m->GetArgumentList()->SetString(1, "b");
  EXPECT_TRUE(web->OnProcessMessageReceived(b, PID_RENDERER, m));
  EXPECT_EQ(host_->notify_name, "x");
  EXPECT_EQ(host_->notify_args, (std::vector<std::string>{"a", "b"}));
  host_->handle_notify = false;
  EXPECT_FALSE(web->OnProcessMessageReceived(b, PID_RENDERER, CefProcessMessage::Create("y")));
  EXPECT_EQ(host_->notify_name, "y");
  EXPECT_TRUE(host_->notify_args.empty());
}

// Hosts and layouts subscribe by these ids and names.
TEST_F(WebViewTest, EventsCarryTheirIdsAndNames) {
  SCefWebView* web = Add(Xml(kPage));
  const struct {
    int id;
    const char* name;
  } events[] = {
      {10004096, "on_webview_notify"},
      {10004097, "on_webview_load_end"},
      {10004098, "on_web_url_change"},
  };
  EXPECT_EQ(SOUI::EventWebViewNotify::EventID, events[0].id);
  EXPECT_EQ(testutil::Utf8(SOUI::EventWebViewNotify::GetClassName()), events[0].name);
  EXPECT_EQ(SOUI::EventWebviewLoadEnd::EventID, events[1].id);
  EXPECT_EQ(testutil::Utf8(SOUI::EventWebviewLoadEnd::GetClassName()), events[1].name);
  EXPECT_EQ(SOUI::EventURLChange::EventID, events[2].id);
  EXPECT_EQ(testutil::Utf8(SOUI::EventURLChange::GetClassName()), events[2].name);

  std::vector<std::string> seen;
  for (const auto& e : events) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(web->GetEventSet()->IsEventRegistered(e.id));
    int cookie = web->GetEventSet()->SubscribeEvent(e.id, [&](SOUI::EventArgs* evt) {
      std::string name = testutil::Utf8(evt->GetName());
      seen.push_back(std::to_string(evt->GetID()) + " " + name + " " + std::to_string(evt->idFrom) +
                     (evt->IsClass(L"eventargs") ? " args" : "") +
                     (evt->IsClass(testutil::Wide(name).c_str()) ? " self" : ""));
      return false;
    });
    EXPECT_NE(cookie, 0);
  }
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("x");
  web->OnProcessMessageReceived(nullptr, PID_RENDERER, m);
  web->OnLoadEnd(nullptr, nullptr, 200);
  web->OnAddressChange(nullptr, nullptr, "https://a.test/");
  EXPECT_EQ(seen, (std::vector<std::string>{"10004096 on_webview_notify 77 args self",
                                            "10004097 on_webview_load_end 77 args self",
                                            "10004098 on_web_url_change 77 args self"}));
}

TEST_F(WebViewTest, GeometryAnswersAndResizes) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  CefRect view;
  EXPECT_TRUE(web->GetViewRect(b, view));
  EXPECT_EQ(view.width, 200);
  EXPECT_EQ(view.height, 320);
  CefScreenInfo info;
  EXPECT_TRUE(web->GetScreenInfo(b, info));
  EXPECT_EQ(info.rect.width, 200);
  int sx = 0, sy = 0;
  EXPECT_TRUE(web->GetScreenPoint(b, 3, 4, sx, sy));
  POINT origin = {0, 0};
  ClientToScreen(host_->m_hWnd, &origin);
  EXPECT_EQ(sx, origin.x + 3);
  EXPECT_EQ(sy, origin.y + 4);
  CefRect root;
  EXPECT_FALSE(web->GetRootScreenRect(b, root));
  Input(b);

  // A new size reaches the browser, and the next frame has it.
  CRect rc(10, 20, 10 + 150, 20 + 100);
  web->Move(&rc);
  EXPECT_TRUE(PumpUntil([&] { return web->GetViewBitmap()->Width() == 150; }));
  EXPECT_EQ(web->GetViewBitmap()->Height(), 100);
  EXPECT_EQ(Only(Input(b), {"resized"}), std::vector<std::string>{"resized"});

  web->SetVisible(false, false);
  EXPECT_FALSE(web->GetScreenInfo(b, info));
}

TEST_F(WebViewTest, AControlFirstShownWithItsFinalSizeTellsTheBrowser) {
  SCefWebView* web = Add(Xml(kPage));
  // Laid out while hidden: the size is not passed on yet.
  ASSERT_TRUE(PumpUntil([&] { return web->GetBrowserHandler()->GetBrowser() != nullptr; }));
  CefRefPtr<CefBrowser> b = web->GetBrowserHandler()->GetBrowser();
  EXPECT_TRUE(Only(Input(b), {"resized"}).empty());
  host_->ShowWindow(SW_SHOWNOACTIVATE);
  EXPECT_EQ(Only(Input(b), {"resized", "hidden", "focus"}),
            (std::vector<std::string>{"resized", "hidden 0", "focus 1", "focus 1"}));
}

// A webview that counts the view frames the browser paints.
class CountingWebView : public SCefWebView {
  SOUI_CLASS_NAME(CountingWebView, SCefWebView, L"countingwebview")
 public:
  void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
               const CefRenderHandler::RectList& dirty, const void* buffer, int width,
               int height) override {
    if (type == PET_VIEW) ++view_frames;
    SCefWebView::OnPaint(browser, type, dirty, buffer, width, height);
  }
  int view_frames = 0;
};

// The browser's repaint for a kit paint arrives after the paint, which has
// already drawn the frame: it is copied, not drawn again, and paints while
// it is pending do not ask for more.
TEST_F(WebViewTest, AKitPaintAsksOnceAndItsRepaintIsNotDrawnAgain) {
  app_->RegisterWindowClass<CountingWebView>();
  CountingWebView* web = static_cast<CountingWebView*>(Add(Xml(kPage), L"countingwebview"));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  ASSERT_TRUE(b);
  auto kit_paint = [&] {
    InvalidateRect(host_->m_hWnd, nullptr, FALSE);
    UpdateWindow(host_->m_hWnd);
  };
  kit_paint();
  Settle(b);
  web->view_frames = 0;
  host_->direct_draws = 0;
  for (int i = 0; i < 3; ++i) kit_paint();
  Settle(b);
  EXPECT_EQ(web->view_frames, 1);
  EXPECT_EQ(host_->direct_draws, 0);

  // A frame the page sends on its own before the repaint runs is drawn.
  SOUI::IBitmap* frame = web->GetViewBitmap();
  ASSERT_TRUE(frame);
  std::vector<DWORD> pixels(
      static_cast<const DWORD*>(frame->GetPixelBits()),
      static_cast<const DWORD*>(frame->GetPixelBits()) + frame->Width() * frame->Height());
  int w = frame->Width(), h = frame->Height();
  kit_paint();
  web->OnPaint(b, PET_VIEW, {CefRect(0, 0, w, h)}, pixels.data(), w, h);
  EXPECT_EQ(host_->direct_draws, 1);
  Settle(b);
  EXPECT_EQ(host_->direct_draws, 1);

  // A repaint that brings no frame (the page is hidden) still ends: the
  // next frame of the page is drawn.
  b->GetHost()->WasHidden(true);
  Settle(b);
  web->view_frames = 0;
  host_->direct_draws = 0;
  kit_paint();
  Settle(b);
  EXPECT_EQ(web->view_frames, 0);
  b->GetHost()->WasHidden(false);
  Settle(b);
  EXPECT_EQ(web->view_frames, 1);
  EXPECT_EQ(host_->direct_draws, 1);
  // And the next kit paint asks again.
  kit_paint();
  Settle(b);
  EXPECT_EQ(web->view_frames, 2);
  EXPECT_EQ(host_->direct_draws, 1);
}

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// A caret's blink changes a few pixels: only they are drawn onto the host
// window (and so uploaded), and the target drawn on is let go.
TEST_F(WebViewTest, AFrameDrawsOnlyWhatChangedAndLetsItsTargetGo) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  ASSERT_TRUE(b);
  SOUI::IBitmap* frame = web->GetViewBitmap();
  ASSERT_TRUE(frame);
  int w = frame->Width(), h = frame->Height();
  std::vector<DWORD> pixels(static_cast<const DWORD*>(frame->GetPixelBits()),
                            static_cast<const DWORD*>(frame->GetPixelBits()) + w * h);
  const DWORD kCaret = 0xFF123456;
  for (int y = 50; y < 62; ++y) pixels[y * w + 30] = pixels[y * w + 31] = kCaret;
  host_->targets.clear();
  web->OnPaint(b, PET_VIEW, {CefRect(30, 50, 2, 12)}, pixels.data(), w, h);
  ASSERT_EQ(host_->targets.size(), 1u);
  // The control sits at (10, 20) of the host.
  EXPECT_EQ(Str(host_->targets[0].first), "40,70,42,82");
  SOUI::IBitmap* backing = host_->GetMemRenderTarget()->GetCurrentBitmap();
  const DWORD* bits = static_cast<const DWORD*>(backing->GetPixelBits());
  EXPECT_EQ(bits[(20 + 55) * backing->Width() + 10 + 31], kCaret);
  EXPECT_EQ(host_->targets[0].second->AddRef(), 2) << "only the test holds the target";
  EXPECT_EQ(host_->targets[0].second->Release(), 1);

  // A frame of another size is drawn whole.
  std::vector<DWORD> smaller(static_cast<size_t>(w - 10) * h, kCaret);
  host_->targets.clear();
  web->OnPaint(b, PET_VIEW, {CefRect(0, 0, 1, 1)}, smaller.data(), w - 10, h);
  ASSERT_EQ(host_->targets.size(), 1u);
  EXPECT_EQ(Str(host_->targets[0].first),
            Str(CRect(10, 20, 10 + w - 10, 20 + h) & web->GetWindowRect()));
}

TEST_F(WebViewTest, PopupPlacementInsideTheControl) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  const struct {
    const char* name;
    CefRect reported;
    CRect placed;
  } cases[] = {
      {"below the bottom edge", CefRect(-10, 300, 100, 50), CRect(0, 270, 100, 320)},
      {"wider than the control", CefRect(50, 10, 260, 40), CRect(0, 10, 260, 50)},
      {"inside", CefRect(20, 30, 40, 50), CRect(20, 30, 60, 80)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    web->OnPopupSize(b, c.reported);
    EXPECT_EQ(web->GetPopupRect(), c.placed);
  }
  web->OnPopupSize(b, CefRect(5, 5, 0, 10));  // no size: placement kept
  EXPECT_EQ(web->GetPopupRect(), CRect(20, 30, 60, 80));
}

TEST_F(WebViewTest, ClicksMapIntoAShownPopupAndLandWhereClickedAfterItCloses) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  cef_test::ShowPopupWidget(b, true, CefRect(-10, 300, 100, 50));
  ASSERT_TRUE(PumpUntil([&] { return web->GetPopupBitmap() != nullptr; }));
  EXPECT_EQ(web->GetPopupRect(), CRect(0, 270, 100, 320));
  Input(b);
  // The control sits at (10, 20) in the host.
  Send(WM_MOUSEMOVE, 0, 10 + 10, 20 + 280);
  // Drawn at x 0 while the page placed it at -10.
  EXPECT_EQ(Only(Input(b), {"move"}), std::vector<std::string>{"move 0 310 0"});

  // The popup's frame stays apart from the view's, drawn over it.
  DWORD view_px = static_cast<const DWORD*>(web->GetViewBitmap()->GetPixelBits())[0];
  DWORD popup_px = static_cast<const DWORD*>(web->GetPopupBitmap()->GetPixelBits())[0];
  EXPECT_NE(view_px, popup_px);
  EXPECT_EQ(web->GetViewBitmap()->Height(), 320);
  SOUI::IBitmap* backing = host_->GetMemRenderTarget()->GetCurrentBitmap();
  auto at = [&](int x, int y) {
    return static_cast<const DWORD*>(backing->GetPixelBits())[y * backing->Width() + x];
  };
  EXPECT_TRUE(PumpUntil([&] { return at(10 + 5, 20 + 275) == popup_px; }));
  EXPECT_EQ(at(10 + 5, 20 + 5), view_px);

  cef_test::ShowPopupWidget(b, false, CefRect());
  ASSERT_TRUE(PumpUntil([&] { return web->GetPopupRect().IsRectEmpty(); }));
  Input(b);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 10 + 10, 20 + 280);
  Send(WM_LBUTTONUP, 0, 10 + 10, 20 + 280);
  EXPECT_EQ(Only(Input(b), {"click"}),
            (std::vector<std::string>{"click 10 280 16 0 down 1", "click 10 280 0 0 up 1"}));
  EXPECT_TRUE(PumpUntil([&] { return at(10 + 5, 20 + 275) == view_px; }));
}

TEST_F(WebViewTest, PressOnTheViewReleasedOverAMovedPopupSendsNoRelease) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  cef_test::ShowPopupWidget(b, true, CefRect(-10, 300, 100, 50));
  ASSERT_TRUE(PumpUntil([&] { return web->GetPopupBitmap() != nullptr; }));
  Input(b);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 10 + 150, 20 + 100);
  Send(WM_LBUTTONUP, 0, 10 + 10, 20 + 280);
  EXPECT_EQ(Only(Input(b), {"click"}), std::vector<std::string>{"click 150 100 16 0 down 1"});
}

TEST_F(WebViewTest, ClickSeriesByButtonAndDistance) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  int half = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  Input(b);
  // Messages sent within one dispatch share their message time.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 60);
  Send(WM_LBUTTONUP, 0, 60, 60);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60 + half, 60);  // exactly half away: same series
  Send(WM_LBUTTONUP, 0, 60 + half, 60);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 60);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 60, 60);  // another button starts anew
  Send(WM_RBUTTONUP, 0, 60, 60);
  Send(WM_MOUSEMOVE, 0, 60 + half + 1, 60);  // a move too far breaks the series
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 60, 60);
  std::vector<std::string> counts;
  for (const auto& l : Only(Input(b), {"click"})) counts.push_back(l.substr(l.rfind(' ') + 1));
  EXPECT_EQ(counts, (std::vector<std::string>{"1", "1", "2", "2", "3", "1", "1", "1"}));
}

// Real input with its own time stamps: the series follows the message time.
TEST_F(WebViewTest, ClickSeriesByTimeFromRealInput) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  SetForegroundWindow(host_->m_hWnd);
  POINT pt = {10 + 40, 20 + 40};
  ClientToScreen(host_->m_hWnd, &pt);
  SetCursorPos(pt.x, pt.y);
  Input(b);
  DWORD t = GetTickCount();
  DWORD gap = GetDoubleClickTime();
  const DWORD times[] = {t, t + 10, t + 20, t + 20 + gap + 1};
  for (DWORD when : times) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    in[0].mi.time = in[1].mi.time = when;
    ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
  }
  std::vector<std::string> clicks;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (const auto& l : Only(Input(b), {"click"})) clicks.push_back(l);
        return clicks.size() >= 8;
      },
      3000))
      << testing::PrintToString(clicks);
  EXPECT_EQ(clicks, (std::vector<std::string>{"click 40 40 16 0 down 1", "click 40 40 0 0 up 1",
                                              "click 40 40 16 0 down 2", "click 40 40 0 0 up 2",
                                              "click 40 40 16 0 down 3", "click 40 40 0 0 up 3",
                                              "click 40 40 16 0 down 1", "click 40 40 0 0 up 1"}));
}

// The kit's own controls get double clicks of every button as presses.
class PressProbe : public SOUI::SWindow {
  SOUI_CLASS_NAME(PressProbe, SOUI::SWindow, L"pressprobe")
 public:
  BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEMOVE) seen.push_back(msg);
    return SOUI::SWindow::ProcessSwndMessage(msg, wp, lp, result);
  }
  std::vector<UINT> seen;
};

TEST_F(WebViewTest, KitPassesDoubleClicksOnAsPresses) {
  app_->RegisterWindowClass<PressProbe>();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(L"<pressprobe pos=\"0,0,100,100\"/>"));
  SOUI::CAutoRefPtr<SOUI::SWindow> w;
  w.Attach(app_->CreateWindowByName(L"pressprobe"));
  host_->GetRoot()->InsertChild(w);
  w->InitFromXml(doc.first_child());
  host_->GetRoot()->UpdateChildrenPosition();
  PressProbe* probe = static_cast<PressProbe*>(w.get());
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 5);
  Send(WM_LBUTTONUP, 0, 5, 5);
  Send(WM_RBUTTONDBLCLK, MK_RBUTTON, 5, 5);
  Send(WM_RBUTTONUP, 0, 5, 5);
  Send(WM_MBUTTONDBLCLK, MK_MBUTTON, 5, 5);
  Send(WM_MBUTTONUP, 0, 5, 5);
  EXPECT_EQ(probe->seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                            WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP}));
}

TEST_F(WebViewTest, ImeWindowOffsetFollowsEverySize) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  SetForegroundWindow(host_->m_hWnd);
  web->SetFocus();
  ASSERT_EQ(GetFocus(), host_->m_hWnd);
  // Smaller, then back to the size of the frame already painted: the
  // browser hears nothing of the second, the IME still moves.
  CRect small(30, 50, 130, 150);
  web->Move(&small);
  CRect back(40, 60, 240, 380);
  web->Move(&back);
  web->OnImeCompositionRangeChanged(b, CefRange(0, 1), {CefRect(1, 2, 3, 4)});
  HIMC imc = ImmGetContext(host_->m_hWnd);
  ASSERT_TRUE(imc);
  CANDIDATEFORM form = {};
  EXPECT_TRUE(ImmGetCandidateWindow(imc, 0, &form));
  ImmReleaseContext(host_->m_hWnd, imc);
  EXPECT_EQ(form.dwStyle, static_cast<DWORD>(CFS_EXCLUDE));
  EXPECT_EQ(form.ptCurrentPos.x, 41);
  EXPECT_EQ(form.ptCurrentPos.y, 62);
  EXPECT_EQ(form.rcArea.right, 44);
  EXPECT_EQ(form.rcArea.bottom, 66);
}

TEST_F(WebViewTest, DoubleClickThroughTheKitReachesThePageAsTheSecondClick) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  Input(b);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 50, 60);
  Send(WM_LBUTTONUP, 0, 50, 60);
  // The host's class asks for double clicks: Windows sends this one.
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 50, 60);
  Send(WM_LBUTTONUP, 0, 50, 60);
  EXPECT_EQ(Only(Input(b), {"click"}),
            (std::vector<std::string>{"click 40 40 16 0 down 1", "click 40 40 0 0 up 1",
                                      "click 40 40 16 0 down 2", "click 40 40 0 0 up 2"}));
}

TEST_F(WebViewTest, ShiftDragRepaintsWithoutTellingThePage) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  Input(b);
  Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 50, 60);
  Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 70, 80);
  SendMessageW(host_->m_hWnd, WM_CANCELMODE, 0, 0);
  Send(WM_LBUTTONUP, MK_SHIFT, 70, 80);
  EXPECT_TRUE(Only(Input(b), {"click", "move", "capture-lost"}).empty());
  Send(WM_MOUSEMOVE, 0, 71, 80);
  EXPECT_EQ(Only(Input(b), {"move"}), std::vector<std::string>{"move 61 60 0"});
}

TEST_F(WebViewTest, WheelAndLeave) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  POINT pt = {60, 80};
  ClientToScreen(host_->m_hWnd, &pt);
  Send(WM_MOUSEMOVE, 0, 60, 80);  // hover, so the kit routes the wheel here
  Input(b);
  SendMessageW(host_->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(pt.x, pt.y));
  webtest::SetShift(true);
  SendMessageW(host_->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), MAKELPARAM(pt.x, pt.y));
  webtest::SetShift(false);
  EXPECT_EQ(Only(Input(b), {"wheel"}),
            (std::vector<std::string>{"wheel 50 60 0 0 -120", "wheel 50 60 2 120 0"}));

  SetCursorPos(pt.x + 1, pt.y + 2);
  Input(b);
  SendMessageW(host_->m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Only(Input(b), {"move"}), std::vector<std::string>{"move 51 62 0 leave"});
}

TEST_F(WebViewTest, ThePageSetsTheCursorOverTheControl) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  Send(WM_MOUSEMOVE, 0, 50, 60);
  cef_test::ChangeCursor(b, CT_HAND);
  Settle(b);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  // The kit asks the control, which leaves the cursor to the page.
  EXPECT_TRUE(web->OnSetCursor(CPoint(50, 60)));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(WebViewTest, KeysWithModifiersReachThePage) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  web->SetFocus();
  ASSERT_TRUE(web->IsFocused());
  Input(b);
  HoldKeys({VK_CONTROL, VK_LCONTROL});
  Type('A', 1, 0x1E);
  HoldKeys({VK_MENU, VK_LMENU});
  SendMessageW(host_->m_hWnd, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
  HoldKeys({});
  // Raw key down 0, key up 2, char 3 (its character filled in by the
  // runtime); Ctrl 4, Alt 8 with "left" 1024.
  EXPECT_EQ(Only(Input(b), {"key"}), (std::vector<std::string>{"key 0 65 0 4", "key 3 1 1 4",
                                                               "key 2 65 0 4", "key 0 18 0 1032"}));
}

// Shift with "{" opens the developer tools even when the Shift key is
// released before the runtime's next pass: the keyboard handler reads the
// keyboard as it was when the key message was handled.
TEST_F(WebViewTest, ShiftBraceOpensTheToolsThoughShiftIsUpBeforeTheRuntimeRuns) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  web->SetFocus();
  ASSERT_TRUE(web->IsFocused());
  Input(b);
  HoldKeys({VK_SHIFT, VK_LSHIFT});
  Type(VK_OEM_4, '{', 0x1A);
  // Shift comes up, and its message is handled, before the runtime runs.
  HoldKeys({});
  SendMessageW(host_->m_hWnd, WM_KEYUP, VK_SHIFT, 0xC02A0001);
  EXPECT_TRUE(PumpUntil([&] { return b->GetHost()->HasDevTools(); }))
      << "Shift with { opened no tools";
  // The page got every key, the brace too (Shift is 2).
  EXPECT_EQ(Only(Input(b), {"key"}), (std::vector<std::string>{"key 0 219 0 2", "key 3 123 123 2",
                                                               "key 2 219 0 2", "key 2 16 0 0"}));
}

TEST_F(WebViewTest, ImeCompositionThroughTheHostWindowsInputContext) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  web->SetFocus();
  Input(b);
  // The system's IMM sends the host its composition messages itself.
  HIMC imc = ImmGetContext(host_->m_hWnd);
  ASSERT_TRUE(imc);
  const wchar_t comp[] = L"拼音";
  ASSERT_TRUE(ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<wchar_t*>(comp),
                                       sizeof(comp) - 2, nullptr, 0));
  EXPECT_EQ(Only(Input(b), {"ime"}), std::vector<std::string>{u8"ime-set 拼音 0 2 [0,2,thin]"});
  ImmReleaseContext(host_->m_hWnd, imc);
  SendMessageW(host_->m_hWnd, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(Only(Input(b), {"ime"}), std::vector<std::string>{"ime-cancel"});
}

// The system's IME finishes a composition itself: its result reaches the
// page as committed text.
TEST_F(WebViewTest, ImeCompletedByTheSystemCommitsItsText) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  web->SetFocus();
  Input(b);
  HIMC imc = ImmGetContext(host_->m_hWnd);
  ASSERT_TRUE(imc);
  const wchar_t comp[] = L"拼音";
  ASSERT_TRUE(ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<wchar_t*>(comp),
                                       sizeof(comp) - 2, nullptr, 0));
  Input(b);
  ASSERT_TRUE(ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
  ImmReleaseContext(host_->m_hWnd, imc);
  // Wine also ends the composition around it (cancels, which are harmless
  // once the text is committed); one commit and no new composition.
  std::vector<std::string> ime = Only(Input(b), {"ime"});
  EXPECT_EQ(Only(ime, {"ime-commit", "ime-set"}), std::vector<std::string>{u8"ime-commit 拼音"})
      << testing::PrintToString(ime);
  EXPECT_EQ(ime.back(), "ime-cancel");
}

TEST_F(WebViewTest, PageDragDropsOnAnotherWindowAndEndsAtTheCursor) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  base::RegisterWindowClass(L"webview_test_other", DefWindowProcW);
  HWND other =
      CreateWindowExW(WS_EX_TOPMOST, L"webview_test_other", L"", WS_POPUP | WS_VISIBLE, 1480, 600,
                      100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  testutil::OtherDropTarget target;  // accepts a copy
  ASSERT_EQ(RegisterDragDrop(other, &target), S_OK);
  SetCursorPos(1530, 650);
  HoldKeys({});
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 60);  // the press the page's drag began with
  EXPECT_TRUE(web->IsCaptured());
  Input(b);
  host_->button_ups.clear();

  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"页面文字");
  data->SetLinkURL(L"https://drag.test/");
  cef_test::StartDrag(b, data, DRAG_OPERATION_COPY, 50, 40);
  ASSERT_TRUE(PumpUntil([&] { return target.dropped != nullptr; }, 3000))
      << testing::PrintToString(Input(b));
  EXPECT_EQ(target.dropped->GetFragmentText().ToWString(), L"页面文字");
  EXPECT_EQ(target.dropped->GetLinkURL().ToWString(), L"https://drag.test/");
  POINT end = {1530, 650};
  ScreenToClient(host_->m_hWnd, &end);
  EXPECT_EQ(Only(Input(b), {"drag-source"}),
            (std::vector<std::string>{
                "drag-source-ended " + std::to_string(end.x) + " " + std::to_string(end.y) + " 1",
                "drag-source-system-ended"}));
  ASSERT_EQ(host_->button_ups.size(), 1u);
  EXPECT_EQ(host_->button_ups[0], MAKELPARAM(end.x, end.y));
  EXPECT_FALSE(web->IsCaptured());
  EXPECT_NE(GetCapture(), host_->m_hWnd);
  RevokeDragDrop(other);
  DestroyWindow(other);
}

bool g_web_deleted = false;
bool g_web_deleted_in_drag = false;
HWND g_closing_host = nullptr;
int g_close_ticks = 0;

// A webview that notes when it is deleted.
class WatchedWebView : public SCefWebView {
  SOUI_CLASS_NAME(WatchedWebView, SCefWebView, L"watchedwebview")
 protected:
  ~WatchedWebView() override { g_web_deleted = true; }
};

// Inside the page's modal drag: closes the host window (whose end also ends
// the drag) and notes whether that freed the control.
void CALLBACK CloseHostInsideTheDrag(HWND, UINT, UINT_PTR, DWORD) {
  CefDoMessageLoopWork();
  if (++g_close_ticks > 1) return;
  SendMessageW(g_closing_host, WM_CLOSE, 0, 0);
  g_web_deleted_in_drag = g_web_deleted;
  HoldKeys({});
}

TEST_F(WebViewTest, AControlClosedInsideItsPagesDragOutlivesTheDrag) {
  app_->RegisterWindowClass<WatchedWebView>();
  SCefWebView* web = Add(Xml(kPage), L"watchedwebview");
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  ASSERT_TRUE(b);
  SetCursorPos(1200, 700);  // over no drop target
  HoldKeys({VK_LBUTTON});
  g_web_deleted = g_web_deleted_in_drag = false;
  g_close_ticks = 0;
  g_closing_host = host_->m_hWnd;
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"x");
  cef_test::StartDrag(b, data, DRAG_OPERATION_COPY, 50, 40);
  b = nullptr;
  web = nullptr;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, CloseHostInsideTheDrag);
  CefDoMessageLoopWork();  // the drag runs its own loop in here
  KillTimer(nullptr, timer);
  HoldKeys({});
  ASSERT_GE(g_close_ticks, 1) << "the drag never ran";
  EXPECT_FALSE(IsWindow(g_closing_host));
  EXPECT_FALSE(g_web_deleted_in_drag) << "the control was freed while its drag still ran";
  EXPECT_TRUE(g_web_deleted) << "the control was kept after its drag";
}

std::function<void()> g_inside_drag;

// Inside the modal drag: runs g_inside_drag once, then lets the button go.
void CALLBACK RunInsideTheDrag(HWND, UINT, UINT_PTR, DWORD) {
  if (g_inside_drag) {
    std::function<void()> fn;
    fn.swap(g_inside_drag);
    fn();
  }
  HoldKeys({});
}

// Once the control is gone, the end of its drag is told to nobody: neither
// the browser it was for nor the host window it sat in.
TEST_F(WebViewTest, AControlDestroyedInsideItsDragTellsNothingAfterIt) {
  // The drag is started for a browser that outlives the control, so what
  // the control still tells it after the drag shows in that page's input.
  CefRefPtr<webtest::PlainClient> own = new webtest::PlainClient();
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, own.get(), kPage, CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return own->browser != nullptr; }));
  const struct {
    const char* what;
    bool whole_host;
  } cases[] = {
      {"the control alone is destroyed", false},
      {"its host window is closed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SCefWebView* web = Add(Xml(kPage));
    ASSERT_TRUE(ShowAndLoad(web));
    Input(own->browser);
    SetCursorPos(1200, 700);  // over no drop target
    HoldKeys({VK_LBUTTON});
    host_->button_ups.clear();
    HWND host = host_->m_hWnd;
    g_inside_drag = [&, host, web]() {
      if (c.whole_host)
        SendMessageW(host, WM_CLOSE, 0, 0);
      else
        host_->GetRoot()->DestroyChild(web);
    };
    CefRefPtr<CefDragData> data = CefDragData::Create();
    data->SetFragmentText(L"x");
    UINT_PTR timer = SetTimer(nullptr, 0, 30, RunInsideTheDrag);
    EXPECT_TRUE(web->StartDragging(own->browser, data, DRAG_OPERATION_COPY, 50, 40));
    KillTimer(nullptr, timer);
    HoldKeys({});
    ASSERT_FALSE(g_inside_drag) << "the drag ended before the control was destroyed";
    EXPECT_EQ(IsWindow(host) != FALSE, !c.whole_host);
    EXPECT_EQ(Only(Input(own->browser), {"drag-source"}), std::vector<std::string>{});
    EXPECT_EQ(host_->button_ups, std::vector<LPARAM>{});
  }
  own->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return own->closed; }));
  own->browser = nullptr;
}

// Another program's data source for drags into the page.
class Source : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL esc, DWORD keys) override {
    if (esc) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    last_effect = effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  static DWORD last_effect;
};
DWORD Source::last_effect = DROPEFFECT_NONE;

int g_drag_ticks = 0;

// Runs inside the OLE drag's own loop: pumps the browser and lets the button
// go once the page has accepted the drag (the target's answer reaches the
// source's feedback), or after about six seconds on a slow machine.
void CALLBACK DragTick(HWND, UINT, UINT_PTR, DWORD) {
  CefDoMessageLoopWork();
  ++g_drag_ticks;
  if ((Source::last_effect & DROPEFFECT_COPY) || g_drag_ticks > 200) {
    HoldKeys({});
  }
}

std::string CfHtml(const std::string& text) { return text + '\0'; }

// A CF_HDROP block with one wide path.
std::string OneFile(const std::wstring& path) {
  DROPFILES df = {};
  df.pFiles = sizeof(DROPFILES);
  df.fWide = TRUE;
  std::string out(reinterpret_cast<const char*>(&df), sizeof(df));
  out.append(reinterpret_cast<const char*>(path.c_str()), (path.size() + 1) * sizeof(wchar_t));
  return out.append(2, '\0');
}

TEST_F(WebViewTest, OleDragFromAnotherProgramDropsIntoThePage) {
  const struct {
    const char* name;
    UINT cf;
    std::string bytes;
  } cases[] = {
      {"text", CF_UNICODETEXT, std::string("h\0i\0\0\0", 6)},
      {"link", browser::cf_moz_url, std::string("u\0\n\0t\0\0\0", 8)},
      {"html", browser::cf_html, CfHtml(browser::WrapCfHtml("<b>x</b>", ""))},
      {"html with offsets past the end", browser::cf_html,
       CfHtml("StartFragment:0000000100\r\nEndFragment:0000099999\r\n")},
      {"files", CF_HDROP, OneFile(L"C:\\data\\拖入.txt")},
  };
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  POINT pt = {10 + 100, 20 + 100};
  ClientToScreen(host_->m_hWnd, &pt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FORMATETC f = {static_cast<CLIPFORMAT>(c.cf), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m = {};
    browser::StoreBytes(&m, c.bytes.data(), c.bytes.size());
    base::ScopedComPtr<IDataObject> obj(browser::DataObjectWin::Create(&f, &m, 1));
    Source source;
    SetCursorPos(pt.x, pt.y);
    HoldKeys({VK_LBUTTON});
    Input(b);
    g_drag_ticks = 0;
    Source::last_effect = DROPEFFECT_NONE;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, DragTick);
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = DoDragDrop(obj.get(), &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    KillTimer(nullptr, timer);
    obj.reset();
    EXPECT_EQ(hr, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    std::vector<std::string> got = Only(Input(b), {"drag-enter", "drop"});
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "drag-enter");
    EXPECT_EQ(got.back(), "drop 100 100 0");
  }
}

TEST_F(WebViewTest, DestroyingTheControlClosesItsBrowser) {
  SCefWebView* web = Add(Xml(kPage));
  CefRefPtr<CefBrowser> b = ShowAndLoad(web);
  b = nullptr;
  EXPECT_EQ(context_->GetBrowserCount(), 1);
  SOUI::CAutoRefPtr<SOUI::SWindow> hold(web);
  host_->GetRoot()->DestroyChild(web);
  EXPECT_FALSE(web->GetViewBitmap());
  EXPECT_TRUE(PumpUntil([&] { return context_->GetBrowserCount() == 0; }));
  EXPECT_TRUE(web->LoadURL(L"data:text/html,late"));  // no browser: kept, nothing loads
  bool called = false;
  web->GetWebViewSource([&](const CefString&) { called = true; });
  PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(called);
}

}  // namespace
