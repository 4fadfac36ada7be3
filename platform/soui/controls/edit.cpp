#include "soui/controls/edit.h"

#include <algorithm>

#include "soui/app.h"

namespace SOUI {

namespace {
const char kBlinkTimer = 1;
const int kPadding = 6;
}  // namespace

SEdit::SEdit() {
  evtSet_.AddEvent(EventRENotify::EventID, EventRENotify::GetClassName());
  focusable_ = true;
  drawFocusRect_ = false;
  textAlign_ = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
}

HRESULT SEdit::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"number") == 0) {
    number_ = value.ToInt() != 0;
    return S_FALSE;
  }
  if (name.CompareNoCase(L"maxBuf") == 0) {
    max_buf_ = std::max(0, value.ToInt());
    return S_FALSE;
  }
  if (name.CompareNoCase(L"cueText") == 0) {
    cue_ = ResolveText(value);
    return S_OK;
  }
  if (name.CompareNoCase(L"cueColor") == 0) {
    COLORREF cr;
    if (ParseColor(value, &cr)) cue_color_ = cr;
    return S_OK;
  }
  if (name.CompareNoCase(L"text") == 0 && bLoading) {
    // The layout's text: no notification while the layout loads.
    text_ = ResolveText(value);
    caret_ = text_.GetLength();
    return S_FALSE;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

void SEdit::SetWindowText(LPCWSTR text) {
  text_ = text ? text : L"";
  caret_ = text_.GetLength();
  Invalidate();
  NotifyChange();
}

void SEdit::NotifyChange() {
  EventRENotify evt(this);
  evt.iNotify = EN_CHANGE;
  FireEvent(evt);
}

void SEdit::SetCaretPos(int pos) {
  caret_ = std::max(0, std::min(pos, text_.GetLength()));
  Invalidate();
}

int SEdit::InsertText(const SStringW& text, bool digitsOnly) {
  SStringW add;
  for (wchar_t c : text) {
    if (c == L'\r' || c == L'\n') break;  // one line only
    if (c < L' ') continue;
    if (digitsOnly && (c < L'0' || c > L'9')) continue;
    add.push_back(c);
  }
  if (max_buf_ > 0) {
    int room = std::max(0, max_buf_ - text_.GetLength());
    if (add.GetLength() > room) add.resize(room);
  }
  if (add.empty()) return 0;
  text_.insert(caret_, add);
  caret_ += add.GetLength();
  Invalidate();
  NotifyChange();
  return add.GetLength();
}

void SEdit::OnChar(UINT ch, UINT rep, UINT flags) {
  if (ch < L' ' || ch == 0x7f) return;  // control keys come as WM_KEYDOWN
  if (GetKeyState(VK_CONTROL) & 0x8000) return;
  if (number_ && (ch < L'0' || ch > L'9')) {
    MessageBeep(MB_OK);
    return;
  }
  if (InsertText(SStringW(1, static_cast<wchar_t>(ch)), number_) == 0) MessageBeep(MB_OK);
}

void SEdit::OnKeyDown(UINT ch, UINT rep, UINT flags) {
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  switch (ch) {
    case VK_BACK:
      if (caret_ > 0) {
        text_.erase(caret_ - 1, 1);
        --caret_;
        Invalidate();
        NotifyChange();
      }
      break;
    case VK_DELETE:
      if (caret_ < text_.GetLength()) {
        text_.erase(caret_, 1);
        Invalidate();
        NotifyChange();
      }
      break;
    case VK_LEFT:
      SetCaretPos(caret_ - 1);
      break;
    case VK_RIGHT:
      SetCaretPos(caret_ + 1);
      break;
    case VK_HOME:
      SetCaretPos(0);
      break;
    case VK_END:
      SetCaretPos(text_.GetLength());
      break;
    case 'V':
      if (ctrl) Paste();
      break;
    case VK_INSERT:
      if (GetKeyState(VK_SHIFT) & 0x8000) Paste();
      break;
  }
}

void SEdit::Paste() {
  // Like a native number edit, pasting is not filtered to digits; the
  // length limit still holds.
  HWND owner = container_ ? container_->GetHostHwnd() : nullptr;
  if (!OpenClipboard(owner)) return;
  SStringW text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  InsertText(text, false);
}

int SEdit::CaretFromX(int x) {
  CRect rc;
  GetTextRect(&rc);
  const int left = rc.left + kPadding;
  if (x <= left || text_.IsEmpty()) return 0;
  // Measure on a scratch target: the window's own would be shown on screen.
  SApplication* app = SApplication::getSingletonPtr();
  CAutoRefPtr<IRenderTarget> rt;
  if (!app || !app->GetRenderFactory() || !app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1))
    return text_.GetLength();
  rt->SelectFont(GetFont(state_));
  int prev = 0;
  for (int i = 1; i <= text_.GetLength(); ++i) {
    const int w = rt->MeasureText(text_.c_str(), i).cx;
    if (left + (prev + w) / 2 >= x) return i - 1;
    prev = w;
  }
  return text_.GetLength();
}

void SEdit::OnLButtonDown(UINT flags, CPoint pt) {
  SetFocus();
  SetCaretPos(CaretFromX(pt.x));
}

BOOL SEdit::OnSetCursor(const CPoint& pt) {
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  return TRUE;
}

void SEdit::OnSetFocus(SWND oldFocus) {
  SWindow::OnSetFocus(oldFocus);
  caret_on_ = true;
  SetTimer(kBlinkTimer, GetCaretBlinkTime() > 0 ? GetCaretBlinkTime() : 500);
  Invalidate();
}

void SEdit::OnKillFocus(SWND newFocus) {
  SWindow::OnKillFocus(newFocus);
  KillTimer(kBlinkTimer);
  caret_on_ = false;
  Invalidate();
}

void SEdit::OnTimer(char id) {
  if (id != kBlinkTimer) return;
  caret_on_ = !caret_on_;
  Invalidate();
}

void SEdit::OnPaint(IRenderTarget* rt) {
  BeforePaint(rt);
  CRect rc;
  GetTextRect(&rc);
  rc.left += kPadding;
  rc.right -= kPadding;
  if (text_.IsEmpty() && !cue_.IsEmpty() && !IsFocused()) {
    COLORREF old = rt->GetTextColor();
    rt->SetTextColor(cue_color_);
    DrawText(rt, cue_.c_str(), cue_.GetLength(), &rc, textAlign_);
    rt->SetTextColor(old);
  } else {
    DrawText(rt, text_.c_str(), text_.GetLength(), &rc, textAlign_ | DT_NOPREFIX);
  }
  if (IsFocused() && caret_on_) {
    int x = rc.left + (caret_ > 0 ? rt->MeasureText(text_.c_str(), caret_).cx : 0);
    int h = rt->MeasureText(L"0", 1).cy;
    int top = rc.top + (rc.Height() - h) / 2;
    CRect caret(x, top, x + 1, top + h);
    rt->FillSolidRect(&caret, rt->GetTextColor() | 0xff000000);
  }
}

}  // namespace SOUI
