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
#include "engine_tests.h"
#include "page_handler.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/chromium_keys.h"
#include "src/engine.h"
#include "test/cef_test_hooks.h"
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
const char kRecorder[] =
    "<input id=i autofocus><script>"
    "['keydown','keypress','keyup'].forEach(function (t) {"
    "  addEventListener(t, function (e) {"
    "    console.log([e.type, JSON.stringify(e.key), e.code, e.location, e.repeat].join(' '));"
    "  }, true);"
    "});</script>";

class ChromiumKeys : public testutil::EngineTest {};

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

// Editing is the page's own: arrows, selection, deletion, undo and redo,
// Tab between fields and Enter in a text area all work from key events
// alone.
TEST_F(ChromiumKeys, EditingKeysEditTheFields) {
  CefRefPtr<testutil::RecordingClient> c =
      Open("<input id=i autofocus onfocus=\"console.log('focused')\"><textarea id=t></textarea>");
  ASSERT_TRUE(c->browser);
  ASSERT_TRUE(PumpUntil([&]() { return !c->console.empty(); })) << "autofocus reached the input";
  CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
  auto press = [&](int vk, int scan, uint32_t flags, wchar_t typed) {
    host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, vk, scan, flags));
    if (typed) host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, typed, scan, flags));
    host->SendKeyEvent(KeyMessage(KEYEVENT_KEYUP, vk, scan, flags));
  };
  auto type = [&](const char* text) {
    for (const char* p = text; *p; ++p) {
      const int vk = *p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p;
      press(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), 0, static_cast<wchar_t>(*p));
    }
  };
  // Asks the page until its fields are |want| (its answer may overtake the
  // keys); the last answer.
  auto fields = [&](const std::string& want) {
    std::string got;
    PumpUntil([&]() {
      size_t from = c->console.size();
      c->browser->GetMainFrame()->ExecuteJavaScript(
          "console.log('fields ' + JSON.stringify([i.value, t.value, document.activeElement.id]))",
          "", 0);
      PumpUntil([&]() { return c->console.size() > from && c->console.back() != "focused"; });
      got = c->console.back();
      return got == want;
    });
    return got;
  };
  const struct {
    int vk, scan;
    uint32_t flags;
    wchar_t typed;
    const char* then;  // typed after the key
    const char* want;
  } kSteps[] = {
      {0, 0, 0, 0, "hello", R"(fields ["hello","","i"])"},
      {VK_BACK, 0x0E, 0, 0x08, "", R"(fields ["hell","","i"])"},
      {VK_LEFT, 0x14B, 0, 0, "", R"(fields ["hell","","i"])"},
      {VK_LEFT, 0x14B, kShift, 0, "", R"(fields ["hell","","i"])"},
      {VK_DELETE, 0x153, 0, 0, "", R"(fields ["hel","","i"])"},
      {VK_HOME, 0x147, 0, 0, "x", R"(fields ["xhel","","i"])"},
      {'A', 0x1E, kCtrl, 0x01, "q", R"(fields ["q","","i"])"},
      {'Z', 0x2C, kCtrl, 0x1A, "", R"(fields ["xhel","","i"])"},
      {'Y', 0x15, kCtrl, 0x19, "", R"(fields ["q","","i"])"},
      {VK_TAB, 0x0F, 0, L'\t', "ab", R"(fields ["q","ab","t"])"},
      {VK_RETURN, 0x1C, 0, L'\r', "c", R"(fields ["q","ab\nc","t"])"},
      {VK_UP, 0x148, 0, 0, "d", R"(fields ["q","adb\nc","t"])"},
      {VK_TAB, 0x0F, kShift, L'\t', "", R"(fields ["q","adb\nc","i"])"},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.want);
    if (s.vk) press(s.vk, s.scan, s.flags, s.typed);
    type(s.then);
    EXPECT_EQ(fields(s.want), s.want);
  }
}

// A page of the program's own at a real origin (sessionStorage needs one):
// it counts its loads and tells each key press as "down key code mods".
const char kShortcutPage[] =
    "<input id=i autofocus><script>"
    "sessionStorage.loads = +(sessionStorage.loads || 0) + 1;"
    "addEventListener('keydown', function (e) {"
    "  console.log(['down', JSON.stringify(e.key), e.code,"
    "               (e.ctrlKey ? 'C' : '') + (e.altKey ? 'A' : '') + (e.shiftKey ? 'S' : '')]"
    "              .join(' '));"
    "}, true);"
    "addEventListener('popstate', function () { console.log('back'); });"
    "</script>";
const char kShortcutUrl[] = "http://127.0.0.1/shortcuts.html";

// What the page is: its loads, zoom, history and address; running it also
// shows that the page still runs scripts.
const char kPageState[] =
    "console.log('state ' + (function () {"
    "  try {"
    "    return JSON.stringify([sessionStorage.loads, devicePixelRatio, innerWidth,"
    "                           history.length, location.href]);"
    "  } catch (e) { return String(e); }"
    "})())";

struct Shortcut {
  const char* what;
  int vk;
  int scan;  // with 0x100 for the extended keys
  uint32_t flags;
  wchar_t typed;  // the character message of the press, 0 for none
  const char* key;
  const char* code;
};

// What the engine, as a browser, would do with each: close the page, open
// new pages (blank, history, downloads, source, settings, bookmarks, its
// own tools), reload, zoom, go back, forward or home, switch tabs, go full
// screen.
const Shortcut kShortcuts[] = {
    {"Ctrl+W", 'W', 0x11, kCtrl, 0x17, "w", "KeyW"},
    {"Ctrl+Shift+W", 'W', 0x11, kCtrl | kShift, 0x17, "W", "KeyW"},
    {"Ctrl+F4", VK_F4, 0x3E, kCtrl, 0, "F4", "F4"},
    {"Alt+F4", VK_F4, 0x3E, kAlt, 0, "F4", "F4"},
    {"Ctrl+T", 'T', 0x14, kCtrl, 0x14, "t", "KeyT"},
    {"Ctrl+Shift+T", 'T', 0x14, kCtrl | kShift, 0x14, "T", "KeyT"},
    {"Ctrl+N", 'N', 0x31, kCtrl, 0x0E, "n", "KeyN"},
    {"Ctrl+Shift+N", 'N', 0x31, kCtrl | kShift, 0x0E, "N", "KeyN"},
    {"Ctrl+H", 'H', 0x23, kCtrl, 0x08, "h", "KeyH"},
    {"Ctrl+J", 'J', 0x24, kCtrl, 0x0A, "j", "KeyJ"},
    {"Ctrl+U", 'U', 0x16, kCtrl, 0x15, "u", "KeyU"},
    {"Ctrl+Shift+O", 'O', 0x18, kCtrl | kShift, 0x0F, "O", "KeyO"},
    {"Ctrl+Shift+Delete", VK_DELETE, 0x153, kCtrl | kShift, 0, "Delete", "Delete"},
    {"Ctrl+Shift+I", 'I', 0x17, kCtrl | kShift, 0x09, "I", "KeyI"},
    {"Ctrl+Shift+J", 'J', 0x24, kCtrl | kShift, 0x0A, "J", "KeyJ"},
    {"Ctrl+Shift+C", 'C', 0x2E, kCtrl | kShift, 0x03, "C", "KeyC"},
    {"F12", VK_F12, 0x58, 0, 0, "F12", "F12"},
    {"F5", VK_F5, 0x3F, 0, 0, "F5", "F5"},
    {"Ctrl+F5", VK_F5, 0x3F, kCtrl, 0, "F5", "F5"},
    {"Shift+F5", VK_F5, 0x3F, kShift, 0, "F5", "F5"},
    {"Ctrl+R", 'R', 0x13, kCtrl, 0x12, "r", "KeyR"},
    {"Ctrl+Shift+R", 'R', 0x13, kCtrl | kShift, 0x12, "R", "KeyR"},
    {"Refresh key", VK_BROWSER_REFRESH, 0x167, 0, 0, "BrowserRefresh", "BrowserRefresh"},
    {"Ctrl+=", VK_OEM_PLUS, 0x0D, kCtrl, 0, "=", "Equal"},
    {"Ctrl+Shift+=", VK_OEM_PLUS, 0x0D, kCtrl | kShift, 0, "+", "Equal"},
    {"Ctrl+Numpad+", VK_ADD, 0x4E, kCtrl | kPad, 0, "+", "NumpadAdd"},
    {"Ctrl+-", VK_OEM_MINUS, 0x0C, kCtrl, 0x1F, "-", "Minus"},
    {"Ctrl+Numpad-", VK_SUBTRACT, 0x4A, kCtrl | kPad, 0, "-", "NumpadSubtract"},
    {"Ctrl+0", '0', 0x0B, kCtrl, 0, "0", "Digit0"},
    {"Alt+Left", VK_LEFT, 0x14B, kAlt, 0, "ArrowLeft", "ArrowLeft"},
    {"Alt+Right", VK_RIGHT, 0x14D, kAlt, 0, "ArrowRight", "ArrowRight"},
    {"Back key", VK_BROWSER_BACK, 0x16A, 0, 0, "BrowserBack", "BrowserBack"},
    {"Forward key", VK_BROWSER_FORWARD, 0x169, 0, 0, "BrowserForward", "BrowserForward"},
    {"Alt+Home", VK_HOME, 0x147, kAlt, 0, "Home", "Home"},
    {"Ctrl+Tab", VK_TAB, 0x0F, kCtrl, 0, "Tab", "Tab"},
    {"Ctrl+Shift+Tab", VK_TAB, 0x0F, kCtrl | kShift, 0, "Tab", "Tab"},
    {"Ctrl+PageDown", VK_NEXT, 0x151, kCtrl, 0, "PageDown", "PageDown"},
    {"Ctrl+PageUp", VK_PRIOR, 0x149, kCtrl, 0, "PageUp", "PageUp"},
    {"F11", VK_F11, 0x57, 0, 0, "F11", "F11"},
    // A plain key last: what the engine did late for the key before it shows
    // here (each row checks what the rows before it left).
    {"a", 'A', 0x1E, 0, L'a', "a", "KeyA"},
};

std::string Modifiers(uint32_t flags) {
  return std::string(flags & kCtrl ? "C" : "") + (flags & kAlt ? "A" : "") +
         (flags & kShift ? "S" : "");
}

// The engine's own shortcuts: each key reaches the page, which stays as it
// was (no reload, no navigation, no zoom), with no new page beside it, and
// still runs scripts. A shortcut that changed something is told, and the
// table goes on with a fresh page. (The engine acts on a key after the
// page had it, so what it does may show only at the next row's check.)
TEST_F(ChromiumKeys, TheEnginesOwnShortcutsLeaveThePageToItsKeys) {
  CefRegisterSchemeHandlerFactory("http", "127.0.0.1",
                                  new testutil::HandlerFactory([](CefRefPtr<CefRequest>) {
                                    return new testutil::BodyHandler("text/html", kShortcutPage);
                                  }));
  const bool us = UsLayout();
  CefRefPtr<testutil::RecordingClient> c;
  std::string before;
  int pages_before = 0;
  // Waits for the page's first console line from |from| on that starts with
  // |prefix|; empty when none came.
  auto said = [&](size_t from, const std::string& prefix) {
    std::string line;
    PumpUntil(
        [&]() {
          for (size_t i = from; c && i < c->console.size(); ++i)
            if (c->console[i].compare(0, prefix.size(), prefix) == 0) line = c->console[i];
          return !line.empty();
        },
        5000);
    return line;
  };
  auto state = [&]() {
    size_t from = c->console.size();
    c->browser->GetMainFrame()->ExecuteJavaScript(kPageState, "", 0);
    return said(from, "state ");
  };
  // A page with history on both sides (the blank page it started on, and an
  // entry ahead of it), and what it is.
  auto open = [&]() {
    if (c && c->browser) {
      c->browser->GetHost()->CloseBrowser(true);
      PumpUntil([&]() { return !c->browser; });
    }
    c = new testutil::RecordingClient();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(info, c.get(), kShortcutUrl, CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&]() { return c->browser && c->loads > 0 && c->frames > 0; }));
    c->browser->GetHost()->SetFocus(true);
    size_t from = c->console.size();
    c->browser->GetMainFrame()->ExecuteJavaScript(
        "history.pushState(null, '', '#ahead'); history.back()", "", 0);
    ASSERT_EQ(said(from, "back"), "back");
    // What an earlier shortcut changed for good (zoom kept for the site,
    // pages opened beside) is told once.
    before = state();
    pages_before = cef_test::EnginePageCount();
  };
  open();
  ASSERT_EQ(before, std::string("state [\"1\",1,320,3,\"") + kShortcutUrl + "\"]");
  ASSERT_EQ(pages_before, 1);
  for (const Shortcut& k : kShortcuts) {
    SCOPED_TRACE(k.what);
    if (HasFatalFailure()) return;
    CefRefPtr<CefBrowserHost> host = c->browser->GetHost();
    size_t from = c->console.size();
    host->SendKeyEvent(KeyMessage(KEYEVENT_RAWKEYDOWN, k.vk, k.scan, k.flags));
    if (k.typed) host->SendKeyEvent(KeyMessage(KEYEVENT_CHAR, k.typed, k.scan, k.flags));
    host->SendKeyEvent(KeyMessage(KEYEVENT_KEYUP, k.vk, k.scan, k.flags));
    std::string down = said(from, "down ");
    EXPECT_EQ(down.substr(down.find(' ', 5) + 1), std::string(k.code) + " " + Modifiers(k.flags))
        << "the page got the key: " << down;
    if (us) EXPECT_EQ(down.substr(0, down.find(' ', 5)), "down " + Value(k.key).dump());
    const std::string after = state();
    const int pages = cef_test::EnginePageCount();
    EXPECT_EQ(after, before) << "no reload, navigation or zoom, and scripts still run";
    EXPECT_EQ(pages, pages_before) << "no page of the engine's own";
    if (after != before || pages != pages_before || down.empty()) open();
  }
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
    ASSERT_TRUE(cef_internal::json::Parse(cef_internal::json::Write(p).value_or(""), &back));
    ASSERT_EQ(back, p) << "every string is valid UTF-8";
    ASSERT_TRUE(p["type"].is_string());
    if (e.type != KEYEVENT_CHAR) {
      ASSERT_TRUE(p["key"].is_string());
      ASSERT_FALSE(p["key"].get<std::string>().empty());
    }
    if (p.contains("code")) ASSERT_FALSE(p["code"].get<std::string>().empty());
    // An event with the native key code is one the engine may take as its
    // own shortcut.
    ASSERT_FALSE(p.contains("nativeVirtualKeyCode"));
    if (p.contains("location")) {
      int location = p["location"].get<int>();
      ASSERT_TRUE(location == 1 || location == 2) << location;
      ASSERT_FALSE(p.contains("isKeypad"));
    }
  }
  EXPECT_GT(rounds, 1000);
}

}  // namespace
