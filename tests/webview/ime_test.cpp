/*
 * Tests the off-screen IME handler against a fake IMM layer that records every call, checking how
 * composition strings, attribute bytes and clause offsets become underlines, where the cursor
 * starts, which candidate-window forms go out for each input language, the system caret's
 * lifetime, and cancel or complete notifications. FakeImm counts contexts and carets up and down,
 * so a final count of zero shows each acquisition was matched. The last test uses the real system
 * IMM instead: a hidden window's procedure reads composition messages through the handler, reached
 * via two globals that exist only for that test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "osr_ime_handler_win.h"
#include "base/window_class.h"

namespace {

// Fixed fake handles that FakeImm only compares, to check the handler passes its own window and
// the context it was given back.
HWND const kHost = reinterpret_cast<HWND>(0x1234);
HIMC const kContext = reinterpret_cast<HIMC>(0x77);

// IMM as an input method would answer it.
class FakeImm : public browser::ImmApi {
 public:
  // Each context handed out raises open_contexts, so it returns to 0 only if every GetContext was
  // matched by a ReleaseContext; with has_context false it returns null and counts nothing.
  HIMC GetContext(HWND hwnd) override {
    EXPECT_EQ(hwnd, kHost);
    if (!has_context) return nullptr;
    ++open_contexts;
    return kContext;
  }
  void ReleaseContext(HWND, HIMC imc) override {
    EXPECT_EQ(imc, kContext);
    --open_contexts;
  }
  // Follows IMM's size convention: a null buffer asks for the byte size, otherwise at most size
  // bytes are copied and their count returned. Strings cost 2 bytes per character (comp "abcd"
  // gives 8), clause offsets 4 each, attributes one byte per character; the cursor comes back as a
  // value, and any other index yields 0.
  LONG GetCompositionString(HIMC, DWORD index, void* buffer, DWORD size) override {
    std::string bytes;
    switch (index) {
      case GCS_COMPSTR:
        bytes.assign(reinterpret_cast<const char*>(comp.data()), comp.size() * 2);
        break;
      case GCS_RESULTSTR:
        bytes.assign(reinterpret_cast<const char*>(result.data()), result.size() * 2);
        break;
      case GCS_COMPATTR:
        bytes = attributes;
        break;
      case GCS_COMPCLAUSE:
        bytes.assign(reinterpret_cast<const char*>(clauses.data()), clauses.size() * 4);
        break;
      case GCS_CURSORPOS:
        return cursor;
    }
    if (!buffer) return static_cast<LONG>(bytes.size());
    size_t n = std::min<size_t>(size, bytes.size());
    memcpy(buffer, bytes.data(), n);
    return static_cast<LONG>(n);
  }
  // Kept in call order so tests can read each form's style and position.
  BOOL SetCandidateWindow(HIMC, CANDIDATEFORM* form) override {
    forms.push_back(*form);
    return TRUE;
  }
  // Only the index (CPS_CANCEL or CPS_COMPLETE) is recorded; the action is ignored.
  BOOL NotifyIME(HIMC, DWORD action, DWORD index, DWORD) override {
    notified.push_back(index);
    return TRUE;
  }
  BOOL AssociateContextEx(HWND, HIMC, DWORD) override { return TRUE; }
  HWND GetFocusWindow() override { return focused ? kHost : nullptr; }
  // Asserts a 1 x 1 caret on the host; carets goes up here and down on destroy, so tests see
  // whether the two balance.
  BOOL CreateCaretOn(HWND hwnd, int width, int height) override {
    EXPECT_EQ(hwnd, kHost);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    ++carets;
    return TRUE;
  }
  BOOL DestroyCaretNow() override {
    --carets;
    return TRUE;
  }
  BOOL SetCaretPosition(int x, int y) override {
    caret_positions.push_back(POINT{x, y});
    return TRUE;
  }
  // A null layout simulates a layout name that cannot be read.
  BOOL GetKeyboardLayoutName(wchar_t* name) override {
    if (!layout) return FALSE;
    wcscpy(name, layout);
    return TRUE;
  }

  bool has_context = true;
  bool focused = true;
  std::wstring comp, result;
  std::string attributes;
  std::vector<uint32_t> clauses;
  LONG cursor = 0;
  std::vector<CANDIDATEFORM> forms;
  std::vector<DWORD> notified;
  int open_contexts = 0;
  int carets = 0;
  std::vector<POINT> caret_positions;
  // This default makes ReadInputLanguage report Chinese, 0x0804, unless a test sets another
  // layout.
  const wchar_t* layout = L"00000804";
};

// One expected underline: the range [from, to) and whether it is drawn thick.
struct Line {
  int from, to;
  bool thick;
};

// Attribute bytes go one per character; the cases expect "\1" and "\3" to give a thick line. For
// "target in the middle", attributes 0,1,1,0 give thin [0,1), thick [1,3), thin [3,4); with clause
// offsets the lines follow the clause boundaries.
TEST(Ime, UnderlinesFromAttributesAndClauses) {
  const struct {
    const char* name;
    std::wstring text;
    LPARAM flags;
    std::string attributes;
    std::vector<uint32_t> clauses;
    std::vector<Line> lines;
  } cases[] = {
      {"plain composition", L"abc", GCS_COMPSTR, "", {}, {{0, 3, false}}},
      {"target in the middle",
       L"abcd",
       GCS_COMPSTR | GCS_COMPATTR,
       std::string("\0\1\1\0", 4),
       {},
       {{0, 1, false}, {1, 3, true}, {3, 4, false}}},
      {"not-converted target counts too",
       L"abcd",
       GCS_COMPSTR | GCS_COMPATTR,
       std::string("\3\3\0\0", 4),
       {},
       {{0, 2, true}, {2, 4, false}}},
      {"clauses with the target last",
       L"abcd",
       GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE,
       std::string("\0\0\1\1", 4),
       {0, 2, 4},
       {{0, 2, false}, {2, 4, true}}},
      {"clause data without attributes is all thin unless whole",
       L"abcd",
       GCS_COMPSTR | GCS_COMPCLAUSE,
       "",
       {0, 1, 4},
       {{0, 1, false}, {1, 4, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImm imm;
    imm.comp = c.text;
    imm.attributes = c.attributes;
    imm.clauses = c.clauses;
    browser::OsrImeHandlerWin ime(kHost, &imm);
    CefString text;
    std::vector<CefCompositionUnderline> underlines;
    // Preset to -5 so that expecting 0 proves the handler wrote it.
    int start = -5;
    ASSERT_TRUE(ime.ReadComposition(c.flags, text, underlines, start));
    EXPECT_EQ(text.ToWString(), c.text);
    EXPECT_EQ(start, 0);
    EXPECT_TRUE(ime.is_composing());
    ASSERT_EQ(underlines.size(), c.lines.size());
    for (size_t i = 0; i < underlines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(underlines[i].range.from, c.lines[i].from);
      EXPECT_EQ(underlines[i].range.to, c.lines[i].to);
      EXPECT_EQ(underlines[i].thick != 0, c.lines[i].thick);
      // Every underline is expected opaque black in ARGB with a zero background.
      EXPECT_EQ(underlines[i].color, 0xFF000000u);
      EXPECT_EQ(underlines[i].background_color, 0u);
    }
    // Whatever context the read took must be released by the time it returns.
    EXPECT_EQ(imm.open_contexts, 0);
  }
}

// The fake cursor is 2 within three characters: it is expected as start only with GCS_CURSORPOS,
// and CS_NOMOVECARET forces 0.
TEST(Ime, CursorPositionUnlessTheCaretMayNotMove) {
  const struct {
    LPARAM flags;
    int start;
  } cases[] = {
      {GCS_COMPSTR | GCS_CURSORPOS, 2},
      {GCS_COMPSTR | GCS_CURSORPOS | CS_NOMOVECARET, 0},
      {GCS_COMPSTR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    FakeImm imm;
    imm.comp = L"\x4F60\x597D\x5417";
    imm.cursor = 2;
    browser::OsrImeHandlerWin ime(kHost, &imm);
    CefString text;
    std::vector<CefCompositionUnderline> underlines;
    int start = -1;
    ASSERT_TRUE(ime.ReadComposition(c.flags, text, underlines, start));
    EXPECT_EQ(start, c.start);
  }
}

// Reading fails when the flag is absent even with text present, and when the string is empty,
// which also leaves the handler not composing; the result read fails once no context is available.
TEST(Ime, StringsThatAreMissingOrEmpty) {
  FakeImm imm;
  browser::OsrImeHandlerWin ime(kHost, &imm);
  CefString text;
  std::vector<CefCompositionUnderline> underlines;
  int start = 0;
  imm.comp = L"x";
  EXPECT_FALSE(ime.ReadComposition(GCS_RESULTSTR, text, underlines, start));  // flag absent
  imm.comp.clear();
  EXPECT_FALSE(ime.ReadComposition(GCS_COMPSTR, text, underlines, start));  // size 0
  EXPECT_FALSE(ime.is_composing());
  imm.result = L"\x4F60\x597D";
  EXPECT_TRUE(ime.ReadResultText(GCS_RESULTSTR, text));
  EXPECT_EQ(text.ToWString(), L"\x4F60\x597D");
  imm.has_context = false;
  EXPECT_FALSE(ime.ReadResultText(GCS_RESULTSTR, text));
}

// The window offset is added to the character rect: x 10 + 5 = 15, y 20 + 42 = 62, right 15 + 8 =
// 23, bottom 62 + 16 = 78.
TEST(Ime, CandidateWindowExcludesTheComposedCharacter) {
  FakeImm imm;
  browser::OsrImeHandlerWin ime(kHost, &imm);
  ime.SetWindowOffset(CefPoint(5, 42));
  ime.SetCompositionBounds(CefRange(0, 1), {CefRect(10, 20, 8, 16)});
  ASSERT_EQ(imm.forms.size(), 1u);  // input language 0x0400: no Chinese placement
  const CANDIDATEFORM& f = imm.forms[0];
  EXPECT_EQ(f.dwStyle, static_cast<DWORD>(CFS_EXCLUDE));
  EXPECT_EQ(f.ptCurrentPos.x, 15);
  EXPECT_EQ(f.ptCurrentPos.y, 62);
  EXPECT_EQ(f.rcArea.left, 15);
  EXPECT_EQ(f.rcArea.top, 62);
  EXPECT_EQ(f.rcArea.right, 23);
  EXPECT_EQ(f.rcArea.bottom, 78);
  EXPECT_EQ(imm.open_contexts, 0);
}

// For Chinese, each placement sends a CFS_CANDIDATEPOS form and then one following the caret:
// caret index 4 in a range starting at 3 picks the second rect, x 4; an index past the range, or a
// lost focus, sends nothing.
TEST(Ime, PlacementFollowsCaretAndLanguage) {
  FakeImm imm;
  browser::OsrImeHandlerWin ime(kHost, &imm);
  ime.ReadInputLanguage();  // "00000804": Chinese
  EXPECT_EQ(ime.input_language(), 0x0804);
  ime.SetCompositionBounds(CefRange(3, 5), {CefRect(0, 0, 4, 4), CefRect(4, 0, 4, 4)});
  ASSERT_EQ(imm.forms.size(), 2u);
  EXPECT_EQ(imm.forms[0].dwStyle, static_cast<DWORD>(CFS_CANDIDATEPOS));
  EXPECT_EQ(imm.forms[1].ptCurrentPos.x, 0);
  imm.forms.clear();
  ime.SetCaretIndex(4);  // second character of the range starting at 3
  ASSERT_EQ(imm.forms.size(), 2u);
  EXPECT_EQ(imm.forms[1].ptCurrentPos.x, 4);
  imm.forms.clear();
  ime.SetCaretIndex(9);  // beyond the bounds: nothing placed
  EXPECT_TRUE(imm.forms.empty());
  imm.focused = false;
  ime.SetCaretIndex(3);
  EXPECT_TRUE(imm.forms.empty()) << "no candidate window call without the focus";
}

// Only Chinese and Japanese get a system caret; Japanese puts it at the character's bottom, 62 +
// 16 = 78; Korean moves the excluded area down one pixel to 63; an unreadable layout is expected
// to be treated as English, 0x0409.
TEST(Ime, SystemCaretAndCandidatePlacementByLanguage) {
  const struct {
    const char* name;
    const wchar_t* layout;  // null: the layout name cannot be read
    LANGID language;
    bool caret;
    std::vector<DWORD> styles;
    POINT caret_at;
    LONG exclude_top;
  } cases[] = {
      {"chinese", L"00000804", 0x0804, true, {CFS_CANDIDATEPOS, CFS_EXCLUDE}, {15, 62}, 62},
      {"japanese caret below", L"00000411", 0x0411, true, {CFS_EXCLUDE}, {15, 78}, 62},
      {"korean one lower", L"00000412", 0x0412, false, {CFS_EXCLUDE}, {0, 0}, 63},
      {"english", L"00000409", 0x0409, false, {CFS_EXCLUDE}, {0, 0}, 62},
      {"unreadable layout is english", nullptr, 0x0409, false, {CFS_EXCLUDE}, {0, 0}, 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImm imm;
    imm.layout = c.layout;
    {
      // Scoped to this block so the handler is destroyed before the caret count is checked after
      // it.
      browser::OsrImeHandlerWin ime(kHost, &imm);
      ime.ReadInputLanguage();
      EXPECT_EQ(ime.input_language(), c.language);
      ime.CreateSystemCaret();
      ime.CreateSystemCaret();  // once is enough
      EXPECT_EQ(imm.carets, c.caret ? 1 : 0);
      ime.SetWindowOffset(CefPoint(5, 42));
      ime.SetCompositionBounds(CefRange(0, 1), {CefRect(10, 20, 8, 16)});
      std::vector<DWORD> styles;
      for (const auto& f : imm.forms) styles.push_back(f.dwStyle);
      EXPECT_EQ(styles, c.styles);
      ASSERT_FALSE(imm.forms.empty());
      EXPECT_EQ(imm.forms.back().rcArea.top, c.exclude_top);
      EXPECT_EQ(imm.forms.back().rcArea.bottom, c.exclude_top + 16);
      if (c.caret) {
        ASSERT_EQ(imm.caret_positions.size(), 1u);
        EXPECT_EQ(imm.caret_positions[0].x, c.caret_at.x);
        EXPECT_EQ(imm.caret_positions[0].y, c.caret_at.y);
      } else {
        EXPECT_TRUE(imm.caret_positions.empty());
      }
    }
    EXPECT_EQ(imm.carets, 0) << "the handler's caret goes with it";
  }
}

// Aborting while not composing notifies nothing; after a read it sends CPS_CANCEL, ends the
// composition and resets the caret index to -1, and turning the IME off mid-composition sends
// CPS_COMPLETE.
TEST(Ime, AbortAndCompleteOnlyWhileComposing) {
  FakeImm imm;
  browser::OsrImeHandlerWin ime(kHost, &imm);
  ime.AbortComposition();
  EXPECT_TRUE(imm.notified.empty());
  imm.comp = L"a";
  CefString text;
  std::vector<CefCompositionUnderline> lines;
  int start;
  ASSERT_TRUE(ime.ReadComposition(GCS_COMPSTR, text, lines, start));
  ime.SetCaretIndex(0);
  ime.AbortComposition();
  EXPECT_EQ(imm.notified, std::vector<DWORD>{CPS_CANCEL});
  EXPECT_FALSE(ime.is_composing());
  EXPECT_EQ(ime.caret_index(), -1);
  ASSERT_TRUE(ime.ReadComposition(GCS_COMPSTR, text, lines, start));
  ime.TurnImeOff();
  EXPECT_EQ(imm.notified, (std::vector<DWORD>{CPS_CANCEL, CPS_COMPLETE}));
}

// Link the window procedure to the handler for the last test; the procedure reads nothing while
// g_probe_ime is null.
browser::OsrImeHandlerWin* g_probe_ime = nullptr;
std::vector<std::wstring> g_probe_results;

// A host window that reads the IME's messages through the handler.
LRESULT CALLBACK ImeProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // lParam carries the GCS flags; the result is read before the composition, and returning 0 keeps
  // DefWindowProcW's own handling of the message from running.
  if (msg == WM_IME_COMPOSITION && g_probe_ime) {
    CefString text;
    if (g_probe_ime->ReadResultText(lp, text)) g_probe_results.push_back(text.ToWString());
    std::vector<CefCompositionUnderline> lines;
    int start = 0;
    g_probe_ime->ReadComposition(lp, text, lines, start);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Through the system's IMM: completing a running composition makes the IME
// hand its text over as the result.
TEST(Ime, CompletingThroughTheSystemImeHandsTheTextOver) {
  base::RegisterWindowClass(L"ime_probe_wnd", ImeProbeProc);
  // Hidden and never active: the IME talks to the window's own context, so
  // the test takes no focus from the programs around it.
  HWND hwnd = CreateWindowExW(0, L"ime_probe_wnd", L"", WS_POPUP, 0, 0, 100, 60, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(hwnd);
  g_probe_results.clear();
  {
    browser::OsrImeHandlerWin ime(hwnd);
    g_probe_ime = &ime;
    HIMC imc = ImmGetContext(hwnd);
    ASSERT_TRUE(imc);
    const wchar_t comp[] = L"\x62FC\x97F3";
    // sizeof(comp) is 6 bytes including the terminating null, so 6 - 2 = 4 bytes passes just the
    // two characters.
    EXPECT_TRUE(ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<wchar_t*>(comp),
                                         sizeof(comp) - 2, nullptr, 0));
    // Released before the handler queries the same window's context itself.
    ImmReleaseContext(hwnd, imc);
    EXPECT_TRUE(ime.is_composing());
    EXPECT_TRUE(g_probe_results.empty());
    // The next assertion expects the result to have reached the window procedure by the time this
    // call returns.
    ime.CompleteComposition();
    EXPECT_EQ(g_probe_results, std::vector<std::wstring>{L"\x62FC\x97F3"});
    EXPECT_FALSE(ime.is_composing());
    // Cleared before the handler leaves scope, so the procedure never reaches a destroyed handler.
    g_probe_ime = nullptr;
  }
  DestroyWindow(hwnd);
}

}  // namespace
