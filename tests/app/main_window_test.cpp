#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "app/config_window.h"
#include "app/kit_setup.h"
#include "app/main_window.h"
#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/process_util.h"
#include "base/scoped_handle.h"
#include "kit_env.h"
#include "pump.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "optimize/reshade_effect_table.h"
#include "soui/controls/image_controls.h"
#include "webview/cef_webview.h"
#include "test_util.h"

namespace quorvale {
namespace {

using testutil::Pump;
using testutil::PumpFor;
using testutil::PumpUntil;

testing::Environment* const g_kit =
    testing::AddGlobalTestEnvironment(new testutil::KitEnvironment());

// A controller, a hosts editor and a configuration window over temporary
// folders, and a main window over them.
class MainWndTest : public testing::Test {
 protected:
  MainWndTest()
      : config_(temp_ / L"config.ini"),
        appdata_(temp_ / L"appdata\\"),
        table_(temp_ / L"boxShader.ini") {
    CreateDirectoryW((temp_ / L"etc").c_str(), nullptr);
    testutil::WriteBytes(temp_ / L"etc\\hosts", "127.0.0.1\tlocalhost\r\n");
    hosts_ = std::make_unique<SHostsMgr>(temp_ / L"etc\\");
    ReshadeFolders folders;  // no game folder: ReShade stays out of the way
    folders.presetFile = temp_ / L"boxShader.ini";
    BuildReshadeEffectTable(table_, folders);
  }
  ~MainWndTest() override {
    wnd_.reset();
    Pump();
  }

  SOptimizeMgr& Optimize() {
    if (!optimize_) {
      SOptimizeMgrPlace place;
      place.config_path = config_;
      place.game_appdata_folder = appdata_;
      place.reshade_table = &table_;
      place.resource_module = GetModuleHandleW(nullptr);
      optimize_ = std::make_unique<SOptimizeMgr>(place);
    }
    return *optimize_;
  }

  SMainWndDeps Deps() {
    SMainWndDeps deps;
    deps.optimize = &Optimize();
    deps.config.optimize = &Optimize();
    deps.config.hosts = hosts_.get();
    deps.config.ping = [](const std::string&, int timeout) { return timeout; };
    deps.config.game_running = [] { return false; };
    deps.config.warn = [](const wchar_t*, const wchar_t*) {};
    deps.game_running = [] { return false; };
    deps.shell_open = [this](const wchar_t* url) { opened_.push_back(url); };
    return deps;
  }

  void Store(const wchar_t* key, const wchar_t* value) {
    WritePrivateProfileStringW(L"PUBG", key, value, config_.c_str());
  }

  // Creates, initialises and shows the window as the entry does (as a tool
  // window, so that its end doesn't end this program's message loop).
  SMainWnd& Open(SMainWndDeps deps) {
    wnd_ = std::make_unique<SMainWnd>(std::move(deps));
    EXPECT_TRUE(wnd_->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX,
                             WS_EX_TOOLWINDOW, 0, 0, 0, 0) != nullptr);
    ::SendMessageW(wnd_->m_hWnd, WM_INITDIALOG, 0, 0);
    wnd_->CenterWindow(wnd_->m_hWnd);
    ::ShowWindow(wnd_->m_hWnd, SW_SHOWNORMAL);
    // Injected keys go to the foreground window's thread: this one, not
    // another test program's.
    ::SetForegroundWindow(wnd_->m_hWnd);
    Pump();
    return *wnd_;
  }
  SMainWnd& Open() { return Open(Deps()); }

  SOUI::SWindow* Control(int id) { return wnd_->FindChildByID(id); }
  void Press(int id) {
    SOUI::SWindow* c = Control(id);
    ASSERT_TRUE(c) << id;
    c->FireCommand();
  }
  RECT Rect() {
    RECT rc;
    ::GetWindowRect(wnd_->m_hWnd, &rc);
    return rc;
  }

  testutil::TempDir temp_;
  std::wstring config_;
  std::wstring appdata_;
  ReshadeEffectTable table_;
  std::unique_ptr<SHostsMgr> hosts_;
  std::unique_ptr<SOptimizeMgr> optimize_;
  std::unique_ptr<SMainWnd> wnd_;
  std::vector<std::wstring> opened_;
};

RECT WindowRect(HWND wnd) {
  RECT rc;
  ::GetWindowRect(wnd, &rc);
  return rc;
}

RECT WorkAreaOf(HWND wnd) {
  MONITORINFO info = {sizeof(info)};
  GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

// Where a window of |size| goes when centred over |over|, kept inside |area|.
POINT CentredOver(const RECT& size, const RECT& over, const RECT& area) {
  const int w = size.right - size.left, h = size.bottom - size.top;
  int x = (over.left + over.right) / 2 - w / 2;
  int y = (over.top + over.bottom) / 2 - h / 2;
  x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - w));
  y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - h));
  return POINT{x, y};
}

void ExpectAt(const POINT& expected, const RECT& rc) {
  EXPECT_EQ(expected.x, rc.left);
  EXPECT_EQ(expected.y, rc.top);
}

TEST_F(MainWndTest, FindsItsControlsAndStartsThePoll) {
  SMainWnd& wnd = Open();
  struct Expected {
    int id;
    const wchar_t* cls;
  };
  const Expected controls[] = {
      {kIdMainLeftPanel, L"window"},    {kIdMainBtnShowPanel, L"imgbtn"},
      {kIdMainBtnHidePanel, L"imgbtn"}, {kIdMainPubgIcon, L"img"},
      {kIdMainBtnConfig, L"imgbtn"},    {kIdMainBtnStartGame, L"imgbtn"},
      {kIdBtnMin, L"imgbtn"},           {kIdBtnClose, L"imgbtn"},
  };
  for (const Expected& e : controls) {
    SCOPED_TRACE(e.id);
    SOUI::SWindow* c = Control(e.id);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(c->IsClass(e.cls));
  }
  EXPECT_EQ(75, wnd.full_width());
  EXPECT_EQ(75, wnd.current_width());
  EXPECT_TRUE(wnd.IsPollRunning());
  EXPECT_EQ(Control(kIdMainWeb), static_cast<SOUI::SWindow*>(wnd.main_web()));
  EXPECT_EQ(Control(kIdMainDataProxy), static_cast<SOUI::SWindow*>(wnd.main_data_proxy()));
  EXPECT_FALSE(Control(kIdMainDataProxy)->IsVisible());
  EXPECT_EQ(kMainWndId, wnd.GetID());
}

TEST_F(MainWndTest, ConfigButtonCreatesTheWindowOnceAndShowsItAgain) {
  SMainWnd& wnd = Open();
  SConfigWnd& config = wnd.config_window();
  EXPECT_FALSE(config.IsWindow());
  Press(kIdMainBtnConfig);
  ASSERT_TRUE(config.IsWindow());
  const HWND first = config.m_hWnd;
  EXPECT_TRUE(config.IsWindowVisible());
  EXPECT_EQ(wnd.m_hWnd, ::GetWindow(first, GW_OWNER));
  EXPECT_EQ(1u, config.ping_generation());  // initialised once: group 0 pinged
  // Centred over the main window.
  const RECT config_rc = WindowRect(first);
  ExpectAt(CentredOver(config_rc, Rect(), WorkAreaOf(wnd.m_hWnd)), config_rc);

  ::ShowWindow(first, SW_HIDE);
  Press(kIdMainBtnConfig);
  EXPECT_EQ(first, config.m_hWnd);
  EXPECT_TRUE(config.IsWindowVisible());
  EXPECT_EQ(1u, config.ping_generation());

  // Its own close destroys the native window; the next press makes a new one.
  SOUI::SWindow* close = config.FindChildByID(kIdBtnClose);
  ASSERT_TRUE(close);
  close->FireCommand();
  EXPECT_FALSE(config.IsWindow());
  Press(kIdMainBtnConfig);
  ASSERT_TRUE(config.IsWindow());
  EXPECT_TRUE(config.IsWindowVisible());
  EXPECT_EQ(2u, config.ping_generation());
}

// Threads of this process.
int ThreadCount() {
  base::ScopedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snap) return -1;
  int count = 0;
  THREADENTRY32 entry = {sizeof(entry)};
  for (BOOL ok = Thread32First(snap.get(), &entry); ok; ok = Thread32Next(snap.get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  return count;
}

TEST_F(MainWndTest, ClosedAndDestroyedWindowLeavesNoThreadOfItsOwn) {
  // Once before counting: the kit and Wine make threads of their own on a
  // first window.
  Open();
  Press(kIdMainBtnConfig);
  wnd_.reset();
  Pump();
  const int before = ThreadCount();
  SMainWnd& wnd = Open();
  Press(kIdMainBtnConfig);  // the configuration window's ping worker too
  ASSERT_TRUE(wnd.config_window().IsWindow());
  EXPECT_GT(ThreadCount(), before);
  Press(kIdBtnClose);
  EXPECT_FALSE(wnd.IsWindow());
  wnd_.reset();
  EXPECT_EQ(before, ThreadCount());
}

// The close, by its button or by the message, ends the poll at once, while
// the window object lives on.
TEST_F(MainWndTest, CloseStopsThePoll) {
  for (const bool by_message : {false, true}) {
    SCOPED_TRACE(by_message ? "WM_CLOSE" : "close button");
    SMainWnd& wnd = Open();
    ASSERT_TRUE(wnd.IsPollRunning());
    if (by_message)
      ::SendMessageW(wnd.m_hWnd, WM_CLOSE, 0, 0);
    else
      Press(kIdBtnClose);
    EXPECT_FALSE(wnd.IsWindow());
    EXPECT_TRUE(PumpUntil([&] { return !wnd.IsPollRunning(); }));
    wnd_.reset();
  }
}

TEST_F(MainWndTest, StartGameOpensSteamsAddressAndMinimises) {
  SMainWnd& wnd = Open();
  Press(kIdMainBtnStartGame);
  EXPECT_EQ(std::vector<std::wstring>{L"steam://rungameid/578080"}, opened_);
  EXPECT_TRUE(::IsIconic(wnd.m_hWnd));
}

TEST_F(MainWndTest, MinimiseButtonMinimises) {
  SMainWnd& wnd = Open();
  Press(kIdBtnMin);
  EXPECT_TRUE(::IsIconic(wnd.m_hWnd));
}

// A stand-in registered under one of the program's own class names first.
class EarlierRadio : public SOUI::SWindow {
  SOUI_CLASS_NAME(EarlierRadio, SOUI::SWindow, L"radioex")
};

TEST(OwnClasses, RegistrationKeepsAClassAlreadyRegistered) {
  SOUI::SApplication* app = testutil::KitApp();
  ASSERT_TRUE(app->UnregisterObjFactory(L"radioex", SOUI::Window));
  ASSERT_TRUE(app->RegisterWindowClass<EarlierRadio>());
  RegisterOwnClasses(app);
  SOUI::CAutoRefPtr<SOUI::SWindow> made;
  made.Attach(app->CreateWindowByName(L"radioex"));
  ASSERT_TRUE(made.get());
  EXPECT_NE(nullptr, dynamic_cast<EarlierRadio*>(made.get()));
  made.Attach(nullptr);
  // Back to the program's own for the other tests.
  app->UnregisterObjFactory(L"radioex", SOUI::Window);
  RegisterOwnClasses(app);
  made.Attach(app->CreateWindowByName(L"radioex"));
  EXPECT_NE(nullptr, dynamic_cast<SOUI::SRadioBoxEx*>(made.get()));
}

TEST(OwnClasses, AllFourAreRegisteredWithTheirKinds) {
  SOUI::SApplication* app = testutil::KitApp();
  EXPECT_TRUE(app->HasObjFactory(L"vscrollbar", SOUI::Skin));
  EXPECT_EQ(L"scrollbar", std::wstring(app->GetBaseClassName(L"vscrollbar", SOUI::Skin).c_str()));
  const std::pair<const wchar_t*, const wchar_t*> windows[] = {
      {L"radioex", L"radio"}, {L"hotkeyex", L"hotkey"}, {L"webview", L"window"}};
  for (const auto& w : windows) {
    SCOPED_TRACE(testutil::Utf8(w.first));
    EXPECT_TRUE(app->HasObjFactory(w.first, SOUI::Window));
    EXPECT_EQ(w.second, std::wstring(app->GetBaseClassName(w.first, SOUI::Window).c_str()));
  }
  // The skin was there before the UI definition that names it.
  SOUI::ISkinObj* skin = app->GetSkin(L"_skin.vscrollbar");
  ASSERT_TRUE(skin);
  EXPECT_TRUE(skin->IsClass(L"vscrollbar"));
}

// One animation step as its timer tick runs it, without waiting for the
// timer itself.
void Tick(SMainWnd& wnd, UINT_PTR timer) { ::SendMessageW(wnd.m_hWnd, WM_TIMER, timer, 0); }

bool HasTimer(SMainWnd& wnd, UINT_PTR timer) {
  // Killing a timer that isn't there fails; one that was is set again.
  if (!::KillTimer(wnd.m_hWnd, timer)) return false;
  ::SetTimer(wnd.m_hWnd, timer, kPanelTimerMs, nullptr);
  return true;
}

TEST_F(MainWndTest, PanelHidesAndShowsInStepsBackToItsPlace) {
  SMainWnd& wnd = Open();
  const RECT start = Rect();
  struct Phase {
    int ticks;
    int dx;      // per tick, of the left edge
    int dwidth;  // per tick, of the window's width
    int panel_width_after;
  };
  // Hide: 15 narrowing steps of 5 pixels, then 7 slides of 5 to the right.
  const Phase hide[] = {{15, 0, -5, 0}, {7, 5, 0, 0}};
  // Show: the mirror image, back to the start.
  const Phase show[] = {{15, 0, 5, 75}, {7, -5, 0, 75}};

  auto run = [&](const Phase(&phases)[2], UINT_PTR timer) {
    RECT rc = Rect();
    int tick = 0;
    for (const Phase& p : phases) {
      for (int i = 0; i < p.ticks; ++i, ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(HasTimer(wnd, timer));
        Tick(wnd, timer);
        const RECT now = Rect();
        EXPECT_EQ(rc.left + p.dx, now.left);
        EXPECT_EQ(rc.top, now.top);
        EXPECT_EQ((rc.right - rc.left) + p.dwidth, now.right - now.left);
        rc = now;
      }
    }
    EXPECT_FALSE(HasTimer(wnd, timer));
    EXPECT_EQ(phases[1].panel_width_after, wnd.current_width());
  };

  Press(kIdMainBtnHidePanel);
  EXPECT_FALSE(Optimize().GetPanelState());
  run(hide, kTimerHidePanel);
  EXPECT_EQ(start.left + 35, Rect().left);
  EXPECT_EQ(start.right - start.left - 75, Rect().right - Rect().left);
  EXPECT_FALSE(Control(kIdMainLeftPanel)->IsVisible());
  EXPECT_FALSE(Control(kIdMainBtnHidePanel)->IsVisible());
  EXPECT_TRUE(Control(kIdMainBtnShowPanel)->IsVisible());
  EXPECT_FALSE(Control(kIdMainPubgIcon)->IsVisible());

  Press(kIdMainBtnShowPanel);
  EXPECT_TRUE(Optimize().GetPanelState());
  run(show, kTimerShowPanel);
  const RECT end = Rect();
  EXPECT_EQ(start.left, end.left);
  EXPECT_EQ(start.top, end.top);
  EXPECT_EQ(start.right, end.right);
  EXPECT_EQ(start.bottom, end.bottom);
  EXPECT_TRUE(Control(kIdMainLeftPanel)->IsVisible());
  EXPECT_TRUE(Control(kIdMainBtnHidePanel)->IsVisible());
  EXPECT_FALSE(Control(kIdMainBtnShowPanel)->IsVisible());
  EXPECT_TRUE(Control(kIdMainPubgIcon)->IsVisible());
}

TEST_F(MainWndTest, PanelCommandsMidwayOrRepeatedAreIgnored) {
  SMainWnd& wnd = Open();
  // A show while shown.
  Press(kIdMainBtnShowPanel);
  EXPECT_FALSE(HasTimer(wnd, kTimerShowPanel));
  EXPECT_EQ(L"<absent>", [&] {
    wchar_t buf[64];
    GetPrivateProfileStringW(L"PUBG", L"panel", L"<absent>", buf, 64, config_.c_str());
    return std::wstring(buf);
  }());

  // Hide and stop the timer three steps in: width 60 lies between.
  Press(kIdMainBtnHidePanel);
  ::KillTimer(wnd.m_hWnd, kTimerHidePanel);
  for (int i = 0; i < 3; ++i) Tick(wnd, kTimerHidePanel);
  ASSERT_EQ(60, wnd.current_width());
  Press(kIdMainBtnShowPanel);
  Press(kIdMainBtnHidePanel);
  EXPECT_FALSE(HasTimer(wnd, kTimerShowPanel));
  EXPECT_FALSE(HasTimer(wnd, kTimerHidePanel));
  EXPECT_FALSE(Optimize().GetPanelState());  // still the hide's
}

TEST_F(MainWndTest, PanelRunsOnItsOwnTimer) {
  SMainWnd& wnd = Open();
  const RECT start = Rect();
  Press(kIdMainBtnHidePanel);
  // 22 ticks of 10 ms; the panel is hidden when they have run.
  ASSERT_TRUE(PumpUntil([&] { return !Control(kIdMainLeftPanel)->IsVisible(); }));
  EXPECT_EQ(0, wnd.current_width());
  EXPECT_EQ(start.left + 35, Rect().left);
  EXPECT_EQ(start.right - start.left - 75, Rect().right - Rect().left);
  EXPECT_FALSE(::KillTimer(wnd.m_hWnd, kTimerHidePanel));
}

TEST_F(MainWndTest, StoredHiddenPanelOpensHidden) {
  Store(L"panel", L"False");
  SMainWnd& wnd = Open();
  EXPECT_EQ(75, wnd.full_width());
  EXPECT_EQ(0, wnd.current_width());
  EXPECT_FALSE(Control(kIdMainLeftPanel)->IsVisible());
  EXPECT_FALSE(Control(kIdMainBtnHidePanel)->IsVisible());
  EXPECT_TRUE(Control(kIdMainBtnShowPanel)->IsVisible());
  EXPECT_FALSE(Control(kIdMainPubgIcon)->IsVisible());
  EXPECT_EQ(SOUI::SizeSpec::Fixed, Control(kIdMainLeftPanel)->GetWidthSpec().mode);
  EXPECT_EQ(0, Control(kIdMainLeftPanel)->GetWidthSpec().value);
  // The window keeps its layout width; a show widens it by the panel.
  const RECT before = Rect();
  EXPECT_EQ(960, before.right - before.left);
  Press(kIdMainBtnShowPanel);
  for (int i = 0; i < 22; ++i) Tick(wnd, kTimerShowPanel);
  EXPECT_EQ(960 + 75, Rect().right - Rect().left);
  EXPECT_EQ(75, wnd.current_width());
}

TEST_F(MainWndTest, MapSizeFollowsALowWorkArea) {
  struct Row {
    int area_height;
    int map_size;
  };
  const Row rows[] = {{1040, 1040}, {1079, 1079}, {1080, 1080}, {1200, 1080}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.area_height);
    SMainWndDeps deps = Deps();
    deps.work_area = [row](HWND) { return RECT{0, 0, 1600, row.area_height}; };
    SMainWnd& wnd = Open(deps);
    EXPECT_EQ(row.map_size, wnd.map_width());
    EXPECT_EQ(row.map_size, wnd.map_height());
    wnd_.reset();
  }
  // Without the seam: the work area of the window's monitor.
  SMainWnd& wnd = Open();
  MONITORINFO info = {sizeof(info)};
  GetMonitorInfoW(MonitorFromWindow(wnd.m_hWnd, MONITOR_DEFAULTTOPRIMARY), &info);
  const int height = info.rcWork.bottom - info.rcWork.top;
  EXPECT_EQ(height < 1080 ? height : 1080, wnd.map_height());
}

// --- hot key and map overlay, through real key input ---

void Key(WORD vk, bool down) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof(in));
}

// Holds keys the way a keyboard does: a press, then repeated presses while
// held (Wine resets the key state it keeps for injected keys when focus
// moves, as showing the map does), and a release.
class HeldKeys {
 public:
  HeldKeys() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    repeater_ = std::thread([this] {
      while (WaitForSingleObject(stop_.get(), 20) == WAIT_TIMEOUT) {
        std::lock_guard<std::mutex> hold(lock_);
        for (WORD vk : keys_) Key(vk, true);
      }
    });
  }
  ~HeldKeys() {
    SetEvent(stop_.get());
    repeater_.join();
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) Key(*it, false);
  }
  void Press(WORD vk) {
    std::lock_guard<std::mutex> hold(lock_);
    Key(vk, true);
    keys_.push_back(vk);
  }
  void Release(WORD vk) {
    std::lock_guard<std::mutex> hold(lock_);
    keys_.erase(std::find(keys_.begin(), keys_.end(), vk));
    Key(vk, false);
  }

 private:
  base::ScopedHandle stop_;
  std::mutex lock_;
  std::vector<WORD> keys_;
  std::thread repeater_;
};

class HotKeyTest : public MainWndTest {
 protected:
  void SetUp() override {
    Optimize().SetHotKey(VK_F1, 0);
    Optimize().SetShowMap(true);
  }
  bool MapShown() { return wnd_->map_window().IsWindowVisible() != FALSE; }
  // A few poll periods: long enough for a held key to have shown the map.
  void Settle() { PumpFor(400); }
};

TEST_F(HotKeyTest, F1ShowsTheMapTopmostAndReleaseHidesIt) {
  SMainWnd& wnd = Open();
  SMapWindow& map = wnd.map_window();
  EXPECT_FALSE(map.IsWindow());
  // Off the middle of the screen, so that centring over it shows.
  ::SetWindowPos(wnd.m_hWnd, nullptr, 100, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  {
    HeldKeys keys;
    keys.Press(VK_F1);
    ASSERT_TRUE(PumpUntil([&] { return MapShown(); }));
    EXPECT_TRUE(::GetWindowLongW(map.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(wnd.m_hWnd, ::GetWindow(map.m_hWnd, GW_OWNER));
    RECT rc;
    map.GetWindowRect(&rc);
    EXPECT_EQ(wnd.map_width(), rc.right - rc.left);
    EXPECT_EQ(wnd.map_height(), rc.bottom - rc.top);
    // Centred over the active window, the main one, inside the work area.
    ExpectAt(CentredOver(rc, Rect(), WorkAreaOf(wnd.m_hWnd)), rc);
    // Held on: the window stays where it was put.
    Settle();
    RECT again;
    map.GetWindowRect(&again);
    EXPECT_EQ(rc.left, again.left);
    EXPECT_EQ(rc.top, again.top);
    keys.Release(VK_F1);
    EXPECT_TRUE(PumpUntil([&] { return !MapShown(); }));
  }
  // Shown again on the next press, the same native window.
  const HWND first = map.m_hWnd;
  HeldKeys keys;
  keys.Press(VK_F1);
  ASSERT_TRUE(PumpUntil([&] { return MapShown(); }));
  EXPECT_EQ(first, map.m_hWnd);
}

TEST_F(HotKeyTest, AnExtraModifierShowsNothing) {
  Open();
  HeldKeys keys;
  keys.Press(VK_CONTROL);
  keys.Press(VK_F1);
  Settle();
  EXPECT_FALSE(MapShown());
}

TEST_F(HotKeyTest, ExactModifiersShowTheMap) {
  Optimize().SetHotKey(VK_F2, 2 + 4);  // Ctrl+Shift+F2
  Open();
  HeldKeys keys;
  keys.Press(VK_CONTROL);
  keys.Press(VK_F2);
  Settle();
  EXPECT_FALSE(MapShown());
  keys.Press(VK_SHIFT);
  EXPECT_TRUE(PumpUntil([&] { return MapShown(); }));
}

// Each modifier held on its own and together, with a key of no meaning last
// (a lone Alt would open the window's menu when it is let go).
TEST_F(HotKeyTest, ModifierMaskCountsAlt1Ctrl2Shift4) {
  Open();
  const struct {
    std::vector<WORD> keys;
    uint16_t mask;
  } rows[] = {
      {{}, 0},
      {{VK_MENU}, 1},
      {{VK_CONTROL}, 2},
      {{VK_SHIFT}, 4},
      {{VK_MENU, VK_CONTROL}, 3},
      {{VK_MENU, VK_SHIFT}, 5},
      {{VK_CONTROL, VK_SHIFT, VK_MENU}, 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mask);
    HeldKeys keys;
    for (WORD vk : row.keys) keys.Press(vk);
    keys.Press(VK_F15);
    EXPECT_TRUE(PumpUntil([&] { return GetModifierMask() == row.mask; }, 2000))
        << "mask " << GetModifierMask();
  }
  PumpUntil([] { return GetModifierMask() == 0; }, 2000);
}

TEST_F(HotKeyTest, AltHotKeyShowsTheMap) {
  Optimize().SetHotKey(VK_F3, 1);  // Alt+F3
  Open();
  HeldKeys keys;
  keys.Press(VK_MENU);
  keys.Press(VK_F3);
  EXPECT_TRUE(PumpUntil([&] { return MapShown(); }));
}

// Counts the show-map events of the main window that reach the notify
// center's maps, with the key state each carried.
class ShowMapEvents {
 public:
  ShowMapEvents() {
    SOUI::SNotifyCenter::getSingleton().RegisterEventMap(this, [this](SOUI::EventArgs* e) {
      if (e->GetID() == EventShowMap::EventID && e->idFrom == kMainWndId)
        states_.push_back(static_cast<EventShowMap*>(e)->keyState);
      return false;
    });
  }
  ~ShowMapEvents() { SOUI::SNotifyCenter::getSingleton().UnregisterEventMap(this); }
  const std::vector<int32_t>& states() const { return states_; }
  void Clear() { states_.clear(); }

 private:
  std::vector<int32_t> states_;
};

// The poll posts the state on every tick, changed or not: a run of events
// while nothing is held, and while the key stays held.
TEST_F(HotKeyTest, PollPostsEveryTickWhetherOrNotTheStateChanged) {
  ShowMapEvents events;
  Open();
  ASSERT_TRUE(PumpUntil([&] { return events.states().size() >= 10; }));
  EXPECT_EQ(std::vector<int32_t>(events.states().size(), 0), events.states());

  HeldKeys keys;
  keys.Press(VK_F1);
  ASSERT_TRUE(PumpUntil([&] { return MapShown(); }));
  events.Clear();
  // Held throughout: a run of events that say so. Counted rather than
  // required of every event, since the desktop may drop a synthesised key
  // for a moment when another program's window takes the focus.
  auto held = [&] { return std::count(events.states().begin(), events.states().end(), 0x8000); };
  ASSERT_TRUE(PumpUntil([&] { return held() >= 10; }));
}

TEST_F(HotKeyTest, OverlaySwitchOffShowsNothing) {
  Optimize().SetShowMap(false);
  SMainWnd& wnd = Open();
  HeldKeys keys;
  keys.Press(VK_F1);
  Settle();
  EXPECT_FALSE(MapShown());
  EXPECT_FALSE(wnd.map_window().IsWindow());
}

TEST_F(HotKeyTest, ActiveConfigurationWindowShowsNothing) {
  SMainWnd& wnd = Open();
  Press(kIdMainBtnConfig);
  ASSERT_TRUE(wnd.config_window().IsWindow());
  ::SetActiveWindow(wnd.config_window().m_hWnd);
  ASSERT_EQ(wnd.config_window().m_hWnd, ::GetActiveWindow());
  HeldKeys keys;
  keys.Press(VK_F1);
  Settle();
  EXPECT_FALSE(MapShown());
}

TEST_F(HotKeyTest, RunningGameInExclusiveFullScreenShowsNothing) {
  const std::wstring settings = appdata_ + L"TslGame\\Saved\\Config\\WindowsNoEditor\\";
  for (size_t i = settings.find(L'\\', 3); i != std::wstring::npos; i = settings.find(L'\\', i + 1))
    CreateDirectoryW(settings.substr(0, i).c_str(), nullptr);
  const std::wstring ini = settings + L"GameUserSettings.ini";
  WritePrivateProfileStringW(L"/Script/TslGame.TslGameUserSettings", L"FullscreenMode", L"0",
                             ini.c_str());
  testutil::GameDoubleProcess game(temp_.path(), kGameProcessName);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(PumpUntil([] { return base::FindProcessByName(kGameProcessName, L""); }, 10000));

  SMainWndDeps deps = Deps();
  deps.game_running = nullptr;  // the real process lookup
  Open(deps);
  {
    HeldKeys keys;
    keys.Press(VK_F1);
    Settle();
    EXPECT_FALSE(MapShown());
  }
  // In windowed full screen the map shows above the game. The mode is read
  // again after the controller's cache time.
  WritePrivateProfileStringW(L"/Script/TslGame.TslGameUserSettings", L"FullscreenMode", L"1",
                             ini.c_str());
  wnd_.reset();
  optimize_.reset();
  Optimize().SetHotKey(VK_F1, 0);
  Optimize().SetShowMap(true);
  deps = Deps();
  deps.game_running = nullptr;
  Open(deps);
  HeldKeys keys;
  keys.Press(VK_F1);
  EXPECT_TRUE(PumpUntil([&] { return MapShown(); }));
}

TEST_F(HotKeyTest, ClosingDropsQueuedShowEventsAndStopsThePoll) {
  SMainWnd& wnd = Open();
  // Events the poll posted but the UI thread hasn't run yet.
  PumpFor(60);
  HeldKeys keys;
  keys.Press(VK_F1);
  Sleep(200);  // several ticks queue up with the key held
  SOUI::SWindow* close = Control(kIdBtnClose);
  ASSERT_TRUE(close);
  close->FireCommand();
  EXPECT_FALSE(wnd.IsWindow());
  PumpFor(200);
  EXPECT_FALSE(wnd.map_window().IsWindow());
  EXPECT_FALSE(SOUI::SNotifyCenter::getSingleton().IsEventRegistered(EventShowMap::EventID));
}

}  // namespace
}  // namespace quorvale
