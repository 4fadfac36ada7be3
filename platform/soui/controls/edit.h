// "edit": a one-line text field. "number" admits digits only from the
// keyboard, "maxBuf" limits the length, "cueText"/"cueColor" show a hint
// while it is empty. Every change of the text (typing, pasting, deleting,
// SetWindowText) fires the rich-edit notification with EN_CHANGE.
#pragma once

#include "soui/window.h"

namespace SOUI {

class SEdit : public SWindow {
  SOUI_CLASS_NAME(SEdit, SWindow, L"edit")
 public:
  SEdit();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  void SetWindowText(LPCWSTR text) override;
  UINT OnGetDlgCode() override { return DLGC_WANTCHARS | DLGC_WANTARROWS; }
  BOOL OnSetCursor(const CPoint& pt) override;

  int GetCaretPos() const { return caret_; }
  void SetCaretPos(int pos);
  bool IsNumberOnly() const { return number_; }
  int GetMaxBuf() const { return max_buf_; }
  SStringW GetCueText() const { return cue_; }
  // Inserts at the caret what fits under the limit; digits only when
  // digitsOnly. Returns the number of characters inserted.
  int InsertText(const SStringW& text, bool digitsOnly);

 protected:
  void OnPaint(IRenderTarget* rt) override;
  void OnChar(UINT ch, UINT rep, UINT flags) override;
  void OnKeyDown(UINT ch, UINT rep, UINT flags) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnSetFocus(SWND oldFocus) override;
  void OnKillFocus(SWND newFocus) override;
  void OnTimer(char id) override;
  void Paste();
  void NotifyChange();
  // Caret index nearest to x (host coordinates).
  int CaretFromX(int x);

  bool number_ = false;
  int max_buf_ = 0;  // 0: no limit
  SStringW cue_;
  COLORREF cue_color_ = RGBA(0x80, 0x80, 0x80, 0xff);
  int caret_ = 0;
  bool caret_on_ = false;
};

}  // namespace SOUI
