// Host windows: creation from a layout, event routing to the event map,
// self-destruction in a handler, quit codes, pixels of the backing bitmap.
#include "kit_fixture.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>

#include <string>
#include <vector>

using namespace SOUI;

namespace {

struct Seen {
  std::wstring who;
  int id;
  std::wstring name;
};

class TestHost : public SHostWnd {
 public:
  explicit TestHost(LPCWSTR res) : SHostWnd(res) {}
  int GetID() const override { return 0x8000; }

  std::vector<Seen> seen;
  bool destroyOnClose = true;
  int initDialog = 0;

  void OnCommand(EventArgs* e) { seen.push_back({L"host", e->idFrom, e->nameFrom}); }
  void OnClose() {
    seen.push_back({L"close", 0, L""});
    if (destroyOnClose) DestroyWindow();
  }
  LRESULT OnInitDialog(HWND, LPARAM) {
    ++initDialog;
    return 0;
  }

  EVENT_MAP_BEGIN()
  EVENT_ID_COMMAND(65538, OnClose)
  EVENT_HANDLER(EVT_CMD, OnCommand)
  EVENT_MAP_END()

  BEGIN_MSG_MAP_EX(TestHost)
  MSG_WM_INITDIALOG(OnInitDialog)
  CHAIN_MSG_MAP(SHostWnd)
  END_MSG_MAP()
};

void Click(HWND hwnd, int x, int y) {
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

}  // namespace

TEST_F(KitTest, HostTakesLayoutSizeAndAttributes) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
  ASSERT_TRUE(hwnd);
  CRect rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.Size(), CSize(200, 120));
  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"quorvale");
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_EQ(host.GetHostAttr().wndType, SHostAttr::WT_NORMAL);
  EXPECT_EQ(SendMessageW(hwnd, WM_INITDIALOG, 0, 0), 0);
  EXPECT_EQ(host.initDialog, 1);
  EXPECT_EQ(host.FindChildByName(L"btn_close")->GetID(), 65538);
  EXPECT_EQ(host.FindChildByName(L"btn_ok")->GetWindowRect(), CRect(10, 30, 50, 50));
  // An explicit size wins over the layout's.
  TestHost other(L"LAYOUT:XML_HOST");
  HWND h2 = other.Create(nullptr, 10, 10, 80, 60);
  GetClientRect(h2, &rc);
  EXPECT_EQ(rc.Size(), CSize(80, 60));
  EXPECT_EQ(other.GetRoot()->GetWindowRect(), CRect(0, 0, 80, 60));
  // Missing or broken layouts make no window.
  TestHost none(L"LAYOUT:NO_SUCH");
  EXPECT_EQ(none.Create(nullptr), nullptr);
  TestHost broken(L"LAYOUT:BROKEN");
  EXPECT_EQ(broken.Create(nullptr), nullptr);
}

TEST_F(KitTest, RootElementGivesTheRootWindowItsAttributesAndControls) {
  TestHost host(L"LAYOUT:XML_ROOTED");
  HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
  ASSERT_TRUE(hwnd);
  CRect rc;
  GetClientRect(hwnd, &rc);
  EXPECT_EQ(rc.Size(), CSize(100, 80));
  SWindow* root = host.GetRoot();
  ASSERT_NE(root, nullptr);
  // The controls hang under the root window itself, not under a child named "root".
  EXPECT_EQ(root->GetChildrenCount(), 2);
  EXPECT_STREQ(root->GetName(), L"rootpanel");
  ASSERT_NE(root->GetBkgndSkin(), nullptr);
  EXPECT_STREQ(root->GetBkgndSkin()->GetSkinName(), L"_skin.frame");
  SWindow* close = host.FindChildByID(65538, 1);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->GetWindowRect(), CRect(10, 10, 30, 30));
  EXPECT_EQ(host.FindChildByName(L"label", 1)->GetWindowRect(), CRect(40, 10, 70, 30));
}

TEST_F(KitTest, FindChildByID2ChecksTheClassAndLogs) {
  testutil::TempDir dir;
  CAutoRefPtr<ILog4zManager> log;
  ASSERT_TRUE(CreateLog4zManager(&log));
  log->SetLoggerPath(0, testutil::Utf8(dir.path()).c_str());
  ASSERT_TRUE(log->Start());
  app_->SetLogManager(log);
  TestHost host(L"LAYOUT:XML_HOST");
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_TRUE(host.FindChildByID2<SWindow>(501));
  EXPECT_TRUE(host.FindChildByID2<SProbe>(65601));
  EXPECT_EQ(host.FindChildByID2<SProbe>(501), nullptr);        // wrong class
  EXPECT_EQ(host.FindChildByID2<SWindow>(12345), nullptr);     // no such id
  EXPECT_EQ(host.FindChildByID2<SWindow>(65601, 1), nullptr);  // below the levels asked
  log->Flush();
  std::string text = testutil::ReadBytes(testutil::Wide(log->GetLoggerFile(0).c_str()));
  EXPECT_NE(text.find("WARN [soui] FindChildByID2 Failed, no window of class [probe] with id of "
                      "[501] was found within [-1] levels"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("with id of [12345]"), std::string::npos);
  EXPECT_NE(text.find("[window] with id of [65601] was found within [1] levels"),
            std::string::npos);
  host.DestroyWindow();
  app_->SetLogManager(nullptr);
  log->Stop();
}

TEST_F(KitTest, ClickReachesSubscribersThenTheHostMapWithTheSenderId) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ASSERT_TRUE(hwnd);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  SWindow* ok = host.FindChildByName(L"btn_ok");
  ok->GetEventSet()->SubscribeEvent(EVT_CMD, [&host](EventArgs* e) {
    host.seen.push_back({L"child", e->idFrom, e->nameFrom});
    return false;
  });
  Click(hwnd, 20, 40);
  ASSERT_EQ(host.seen.size(), 2u);
  EXPECT_EQ(host.seen[0].who, L"child");
  EXPECT_EQ(host.seen[1].who, L"host");
  EXPECT_EQ(host.seen[1].id, 501);
  EXPECT_EQ(host.seen[1].name, L"btn_ok");
  // The named id reaches the map as the sender id.
  host.seen.clear();
  Click(hwnd, 70, 40);
  ASSERT_EQ(host.seen.size(), 1u);
  EXPECT_EQ(host.seen[0].id, 65537);
  // Pressed inside, released outside: no click. Disabled: no click.
  host.seen.clear();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(180, 110));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(180, 110));
  Click(hwnd, 120, 85);
  EXPECT_TRUE(host.seen.empty());
  // A button inside the caption is clicked, not dragged.
  host.destroyOnClose = false;
  Click(hwnd, 190, 5);
  ASSERT_EQ(host.seen.size(), 1u);
  EXPECT_EQ(host.seen[0].who, L"close");
  host.seen.clear();
  // A command fired from code runs the map like a click.
  host.FindChildByName(L"btn_min")->FireCommand();
  ASSERT_EQ(host.seen.size(), 1u);
  EXPECT_EQ(host.seen[0].id, 65537);
  host.DestroyWindow();
}

TEST_F(KitTest, HoverAndLeaveFollowTheMouse) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  SWindow* ok = host.FindChildByName(L"btn_ok");
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 40));
  EXPECT_TRUE(ok->GetState() & WndState_Hover);
  EXPECT_EQ(host.GetHover(), ok->GetSwnd());
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(150, 110));
  EXPECT_FALSE(ok->GetState() & WndState_Hover);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 40));
  SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(ok->GetState() & WndState_Hover);
  host.DestroyWindow();
}

TEST_F(KitTest, HandlerMayDestroyItsOwnWindow) {
  struct Case {
    const wchar_t* layout;
    int quit;  // the quit code posted, or -1
  };
  const Case cases[] = {{L"LAYOUT:XML_CLOSING", -1}, {L"LAYOUT:XML_QUITTING", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil_trace(c.layout));
    TakeQuit();
    TestHost host(c.layout);
    HWND hwnd = host.Create(nullptr);
    ASSERT_TRUE(hwnd);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SProbe* button = static_cast<SProbe*>(host.FindChildByName(L"btn_close"));
    ASSERT_TRUE(button);
    Click(hwnd, 5, 5);
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0].who, L"close");
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(host.m_hWnd, nullptr);
    EXPECT_EQ(host.GetRoot(), nullptr);
    // The button is gone and got nothing after its WM_DESTROY.
    EXPECT_EQ(SProbe::Alive().count(button), 0u);
    EXPECT_EQ(TakeQuit(), c.quit);
  }
}

TEST_F(KitTest, OnlyTopLevelHostsWithoutNormalTypeQuitWhenDestroyed) {
  TestHost parent(L"LAYOUT:XML_CLOSING");
  ASSERT_TRUE(parent.Create(nullptr));
  struct Case {
    const wchar_t* what;
    const wchar_t* layout;
    bool child;
    DWORD exStyle;
    int quit;
  };
  const Case cases[] = {
      {L"type undefined", L"LAYOUT:XML_QUITTING", false, 0, 1},
      {L"type normal", L"LAYOUT:XML_CLOSING", false, 0, -1},
      {L"tool window", L"LAYOUT:XML_QUITTING", false, WS_EX_TOOLWINDOW, -1},
      {L"child window", L"LAYOUT:XML_QUITTING", true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil_trace(c.what));
    TakeQuit();
    TestHost host(c.layout);
    DWORD style = c.child ? WS_CHILD : WS_POPUP;
    ASSERT_TRUE(host.Create(c.child ? parent.m_hWnd : nullptr, style, c.exStyle, 0, 0, 0, 0));
    host.DestroyWindow();
    EXPECT_EQ(TakeQuit(), c.quit);
  }
  parent.DestroyWindow();
  EXPECT_EQ(TakeQuit(), -1);
}

TEST_F(KitTest, CenterWindowUsesAVisibleReferenceOrTheWorkArea) {
  TestHost ref(L"LAYOUT:XML_CLOSING");  // 100 x 50
  HWND refWnd = ref.Create(nullptr, 300, 200, 0, 0);
  ASSERT_TRUE(refWnd);
  MONITORINFO mi = {sizeof(mi)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(refWnd, MONITOR_DEFAULTTONEAREST), &mi));
  const CRect work = mi.rcWork;
  const CPoint workCentre((work.left + work.right) / 2 - 50, (work.top + work.bottom) / 2 - 25);
  enum Ref { kSelf, kShown, kHidden, kShownAtTheEdge, kMinimised };
  struct Case {
    const char* what;
    Ref ref;
    CPoint expected;  // top-left of the 100 x 50 window; x -1: the work area's corner
  };
  const Case cases[] = {
      {"itself, not yet visible", kSelf, workCentre},
      {"a visible window", kShown, CPoint(300 + 50 - 50, 200 + 25 - 25)},
      {"a hidden window", kHidden, workCentre},
      {"a window at the work area's corner", kShownAtTheEdge, CPoint(-1, -1)},
      {"a minimised window", kMinimised, workCentre},  // last: it stays minimised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (IsWindowVisible(refWnd)) ShowWindow(refWnd, SW_HIDE);
    SetWindowPos(refWnd, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.ref == kShown) ShowWindow(refWnd, SW_SHOWNOACTIVATE);
    if (c.ref == kMinimised) ShowWindow(refWnd, SW_SHOWMINNOACTIVE);
    if (c.ref == kShownAtTheEdge) {
      SetWindowPos(refWnd, nullptr, work.left - 150, work.top - 100, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ShowWindow(refWnd, SW_SHOWNOACTIVATE);
    }
    TestHost host(L"LAYOUT:XML_CLOSING");  // 100 x 50
    HWND hwnd = host.Create(nullptr, 10, 10, 0, 0);
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(host.CenterWindow(c.ref == kSelf ? hwnd : refWnd));
    CRect rc;
    GetWindowRect(hwnd, &rc);
    CPoint expected = c.expected.x == -1 ? work.TopLeft() : c.expected;
    EXPECT_EQ(rc.TopLeft(), expected);
    EXPECT_EQ(rc.Size(), CSize(100, 50));
    host.DestroyWindow();
  }
  ref.DestroyWindow();
}

TEST_F(KitTest, HostCanBeCreatedAgainAfterItsWindowWasDestroyed) {
  TestHost host(L"LAYOUT:XML_CLOSING");
  ASSERT_TRUE(host.Create(nullptr));
  host.DestroyWindow();
  HWND again = host.Create(nullptr);
  ASSERT_TRUE(again);
  EXPECT_TRUE(host.FindChildByName(L"btn_close"));
  host.DestroyWindow();
  EXPECT_EQ(TakeQuit(), -1);
}

TEST_F(KitTest, ShowWindowReachesEveryDescendant) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  SProbe* outer = static_cast<SProbe*>(host.FindChildByName(L"probe_outer"));
  SProbe* inner = static_cast<SProbe*>(host.FindChildByName(L"probe_inner"));
  SProbe* hidden = static_cast<SProbe*>(host.FindChildByName(L"probe_hidden"));
  ASSERT_TRUE(outer && inner && hidden);
  EXPECT_EQ(inner->showCount, 0);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  EXPECT_EQ(outer->showCount, 1);
  EXPECT_EQ(inner->showCount, 1);
  EXPECT_EQ(inner->lastShow, 1);
  EXPECT_EQ(hidden->showCount, 1);  // told, though its own flag keeps it hidden
  EXPECT_TRUE(inner->IsVisible(true));
  EXPECT_FALSE(hidden->IsVisible(true));
  outer->SetVisible(false);
  EXPECT_EQ(outer->showCount, 2);
  EXPECT_EQ(inner->showCount, 2);
  EXPECT_EQ(inner->lastShow, 0);
  EXPECT_FALSE(inner->IsVisible(true));
  EXPECT_TRUE(inner->IsVisible(false));
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_EQ(inner->lastShow, 0);
  host.DestroyWindow();
}

TEST_F(KitTest, TranslucentHostPaintsPerPixelAlphaIntoItsBackingBitmap) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ASSERT_TRUE(hwnd);
  host.UpdateHost();
  IRenderTarget* rt = host.GetMemRenderTarget();
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->GetSize(), CSize(200, 120));
  EXPECT_EQ(PixelAt(rt, 15, 35), 0xFF00FF00u);  // opaque green button
  EXPECT_EQ(PixelAt(rt, 5, 110), 0x80800000u);  // half-transparent red frame
  EXPECT_EQ(PixelAt(rt, 190, 5), 0xFF0000FFu);  // close button in the caption
  // The text keeps the frame's alpha around its glyphs.
  CRect label = host.FindChildByName(L"label")->GetWindowRect();
  int glyph = 0, around = 0;
  for (int y = label.top; y < label.bottom; ++y) {
    for (int x = label.left; x < label.right; ++x) {
      DWORD p = PixelAt(rt, x, y);
      if (p == 0xFFFFFFFFu) ++glyph;
      if (p == 0x80800000u) ++around;
      EXPECT_GE(p >> 24, 0x80u) << x << "," << y;
    }
  }
  EXPECT_GT(glyph, 20);
  EXPECT_GT(around, 100);
  // A change shows after the next update; hiding leaves the frame visible.
  SWindow* ok = host.FindChildByName(L"btn_ok");
  ok->SetAttribute(L"colorBkgnd", L"#0000ff", FALSE);
  ok->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(rt, 15, 35) == 0xFF0000FFu; }));
  ok->SetVisible(false);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(rt, 15, 35) == 0x80800000u; }));
  host.DestroyWindow();
}

namespace {

// Decodes with WIC and counts the calls, from any thread.
class ThreadCountingDecoder : public TObjRefImpl<IImgDecoderFactory> {
 public:
  ThreadCountingDecoder() { wic_.Attach(new SImgDecoderFactory_WIC); }
  bool Decode(const void* data, size_t size, int* w, int* h, std::vector<BYTE>* pixels) override {
    bool ok = wic_->Decode(data, size, w, h, pixels);
    ++calls;
    return ok;
  }
  std::atomic<int> calls{0};

 private:
  CAutoRefPtr<IImgDecoderFactory> wic_;
};

}  // namespace

TEST_F(KitTest, HostCreationDecodesTheSkinsOfItsLayoutAhead) {
  CAutoRefPtr<ThreadCountingDecoder> counter;
  counter.Attach(new ThreadCountingDecoder);
  factory_->SetImgDecoderFactory(counter);
  TestHost host(L"LAYOUT:XML_ROOTED");
  HWND hwnd = host.Create(nullptr);
  ASSERT_TRUE(hwnd);
  // The root's "_skin.frame" decodes on a thread of its own; "_skin.dot",
  // which the layout doesn't name, waits for its first use.
  const DWORD end = GetTickCount() + 2000;
  while (counter->calls < 1 && static_cast<int>(end - GetTickCount()) > 0) Sleep(1);
  EXPECT_EQ(counter->calls, 1);
  EXPECT_EQ(app_->GetSkin(L"_skin.frame")->GetSkinSize(), CSize(2, 2));
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  EXPECT_EQ(PixelAt(host.GetMemRenderTarget(), 0, 0), 0xFFFF0000u);  // the frame's corner
  EXPECT_EQ(PixelAt(host.GetMemRenderTarget(), 99, 79), 0xFFFFFFFFu);
  EXPECT_EQ(counter->calls, 1);  // not decoded again
  EXPECT_EQ(app_->GetSkin(L"_skin.dot")->GetSkinSize(), CSize(1, 2));
  EXPECT_EQ(counter->calls, 2);
  host.DestroyWindow();
}

TEST_F(KitTest, HiddenHostPaintsOnceWhenShown) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ASSERT_TRUE(hwnd);
  SProbe* inner = static_cast<SProbe*>(host.FindChildByName(L"probe_inner"));
  ASSERT_TRUE(inner);
  auto paints = [inner] {
    return std::count(inner->messages.begin(), inner->messages.end(), WM_PAINT);
  };
  EXPECT_EQ(paints(), 0);
  // Shown, the backing holds the whole window at once.
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  IRenderTarget* rt = host.GetMemRenderTarget();
  ASSERT_TRUE(rt);
  EXPECT_EQ(PixelAt(rt, 15, 35), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(rt, 5, 110), 0x80800000u);
  EXPECT_EQ(PixelAt(rt, 190, 5), 0xFF0000FFu);
  EXPECT_EQ(paints(), 1);
  // The update posted at creation finds nothing left to paint.
  testutil::Pump();
  EXPECT_EQ(paints(), 1);
  host.DestroyWindow();
}

TEST_F(KitTest, RenderTargetOutsidePaintHasTheBackgroundAndShows) {
  TestHost host(L"LAYOUT:XML_HOST");
  ASSERT_TRUE(host.Create(nullptr));
  host.UpdateHost();
  SWindow* ok = host.FindChildByName(L"btn_ok");
  CRect rc = ok->GetWindowRect();
  IRenderTarget* rt = ok->GetRenderTarget(&rc, OLEDC_PAINTBKGND);
  ASSERT_TRUE(rt);
  // What lies beneath the button (the frame), not the button itself.
  EXPECT_EQ(PixelAt(rt, 0, 0), 0x80800000u);
  rt->FillSolidRect(CRect(rc.left, rc.top, rc.left + 1, rc.top + 1), RGBA(1, 2, 3, 255));
  ok->ReleaseRenderTarget(rt);
  EXPECT_EQ(PixelAt(host.GetMemRenderTarget(), rc.left, rc.top), 0xFF010203u);
  EXPECT_EQ(PixelAt(host.GetMemRenderTarget(), rc.left + 1, rc.top), 0x80800000u);
  host.DestroyWindow();
}

TEST_F(KitTest, WheelGoesToTheHoveredControlWhenTheLayoutAsks) {
  TestHost host(L"LAYOUT:XML_WHEEL");
  HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
  ASSERT_TRUE(hwnd);
  ASSERT_TRUE(host.GetHostAttr().sendWheel2Hover);
  SProbe* left = static_cast<SProbe*>(host.FindChildByName(L"left"));
  SProbe* right = static_cast<SProbe*>(host.FindChildByName(L"right"));
  ASSERT_TRUE(left && right);
  left->SetFocusable(true);
  left->SetFocus();
  ASSERT_TRUE(left->IsFocused());
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(90, 30));
  left->messages.clear();
  right->messages.clear();
  POINT screen = {90, 30};
  ClientToScreen(hwnd, &screen);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(std::count(right->messages.begin(), right->messages.end(), WM_MOUSEWHEEL), 1);
  EXPECT_EQ(std::count(left->messages.begin(), left->messages.end(), WM_MOUSEWHEEL), 0);
  host.DestroyWindow();
}

TEST_F(KitTest, FocusAndKeysGoToTheFocusedControl) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ShowWindow(hwnd, SW_SHOW);
  SProbe* inner = static_cast<SProbe*>(host.FindChildByName(L"probe_inner"));
  SProbe* outer = static_cast<SProbe*>(host.FindChildByName(L"probe_outer"));
  inner->SetFocusable(true);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(112, 32));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(112, 32));
  EXPECT_TRUE(inner->IsFocused());
  inner->messages.clear();
  outer->messages.clear();
  SendMessageW(hwnd, WM_KEYDOWN, 'A', 0);
  SendMessageW(hwnd, WM_CHAR, 'a', 0);
  EXPECT_EQ(inner->messages, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
  EXPECT_TRUE(outer->messages.empty());
  // The wheel goes to the focused control and on to its parent.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(0, 0));
  EXPECT_EQ(inner->messages.back(), static_cast<UINT>(WM_MOUSEWHEEL));
  EXPECT_EQ(outer->messages.back(), static_cast<UINT>(WM_MOUSEWHEEL));
  outer->SetFocus();
  EXPECT_FALSE(inner->IsFocused());
  EXPECT_EQ(inner->messages.back(), static_cast<UINT>(WM_KILLFOCUS));
  host.DestroyWindow();
}

namespace {

BOOL CALLBACK FindTooltip(HWND hwnd, LPARAM out) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (_wcsicmp(cls, TOOLTIPS_CLASSW) == 0) *reinterpret_cast<HWND*>(out) = hwnd;
  return TRUE;
}

std::wstring TooltipText(HWND host) {
  HWND tip = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindTooltip, reinterpret_cast<LPARAM>(&tip));
  if (!tip) return L"<none>";
  wchar_t text[128] = {};
  TOOLINFOW ti = {};
  ti.cbSize = sizeof(ti);
  ti.hwnd = host;
  ti.uId = 1;
  ti.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&ti));
  return text;
}

}  // namespace

TEST_F(KitTest, TooltipFollowsTheHoveredControl) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 40));
  EXPECT_EQ(TooltipText(hwnd), L"ok tip");
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(70, 40));
  EXPECT_EQ(TooltipText(hwnd), L"");
  host.DestroyWindow();
}

namespace {

// A map that looks at every timer and lets it go on to the kit.
class TimerHost : public SHostWnd {
 public:
  TimerHost() : SHostWnd(L"LAYOUT:XML_HOST") {}
  std::vector<UINT_PTR> timers;
  bool pass = true;
  void OnTimer(UINT_PTR id) {
    timers.push_back(id);
    if (pass) SetMsgHandled(FALSE);
  }
  BEGIN_MSG_MAP_EX(TimerHost)
  MSG_WM_TIMER(OnTimer)
  CHAIN_MSG_MAP(SHostWnd)
  END_MSG_MAP()
};

}  // namespace

TEST_F(KitTest, MessageMapHandledFlagDecidesWhetherTheKitSeesTheMessage) {
  TimerHost host;
  HWND hwnd = host.Create(nullptr);
  ASSERT_TRUE(hwnd);
  SProbe* probe = static_cast<SProbe*>(host.FindChildByName(L"probe_inner"));
  ASSERT_TRUE(probe->SetTimer(3, 10));
  EXPECT_TRUE(PumpUntil(
      [&] { return std::count(probe->messages.begin(), probe->messages.end(), WM_TIMER) >= 1; }));
  EXPECT_FALSE(host.timers.empty());  // the map saw the kit's timer first
  EXPECT_FALSE(host.IsMsgHandled());  // restored after each message
  // Taken by the map: the control gets no more ticks.
  host.pass = false;
  PumpUntil([&] { return host.timers.size() >= 4; });
  size_t before = std::count(probe->messages.begin(), probe->messages.end(), WM_TIMER);
  size_t seen = host.timers.size();
  PumpUntil([&] { return host.timers.size() >= seen + 3; });
  EXPECT_EQ(
      static_cast<size_t>(std::count(probe->messages.begin(), probe->messages.end(), WM_TIMER)),
      before);
  probe->KillTimer(3);
  host.DestroyWindow();
}

TEST_F(KitTest, CaptureOfADestroyedControlIsReleased) {
  TestHost host(L"LAYOUT:XML_HOST");
  HWND hwnd = host.Create(nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  SWindow* ok = host.FindChildByName(L"btn_ok");
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));
  EXPECT_EQ(host.OnGetSwndCapture(), ok->GetSwnd());
  EXPECT_EQ(GetCapture(), hwnd);
  ok->GetParent()->DestroyChild(ok);
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 40));
  EXPECT_EQ(host.OnGetSwndCapture(), 0u);
  EXPECT_NE(GetCapture(), hwnd);
  // The next press works as usual.
  Click(hwnd, 70, 40);
  ASSERT_EQ(host.seen.size(), 1u);
  EXPECT_EQ(host.seen[0].id, 65537);
  host.DestroyWindow();
}
