/*
 * Table-driven tests for the Windows helpers in the browser namespace: keyboard and mouse modifier
 * flags, pixel scaling, key event building, the screen scale, the hidden temporary window and the
 * window-long setters. The modifier helpers take a key-state function, so the tests pass
 * FakeKeyState, which answers from two global sets that each case fills just before its call. The
 * later tests create real windows through TempWindowWin. The death test runs the failing checks in
 * a child process and matches their exit code and message.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "base/scoped_gdi.h"
#include "temp_window_win.h"
#include "util_win.h"

namespace {

// Keys the fake reports as held (g_down) and as toggled on (g_toggled); each table case overwrites
// both before calling, so no state carries over from the previous case.
std::set<int> g_down, g_toggled;

// Mimics the shape of a GetKeyState result: high bit set for a held key, low bit for a toggled
// one, so VK_NUMLOCK in g_toggled alone gives 1.
SHORT WINAPI FakeKeyState(int vk) {
  SHORT s = 0;
  if (g_down.count(vk)) s |= static_cast<SHORT>(0x8000);
  if (g_toggled.count(vk)) s |= 1;
  return s;
}

// Bit 24 of a key message's lParam, the extended-key flag that separates the dedicated navigation
// keys and keypad Enter and Divide from their counterparts.
const LPARAM kExtended = 1 << 24;

// As the table requires, the extended bit decides the keypad flag: Home, Insert, Page Up and the
// arrows count as the pad's without it, while Enter and Divide count only with it. With both
// shifts held, only EVENTFLAG_IS_LEFT is expected.
TEST(Modifiers, KeyboardTable) {
  const struct {
    const char* name;
    WPARAM key;
    LPARAM data;
    std::set<int> down, toggled;
    uint32_t flags;
  } cases[] = {
      {"enter", VK_RETURN, 0, {}, {}, 0},
      {"keypad enter", VK_RETURN, kExtended, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"keypad home", VK_HOME, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"home key", VK_HOME, kExtended, {}, {}, 0},
      {"insert", VK_INSERT, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"numpad 5", VK_NUMPAD5, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"separator", VK_SEPARATOR, 0, {}, {}, 0},
      {"clear", VK_CLEAR, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"add", VK_ADD, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"subtract", VK_SUBTRACT, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"decimal", VK_DECIMAL, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"num lock key", VK_NUMLOCK, kExtended, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"f1 after the pad", VK_F1, 0, {}, {}, 0},
      {"page up of the pad", VK_PRIOR, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"arrow of the pad", VK_DOWN, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"arrow key", VK_DOWN, kExtended, {}, {}, 0},
      {"delete key", VK_DELETE, kExtended, {}, {}, 0},
      {"select is no pad key", VK_SELECT, 0, {}, {}, 0},
      {"divide", VK_DIVIDE, kExtended, {}, {}, EVENTFLAG_IS_KEY_PAD},
      {"both shifts",
       VK_SHIFT,
       0,
       {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
       {},
       EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT},
      {"right control",
       VK_CONTROL,
       0,
       {VK_CONTROL, VK_RCONTROL},
       {},
       EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT},
      {"alt without side", VK_MENU, 0, {VK_MENU}, {}, EVENTFLAG_ALT_DOWN},
      {"left windows", VK_LWIN, 0, {}, {}, EVENTFLAG_IS_LEFT},
      {"right windows", VK_RWIN, 0, {}, {}, EVENTFLAG_IS_RIGHT},
      {"num lock on", 'A', 0, {}, {VK_NUMLOCK}, EVENTFLAG_NUM_LOCK_ON},
      {"caps lock on", 'A', 0, {}, {VK_CAPITAL}, EVENTFLAG_CAPS_LOCK_ON},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_down = c.down;
    g_toggled = c.toggled;
    EXPECT_EQ(browser::KeyModifiersFrom(c.key, c.data, FakeKeyState), c.flags);
  }
}

// Buttons, Shift and Control come from the MK_ bits of wparam, and only Alt and the lock states
// are read through the key-state function, so a held VK_SHIFT alone gives 0.
TEST(Modifiers, MouseTable) {
  const struct {
    const char* name;
    WPARAM wparam;
    std::set<int> down, toggled;
    uint32_t flags;
  } cases[] = {
      {"nothing", 0, {}, {}, 0},
      {"num lock only", 0, {}, {VK_NUMLOCK}, EVENTFLAG_NUM_LOCK_ON},
      {"buttons",
       MK_LBUTTON | MK_MBUTTON | MK_RBUTTON,
       {},
       {},
       EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_RIGHT_MOUSE_BUTTON},
      {"shift control",
       MK_SHIFT | MK_CONTROL,
       {},
       {},
       EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN},
      {"alt from keyboard", 0, {VK_MENU}, {}, EVENTFLAG_ALT_DOWN},
      {"shift from keyboard is not read", 0, {VK_SHIFT}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_down = c.down;
    g_toggled = c.toggled;
    EXPECT_EQ(browser::MouseModifiersFrom(c.wparam, FakeKeyState), c.flags);
  }
}

// Both directions floor the result: 3 at 1.5 gives 4.5, so 4 device and 2 logical pixels; -1 gives
// -1.5 and -0.67, so -2 and -1, meaning negatives round toward minus infinity, not toward zero.
TEST(PixelConversion, FloorBothWays) {
  const struct {
    int value;
    float scale;
    int device, logical;
  } cases[] = {
      {3, 1.5f, 4, 2},
      {5, 1.5f, 7, 3},
      {-1, 1.5f, -2, -1},
      {0, 1.25f, 0, 0},
      {100, 1.0f, 100, 100},
      {7, 1.25f, 8, 5},
      // Scales that floats cannot hold exactly: the product and quotient are
      // rounded to single precision before the floor, so 5 * 1.8f is 9 and
      // 11 / 1.1f is 10, not 8.99999 and 9.99999.
      {5, 1.8f, 9, 2},
      {11, 1.1f, 12, 10},
      {17, 1.7f, 28, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.scale);
    EXPECT_EQ(browser::ToDevicePixels(c.value, c.scale), c.device);
    EXPECT_EQ(browser::ToLogicalPixels(c.value, c.scale), c.logical);
  }
  EXPECT_EQ(browser::ToDevicePixels(CefRect(1, 1, 1, 1), 1.5f), CefRect(1, 1, 1, 1));
  // Each rect field is scaled on its own: 1,3,3,5 at 1.5 becomes 1.5,4.5,4.5,7.5, which floors to
  // 1,4,4,7.
  EXPECT_EQ(browser::ToDevicePixels(CefRect(1, 3, 3, 5), 1.5f), CefRect(1, 4, 4, 7));
  CefMouseEvent e;
  e.x = 5, e.y = -1, e.modifiers = 77;
  // The mouse-event overload converts in place: x becomes 5 / 1.5 = 3.33, floored to 3, y stays
  // -1, and modifiers are left untouched.
  browser::ToLogicalPixels(e, 1.5f);
  EXPECT_EQ(e.x, 3);
  EXPECT_EQ(e.y, -1);
  EXPECT_EQ(e.modifiers, 77u);
}

// For each message, the Sys variant keeps the event type and only sets is_system_key. The lParam
// is copied unchanged into native_key_code, and the characters and the editable-field flag stay
// zero.
TEST(KeyEvent, TypeAndSystemFlagByMessage) {
  const struct {
    UINT message;
    cef_key_event_type_t type;
    int system;
  } cases[] = {
      {WM_KEYDOWN, KEYEVENT_RAWKEYDOWN, 0}, {WM_SYSKEYDOWN, KEYEVENT_RAWKEYDOWN, 1},
      {WM_KEYUP, KEYEVENT_KEYUP, 0},        {WM_SYSKEYUP, KEYEVENT_KEYUP, 1},
      {WM_CHAR, KEYEVENT_CHAR, 0},          {WM_SYSCHAR, KEYEVENT_CHAR, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CefKeyEvent e = browser::MakeKeyEvent(c.message, VK_MENU, 0x20380001);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.is_system_key, c.system);
    EXPECT_EQ(e.windows_key_code, VK_MENU);
    EXPECT_EQ(e.native_key_code, 0x20380001);
    EXPECT_EQ(e.character, 0);
    EXPECT_EQ(e.unmodified_character, 0);
    EXPECT_EQ(e.focus_on_editable_field, 0);
    // The keyboard flags of the key: Home without the extended bit is the
    // key pad's.
    CefKeyEvent home = browser::MakeKeyEvent(c.message, VK_HOME, 0x00470001);
    EXPECT_NE(home.modifiers & EVENTFLAG_IS_KEY_PAD, 0u);
    home = browser::MakeKeyEvent(c.message, VK_HOME, 0x01470001);
    EXPECT_EQ(home.modifiers & EVENTFLAG_IS_KEY_PAD, 0u);
  }
}

TEST(ScreenScale, ReadOnceFromTheScreen) {
  // 96 DPI is scale 1.0, so a 144 DPI screen gives 1.5; the second expectation checks that
  // repeated calls agree.
  float expected = GetDeviceCaps(base::ScopedGetDC(nullptr).get(), LOGPIXELSX) / 96.0f;
  EXPECT_EQ(browser::ScreenScaleFactor(), expected);
  EXPECT_EQ(browser::ScreenScaleFactor(), browser::ScreenScaleFactor());
}

// WindowHandle is null while no TempWindowWin is alive, names the hidden window while one lives,
// and the window is destroyed together with the object.
TEST(TempWindow, HiddenWindowForItsLifetime) {
  EXPECT_EQ(TempWindowWin::WindowHandle(), nullptr);
  for (int round = 0; round < 2; ++round) {  // the second registration fails harmlessly
    SCOPED_TRACE(round);
    HWND hwnd;
    {
      TempWindowWin window;
      hwnd = TempWindowWin::WindowHandle();
      ASSERT_TRUE(IsWindow(hwnd));
      EXPECT_FALSE(IsWindowVisible(hwnd));
      wchar_t cls[64] = {};
      GetClassNameW(hwnd, cls, 64);
      EXPECT_STREQ(cls, L"Client_TempWindow");
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(TempWindowWin::WindowHandle(), nullptr);
  }
}

TEST(WindowLongs, UserDataAndProcedureRoundTrip) {
  TempWindowWin window;
  HWND hwnd = TempWindowWin::WindowHandle();
  int value = 0;
  browser::SetWindowUserData(hwnd, &value);
  // SetWindowUserData stores the pointer in GWLP_USERDATA as given; SetWindowProc returns the
  // previous procedure, which is non-null for a live window.
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)), &value);
  browser::SetWindowUserData(hwnd, nullptr);  // storing null after a value is no failure
  WNDPROC old = browser::SetWindowProc(hwnd, DefWindowProcW);
  EXPECT_NE(old, nullptr);
}

}  // namespace

namespace {

// The threadsafe death-test style runs each statement in a newly started child process. A null
// window makes both setters fail their check, and each child must exit with code 3 and print the
// message matched by the regex.
TEST(FatalChecks, FailedWindowChecksEndTheProcess) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(browser::SetWindowProc(nullptr, DefWindowProcW), testing::ExitedWithCode(3),
              "Check failed: old != NULL\\. ");
  EXPECT_EXIT(browser::SetWindowUserData(nullptr, nullptr), testing::ExitedWithCode(3),
              "Check failed: result != 0 \\|\\| GetLastError\\(\\) == ERROR_SUCCESS\\. ");
}

}  // namespace
