/*
 * Turns IME messages for one host window into composition text, underline ranges and a cursor
 * start for an off-screen browser, and places the candidate window and a system caret over the
 * composed characters. Every IMM32 and caret call goes through an ImmApi, by default the shared
 * SystemImm instance, and each context read pairs GetContext with ReleaseContext. ReadComposition
 * marks a composition active and EndComposition clears it. SetCaretIndex and SetCompositionBounds
 * store layout from the browser and reposition the windows at once, by the language
 * ReadInputLanguage stored.
 */
#include "osr_ime_handler_win.h"

#include <cwchar>

namespace browser {
namespace {

const cef_color_t kUnderlineColor = 0xFF000000;
const cef_color_t kBackgroundColor = 0x00000000;

class RealImm : public ImmApi {
 public:
  HIMC GetContext(HWND hwnd) override { return ImmGetContext(hwnd); }
  void ReleaseContext(HWND hwnd, HIMC imc) override { ImmReleaseContext(hwnd, imc); }
  LONG GetCompositionString(HIMC imc, DWORD index, void* buffer, DWORD size) override {
    return ImmGetCompositionStringW(imc, index, buffer, size);
  }
  BOOL SetCandidateWindow(HIMC imc, CANDIDATEFORM* form) override {
    return ImmSetCandidateWindow(imc, form);
  }
  BOOL NotifyIME(HIMC imc, DWORD action, DWORD index, DWORD value) override {
    return ImmNotifyIME(imc, action, index, value);
  }
  BOOL AssociateContextEx(HWND hwnd, HIMC imc, DWORD flags) override {
    return ImmAssociateContextEx(hwnd, imc, flags);
  }
  HWND GetFocusWindow() override { return GetFocus(); }
  BOOL CreateCaretOn(HWND hwnd, int width, int height) override {
    return CreateCaret(hwnd, nullptr, width, height);
  }
  BOOL DestroyCaretNow() override { return DestroyCaret(); }
  BOOL SetCaretPosition(int x, int y) override { return SetCaretPos(x, y); }
  BOOL GetKeyboardLayoutName(wchar_t* name) override { return GetKeyboardLayoutNameW(name); }
};

// Builds one underline over the half-open character range [from, to) with the file's fixed colors;
// thick marks the clause being converted.
CefCompositionUnderline Underline(int from, int to, bool thick) {
  CefCompositionUnderline u;
  u.range = CefRange(from, to);
  u.color = kUnderlineColor;
  u.background_color = kBackgroundColor;
  u.thick = thick ? 1 : 0;
  return u;
}

}  // namespace

// A function-local static, so every handler built without its own ImmApi shares this one instance
// until process exit.
ImmApi* SystemImm() {
  static RealImm imm;
  return &imm;
}

OsrImeHandlerWin::OsrImeHandlerWin(HWND hwnd) : OsrImeHandlerWin(hwnd, SystemImm()) {}

OsrImeHandlerWin::OsrImeHandlerWin(HWND hwnd, ImmApi* imm) : hwnd_(hwnd), imm_(imm) {}

OsrImeHandlerWin::~OsrImeHandlerWin() { DestroySystemCaret(); }

void OsrImeHandlerWin::TurnImeOn() { imm_->AssociateContextEx(hwnd_, nullptr, IACE_DEFAULT); }

// Completes first so pending text is committed before the context is detached; a null context with
// flags 0 leaves the window with no IME context, while TurnImeOn's IACE_DEFAULT restores the
// default one.
void OsrImeHandlerWin::TurnImeOff() {
  CompleteComposition();
  imm_->AssociateContextEx(hwnd_, nullptr, 0);
}

void OsrImeHandlerWin::AbortComposition() { EndComposition(CPS_CANCEL); }

void OsrImeHandlerWin::CompleteComposition() { EndComposition(CPS_COMPLETE); }

// Does nothing unless a composition is active; the local state is cleared even when no input
// context can be obtained.
void OsrImeHandlerWin::EndComposition(DWORD action) {
  if (!is_composing_) return;
  HIMC imc = imm_->GetContext(hwnd_);
  if (imc) {
    imm_->NotifyIME(imc, NI_COMPOSITIONSTR, action, 0);
    imm_->ReleaseContext(hwnd_, imc);
  }
  ClearCompositionState();
}

// Only Chinese and Japanese layouts get a 1x1 caret, and system_caret_ is set only when creation
// succeeds, so DestroySystemCaret never destroys a caret this handler did not make.
void OsrImeHandlerWin::CreateSystemCaret() {
  WORD primary = PRIMARYLANGID(input_language_);
  if ((primary == LANG_CHINESE || primary == LANG_JAPANESE) && !system_caret_) {
    if (imm_->CreateCaretOn(hwnd_, 1, 1)) system_caret_ = true;
  }
}

void OsrImeHandlerWin::DestroySystemCaret() {
  if (system_caret_) {
    imm_->DestroyCaretNow();
    system_caret_ = false;
  }
}

// Runs only while the host window has focus. Takes the caret's character, or the composition's
// first when no caret index is set, as an offset into composition_bounds_: with range.from 10 and
// caret index 12 the rect is bounds[2]; an offset outside the bounds changes nothing.
void OsrImeHandlerWin::PlaceImeWindows() {
  if (imm_->GetFocusWindow() != hwnd_) return;
  int index = caret_index_ == -1 ? composition_range_.from : caret_index_;
  if (index >= composition_range_.from) index -= composition_range_.from;
  if (index < 0 || index >= static_cast<int>(composition_bounds_.size())) return;
  CefRect r = composition_bounds_[index];
  r.x += window_offset_.x;
  r.y += window_offset_.y;

  HIMC imc = imm_->GetContext(hwnd_);
  if (!imc) return;
  WORD primary = PRIMARYLANGID(input_language_);
  if (primary == LANG_CHINESE) {
    CANDIDATEFORM pos = {0, CFS_CANDIDATEPOS, {r.x, r.y}, {0, 0, 0, 0}};
    imm_->SetCandidateWindow(imc, &pos);
  }
  if (system_caret_) {
    if (primary == LANG_JAPANESE)
      imm_->SetCaretPosition(r.x, r.y + r.height);
    else
      imm_->SetCaretPosition(r.x, r.y);
  }
  if (primary == LANG_KOREAN) r.y += 1;
  // Every language gets an exclude rect so the candidate window keeps off the composed character;
  // Korean shifts it down one pixel first.
  CANDIDATEFORM exclude = {0, CFS_EXCLUDE, {r.x, r.y}, {r.x, r.y, r.x + r.width, r.y + r.height}};
  imm_->SetCandidateWindow(imc, &exclude);
  imm_->ReleaseContext(hwnd_, imc);
}

void OsrImeHandlerWin::ClearCompositionState() {
  caret_index_ = -1;
  is_composing_ = false;
}

// False when lparam does not flag this type or the IME reports a size of zero or less. The size is
// in bytes, so size+2 zeroed wide characters always leave a terminator, and the text stops at the
// first zero.
bool OsrImeHandlerWin::ReadCompositionString(HIMC imc, LPARAM lparam, DWORD type, CefString& text) {
  if (!(lparam & type)) return false;
  LONG size = imm_->GetCompositionString(imc, type, nullptr, 0);
  if (size <= 0) return false;
  std::vector<wchar_t> buffer(size + 2, L'\0');
  imm_->GetCompositionString(imc, type, buffer.data(), size + 2);
  text = std::wstring(buffer.data());
  return true;
}

bool OsrImeHandlerWin::ReadResultText(LPARAM lparam, CefString& text) {
  HIMC imc = imm_->GetContext(hwnd_);
  if (!imc) return false;
  bool ok = ReadCompositionString(imc, lparam, GCS_RESULTSTR, text);
  imm_->ReleaseContext(hwnd_, imc);
  return ok;
}

bool OsrImeHandlerWin::ReadComposition(LPARAM lparam, CefString& text,
                                       std::vector<CefCompositionUnderline>& underlines,
                                       int& start) {
  HIMC imc = imm_->GetContext(hwnd_);
  if (!imc) return false;
  bool ok = ReadCompositionString(imc, lparam, GCS_COMPSTR, text);
  if (ok) {
    ReadCompositionDetails(imc, lparam, text, underlines, start);
    is_composing_ = true;
  }
  imm_->ReleaseContext(hwnd_, imc);
  return ok;
}

// With no target clause both target bounds equal the text length. Without clause data three
// fallback underlines split the text: length 5 with target [1,3) gives thin [0,1), thick [1,3),
// thin [3,5); with no target, one thin [0,5).
void OsrImeHandlerWin::ReadCompositionDetails(HIMC imc, LPARAM lparam, const CefString& text,
                                              std::vector<CefCompositionUnderline>& underlines,
                                              int& start) {
  underlines.clear();
  int length = static_cast<int>(text.length());
  int target_start = length, target_end = length;
  if (lparam & GCS_COMPATTR) FindTargetClause(imc, target_start, target_end);

  // The start is the IME's cursor position unless lparam lacks it or asks not to move the caret,
  // in which case it is 0.
  if ((lparam & GCS_CURSORPOS) && !(lparam & CS_NOMOVECARET))
    start = imm_->GetCompositionString(imc, GCS_CURSORPOS, nullptr, 0);
  else
    start = 0;

  if (lparam & GCS_COMPCLAUSE) ReadClauseUnderlines(imc, target_start, target_end, underlines);

  if (underlines.empty()) {
    if (target_start > 0) underlines.push_back(Underline(0, target_start, false));
    if (target_end > target_start) underlines.push_back(Underline(target_start, target_end, true));
    if (target_end < length) underlines.push_back(Underline(target_end, length, false));
  }
}

// Attributes are one byte per character and the target is the first run of target-converted or
// target-unconverted bytes, so [other, target, target, other] gives [1,3). With no such byte both
// become size; an empty read leaves them unchanged.
void OsrImeHandlerWin::FindTargetClause(HIMC imc, int& target_start, int& target_end) {
  LONG size = imm_->GetCompositionString(imc, GCS_COMPATTR, nullptr, 0);
  if (size < 1) return;
  std::vector<char> attr(size);
  imm_->GetCompositionString(imc, GCS_COMPATTR, attr.data(), size);
  int start = 0;
  while (start < size && attr[start] != ATTR_TARGET_CONVERTED &&
         attr[start] != ATTR_TARGET_NOTCONVERTED)
    ++start;
  int end = start;
  while (end < size &&
         (attr[end] == ATTR_TARGET_CONVERTED || attr[end] == ATTR_TARGET_NOTCONVERTED))
    ++end;
  target_start = start;
  target_end = end;
}

// The clause data is uint32 character offsets where n+1 entries bound n clauses, so under 4 bytes
// yields nothing; offsets {0,2,5} give [0,2) and [2,5), each thick only when wholly inside the
// target range.
void OsrImeHandlerWin::ReadClauseUnderlines(HIMC imc, int target_start, int target_end,
                                            std::vector<CefCompositionUnderline>& underlines) {
  LONG size = imm_->GetCompositionString(imc, GCS_COMPCLAUSE, nullptr, 0);
  if (size <= 3) return;
  size_t count = static_cast<size_t>(size) / sizeof(uint32_t);
  std::vector<uint32_t> clauses(count);
  imm_->GetCompositionString(imc, GCS_COMPCLAUSE, clauses.data(),
                             static_cast<DWORD>(count * sizeof(uint32_t)));
  for (size_t i = 0; i + 1 < count; ++i) {
    int from = static_cast<int>(clauses[i]), to = static_cast<int>(clauses[i + 1]);
    underlines.push_back(Underline(from, to, from >= target_start && to <= target_end));
  }
}

void OsrImeHandlerWin::SetCaretIndex(int index) {
  caret_index_ = index;
  PlaceImeWindows();
}

void OsrImeHandlerWin::SetCompositionBounds(const CefRange& range,
                                            const std::vector<CefRect>& bounds) {
  composition_range_ = range;
  composition_bounds_ = bounds;
  PlaceImeWindows();
}

// Parses the layout name's last four characters as a hex language id, so "00010409" gives 0x0409;
// when the name can't be read the value falls back to 0x0409.
void OsrImeHandlerWin::ReadInputLanguage() {
  wchar_t name[KL_NAMELENGTH] = {};
  if (imm_->GetKeyboardLayoutName(name)) {
    size_t len = wcslen(name);
    input_language_ = static_cast<LANGID>(wcstoul(len >= 4 ? name + len - 4 : name, nullptr, 16));
  } else {
    input_language_ = 0x0409;
  }
}

}  // namespace browser
