// Keys as a page of the real engine sees them: the key the layout and the
// modifiers give, the code of the physical key, its location and repeat.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "cef_client.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/chromium_keys.h"
#include "src/engine.h"
#include "test_util.h"

namespace {

using cef_internal::json::Value;
using testutil::PumpUntil;

// The key data of a key message: scan code, extended bit (0x100 in scan),
// and for a repeated press the previous-state bit; releases carry bits 30
// and 31 as Windows sets them.
int KeyData(int scan, bool repeat, bool release) {
  int data = 1 | ((scan & 0xFF) << 16);
  if (scan & 0x100) data |= 1 << 24;
  if (repeat || release) data |= 1 << 30;
  if (release) data |= 1 << 31;
  return data;
}

// A key event as the webview control builds it from a key message.
CefKeyEvent KeyMessage(cef_key_event_type_t type, int wparam, int scan, uint32_t flags,
                       bool repeat = false) {
  CefKeyEvent k;
  k.type = type;
  k.windows_key_code = wparam;
  k.native_key_code = KeyData(scan, repeat, type == KEYEVENT_KEYUP);
  k.modifiers = flags;
  k.is_system_key = (flags & EVENTFLAG_ALT_DOWN) && !(flags & EVENTFLAG_CONTROL_DOWN);
  return k;
}

// The test machines' keyboard (Wine on Xvfb's default keymap) is the US one,
// whatever the code page; the table below is written for it.
bool UsLayout() {
  HKL layout = GetKeyboardLayout(0);
  return VkKeyScanExW(L'@', layout) == 0x132 && VkKeyScanExW(L'/', layout) == VK_OEM_2 &&
         VkKeyScanExW(L'q', layout) == 'Q';
}

// Records every key event of the page as "type key code location repeat".
// It keeps F5 to itself: the engine would reload the page otherwise.
const char kRecorder[] =
    "<input id=i autofocus><script>"
    "['keydown','keypress','keyup'].forEach(function (t) {"
    "  addEventListener(t, function (e) {"
    "    console.log([e.type, JSON.stringify(e.key), e.code, e.location, e.repeat].join(' '));"
    "    if (e.keyCode === 116) e.preventDefault();"
    "  }, true);"
    "});</script>";

class ChromiumKeys : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    std::wstring cache = profile_.path();
    cache.pop_back();
    ASSERT_TRUE(testutil::InitializeWithCache(cache));
    initialized_ = true;
    ASSERT_TRUE(cef_internal::ChromiumChosen());
  }
  void TearDown() override {
    if (initialized_) CefShutdown();
  }

  // A browser on html whose page has loaded and painted, with focus.
  CefRefPtr<testutil::RecordingClient> Open(const std::string& html) {
    CefRefPtr<testutil::RecordingClient> c = new testutil::RecordingClient();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, c.get(), testutil::DataUrl(html),
                                              CefBrowserSettings(), nullptr));
    EXPECT_TRUE(PumpUntil([&]() { return c->browser && c->loads > 0 && c->frames > 0; }));
    if (c->browser) c->browser->GetHost()->SetFocus(true);
    return c;
  }

  testutil::TempDir profile_;
  bool initialized_ = false;
};

struct KeyCase {
  const char* what;
  int vk;
  int scan;  // with 0x100 for the extended keys
  uint32_t flags;
  wchar_t typed;  // the character message that follows the press, 0 for none
  const char* key;
  const char* code;
  int location;
};

const uint32_t kShift = EVENTFLAG_SHIFT_DOWN;
const uint32_t kCtrl = EVENTFLAG_CONTROL_DOWN;
const uint32_t kAlt = EVENTFLAG_ALT_DOWN;
const uint32_t kNumLock = EVENTFLAG_NUM_LOCK_ON;
const uint32_t kPad = EVENTFLAG_IS_KEY_PAD;

const KeyCase kKeys[] = {
    {"a", 'A', 0x1E, 0, L'a', "a", "KeyA", 0},
    {"Shift+a", 'A', 0x1E, kShift, L'A', "A", "KeyA", 0},
    {"Caps Lock, a", 'A', 0x1E, EVENTFLAG_CAPS_LOCK_ON, L'A', "A", "KeyA", 0},
    {"1", '1', 0x02, 0, L'1', "1", "Digit1", 0},
    {"Shift+1", '1', 0x02, kShift, L'!', "!", "Digit1", 0},
    {"F5", VK_F5, 0x3F, 0, 0, "F5", "F5", 0},
    {"Numpad1 with Num Lock", VK_NUMPAD1, 0x4F, kNumLock | kPad, L'1', "1", "Numpad1", 3},
    {"Numpad1 without Num Lock", VK_END, 0x4F, kPad, 0, "End", "Numpad1", 3},
    {"End", VK_END, 0x14F, 0, 0, "End", "End", 0},
    {"Space", VK_SPACE, 0x39, 0, L' ', " ", "Space", 0},
    {"/", VK_OEM_2, 0x35, 0, L'/', "/", "Slash", 0},
    {"Numpad /", VK_DIVIDE, 0x135, kPad, L'/', "/", "NumpadDivide", 3},
    {"Numpad Enter", VK_RETURN, 0x11C, kPad, L'\r', "Enter", "NumpadEnter", 3},
    {"Ctrl+c", 'C', 0x2E, kCtrl, 0x03, "c", "KeyC", 0},
    {"Ctrl+Shift+2", '2', 0x03, kCtrl | kShift, 0, "@", "Digit2", 0},
    {"Alt+f", 'F', 0x21, kAlt, 0, "f", "KeyF", 0},
    {"left Shift", VK_SHIFT, 0x2A, kShift | EVENTFLAG_IS_LEFT, 0, "Shift", "ShiftLeft", 1},
    {"right Shift", VK_SHIFT, 0x36, kShift | EVENTFLAG_IS_RIGHT, 0, "Shift", "ShiftRight", 2},
    {"right Ctrl", VK_CONTROL, 0x11D, kCtrl | EVENTFLAG_IS_RIGHT, 0, "Control", "ControlRight", 2},
    // The US layout has no AltGr: the right Alt is Alt, and Ctrl+Alt+q is a
    // shortcut whose key is the letter. A layout with AltGr would give
    // "AltGraph" and the character it types there.
    {"right Alt", VK_MENU, 0x138, kAlt | EVENTFLAG_IS_RIGHT, 0, "Alt", "AltRight", 2},
    {"Ctrl+Alt+q", 'Q', 0x10, kCtrl | kAlt, 0, "q", "KeyQ", 0},
};

std::string Line(const char* type, const KeyCase& c, bool repeat) {
  return std::string(type) + " " + Value(c.key).dump() + " " + c.code + " " +
         std::to_string(c.location) + (repeat ? " true" : " false");
}

TEST_F(ChromiumKeys, PagesSeeTheKeyTheCodeAndTheLocationOfEachKey) {
  if (!UsLayout()) GTEST_SKIP() << "the table is written for the US keyboard layout";
  CefRefPtr<testutil::RecordingClient> c = Open(kRecorder);
  ASSERT_TRUE(c->browser);
  CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
  std::vector<std::string> want;
  for (const KeyCase& k : kKeys) {
    host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, k.vk, k.scan, k.flags));
    want.push_back(Line("keydown", k, false));
    if (k.typed) {
      host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, k.typed, k.scan, k.flags));
      // Characters typed with Ctrl are commands, not keypresses.
      if (!(k.flags & kCtrl)) want.push_back(Line("keypress", k, false));
    }
    host->SendKeyEvent(KeyMessage(KEYEVENT_KEYUP, k.vk, k.scan, k.flags));
    want.push_back(Line("keyup", k, false));
  }
  PumpUntil([&]() { return c->console.size() >= want.size(); });
  ASSERT_EQ(c->console.size(), want.size()) << testing::PrintToString(c->console);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c->console[i], want[i]);
  }
}

TEST_F(ChromiumKeys, AHeldKeyRepeatsItsPressAndItsCharacter) {
  CefRefPtr<testutil::RecordingClient> c = Open(kRecorder);
  ASSERT_TRUE(c->browser);
  CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
  host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, 'A', 0x1E, 0));
  host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, 'a', 0x1E, 0));
  host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, 'A', 0x1E, 0, true));
  host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, 'a', 0x1E, 0, true));
  host->SendKeyEvent(KeyMessage(KEYEVENT_KEYUP, 'A', 0x1E, 0));
  const std::vector<std::string> want = {"keydown \"a\" KeyA 0 false",
                                         "keypress \"a\" KeyA 0 false", "keydown \"a\" KeyA 0 true",
                                         "keypress \"a\" KeyA 0 true", "keyup \"a\" KeyA 0 false"};
  ASSERT_TRUE(PumpUntil([&]() { return c->console.size() >= want.size(); }))
      << c->console.size() << " of " << want.size() << " events";
  EXPECT_EQ(c->console, want);
}

// A character beyond the basic plane (an emoji from the system's picker)
// arrives as two character messages, each between a press and a release of
// the packet key.
TEST_F(ChromiumKeys, ACharacterTypedInTwoHalvesLandsWhole) {
  CefRefPtr<testutil::RecordingClient> c = Open(
      "<input id=i autofocus onfocus=\"console.log('focused')\" "
      "oninput=\"console.log(encodeURIComponent(this.value))\">");
  ASSERT_TRUE(c->browser);
  ASSERT_TRUE(PumpUntil([&]() { return !c->console.empty(); })) << "autofocus reached the input";
  CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
  for (wchar_t half : std::wstring(L"\U0001F600")) {
    host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, VK_PACKET, 0, 0));
    host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, half, 0, 0));
    host->SendKeyEvent(KeyMessage(KEYEVENT_KEYUP, VK_PACKET, 0, 0));
  }
  host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, 'B', 0x30, 0));
  host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, 'b', 0x30, 0));
  ASSERT_TRUE(PumpUntil([&]() { return !c->console.empty() && c->console.back().back() == 'b'; }))
      << (c->console.empty() ? "no input" : c->console.back());
  EXPECT_EQ(c->console.back(), "%F0%9F%98%80b") << "one emoji, then the b";
}

// Any key message, whatever its key code, key data, flags or character: the
// event is one the engine reads, its strings are valid UTF-8, a press or a
// release always names its key, and the location is one of the four.
TEST(ChromiumKeyEvents, AnyKeyMessageGivesAWellFormedEventProperty) {
  std::mt19937 rng(20261213);
  const int kNotable[] = {0,         'A',      '1',        VK_SHIFT, VK_MENU, VK_RMENU, VK_NUMPAD1,
                          VK_PACKET, VK_OEM_2, VK_OEM_102, 0xFF,     0x100,   -1,       0x7FFFFFFF};
  const wchar_t kCharacters[] = {0, L'a', L'\r', 0x03, 0x7F, 0x9F, 0xD83D, 0xDE00, 0xFFFF, 0x4E2D};
  DWORD start = GetTickCount();
  int rounds = 0;
  for (; rounds < 300000 && GetTickCount() - start < 3000; ++rounds) {
    CefKeyEvent e;
    e.type = static_cast<cef_key_event_type_t>(rng() % 4);
    e.windows_key_code = rng() % 3 ? static_cast<int>(rng() % 256)
                                   : kNotable[rng() % (sizeof kNotable / sizeof kNotable[0])];
    e.native_key_code = static_cast<int>(rng());
    e.modifiers = rng() & 0xFFF;
    e.is_system_key = rng() % 2;
    std::wstring text;
    if (e.type == KEYEVENT_CHAR) {
      e.character = rng() % 2 ? static_cast<wchar_t>(rng())
                              : kCharacters[rng() % (sizeof kCharacters / sizeof kCharacters[0])];
      e.unmodified_character = rng() % 2 ? e.character : static_cast<wchar_t>(rng());
      text.assign(1, e.character);
      if (rng() % 4 == 0) text.push_back(static_cast<wchar_t>(rng()));
    }
    SCOPED_TRACE(testing::Message()
                 << "type " << e.type << " vk " << e.windows_key_code << " data " << std::hex
                 << e.native_key_code << " flags " << e.modifiers << " char " << e.character);
    Value p = cef_internal::KeyEventParams(e, text);
    Value back;
    ASSERT_TRUE(cef_internal::json::Parse(cef_internal::json::Write(p), &back));
    ASSERT_EQ(back, p) << "every string is valid UTF-8";
    ASSERT_TRUE(p["type"].is_string());
    if (e.type != KEYEVENT_CHAR) {
      ASSERT_TRUE(p["key"].is_string());
      ASSERT_FALSE(p["key"].get<std::string>().empty());
    }
    if (p.contains("code")) ASSERT_FALSE(p["code"].get<std::string>().empty());
    if (p.contains("location")) {
      int location = p["location"].get<int>();
      ASSERT_TRUE(location == 1 || location == 2) << location;
      ASSERT_FALSE(p.contains("isKeypad"));
    }
  }
  EXPECT_GT(rounds, 1000);
}

}  // namespace
