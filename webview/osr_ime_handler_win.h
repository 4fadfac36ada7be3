// IME composition for an off-screen browser: reads the IME's strings and
// clause data from the host window's input context and places the
// candidate window next to the character being composed.
#pragma once

#include <windows.h>

#include <imm.h>

#include <vector>

#include "cef_base.h"

namespace browser {

// The IMM32 calls the handler makes; tests give their own.
class ImmApi {
 public:
  virtual ~ImmApi() {}
  virtual HIMC GetContext(HWND hwnd) = 0;
  virtual void ReleaseContext(HWND hwnd, HIMC imc) = 0;
  // Size in bytes with no buffer, like ImmGetCompositionStringW.
  virtual LONG GetCompositionString(HIMC imc, DWORD index, void* buffer, DWORD size) = 0;
  virtual BOOL SetCandidateWindow(HIMC imc, CANDIDATEFORM* form) = 0;
  virtual BOOL NotifyIME(HIMC imc, DWORD action, DWORD index, DWORD value) = 0;
  virtual BOOL AssociateContextEx(HWND hwnd, HIMC imc, DWORD flags) = 0;
  virtual HWND GetFocusWindow() = 0;
  virtual BOOL CreateCaretOn(HWND hwnd, int width, int height) = 0;
  virtual BOOL DestroyCaretNow() = 0;
  virtual BOOL SetCaretPosition(int x, int y) = 0;
  virtual BOOL GetKeyboardLayoutName(wchar_t* name) = 0;
};

// The real IMM32 and caret functions.
ImmApi* SystemImm();

class OsrImeHandlerWin {
 public:
  explicit OsrImeHandlerWin(HWND hwnd);
  OsrImeHandlerWin(HWND hwnd, ImmApi* imm);
  virtual ~OsrImeHandlerWin();

  virtual void TurnImeOn();
  virtual void TurnImeOff();
  virtual void AbortComposition();

  void CreateSystemCaret();
  void DestroySystemCaret();
  void PlaceImeWindows();
  void ClearCompositionState();
  // False when lparam carries no result or the IME has none.
  bool ReadResultText(LPARAM lparam, CefString& text);
  // False when lparam carries no composition or the IME has none.
  bool ReadComposition(LPARAM lparam, CefString& text,
                       std::vector<CefCompositionUnderline>& underlines, int& start);
  void SetCaretIndex(int index);
  void SetCompositionBounds(const CefRange& range, const std::vector<CefRect>& bounds);
  void SetWindowOffset(const CefPoint& offset) { window_offset_ = offset; }
  void CompleteComposition();
  void ReadInputLanguage();

  bool is_composing() const { return is_composing_; }
  LANGID input_language() const { return input_language_; }
  int caret_index() const { return caret_index_; }

 private:
  bool ReadCompositionString(HIMC imc, LPARAM lparam, DWORD type, CefString& text);
  void ReadCompositionDetails(HIMC imc, LPARAM lparam, const CefString& text,
                              std::vector<CefCompositionUnderline>& underlines, int& start);
  void FindTargetClause(HIMC imc, int& target_start, int& target_end);
  void ReadClauseUnderlines(HIMC imc, int target_start, int target_end,
                            std::vector<CefCompositionUnderline>& underlines);
  void EndComposition(DWORD action);

  bool is_composing_ = false;
  std::vector<CefRect> composition_bounds_;
  LANGID input_language_ = 0x0400;
  bool system_caret_ = false;
  int caret_index_ = -1;
  CefRange composition_range_;
  HWND hwnd_;
  CefPoint window_offset_;
  ImmApi* imm_;
};

}  // namespace browser
