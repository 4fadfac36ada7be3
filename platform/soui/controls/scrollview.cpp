#include "soui/controls/scrollview.h"

#include <algorithm>
#include <cwchar>

#include "soui/app.h"

namespace SOUI {

namespace {
const int kLine = 20;         // pixels per line step and wheel third
const char kRepeatTimer = 1;  // page steps while the rail is held
}  // namespace

SScrollView::SScrollView() {
  clipClient_ = true;
  evtSet_.AddEvent(EventScroll::EventID, EventScroll::GetClassName());
}

HRESULT SScrollView::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"viewSize") == 0) {
    int w = -1, h = -1;
    if (swscanf(value.c_str(), L"%d,%d", &w, &h) < 1) return E_FAIL;
    view_w_ = w;
    view_h_ = h;
    if (!bLoading) SetViewSize(CSize(w, h));
    return S_FALSE;
  }
  if (name.CompareNoCase(L"sbSkin") == 0) {
    SApplication* app = SApplication::getSingletonPtr();
    bar_.SetSkin(app ? app->GetSkin(value) : nullptr);
    return S_OK;
  }
  if (name.CompareNoCase(L"sbWidth") == 0) {
    bar_.SetFixedWidth(value.ToInt());
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

void SScrollView::GetClientRect(LPRECT rc) const {
  SWindow::GetClientRect(rc);
  if (HasScrollBar()) rc->right = std::max(rc->left, rc->right - bar_.GetWidth());
}

CSize SScrollView::GetViewSize() const {
  CRect rc = GetClientRect();
  return CSize(view_w_ < 0 ? rc.Width() : view_w_, view_h_ < 0 ? rc.Height() : view_h_);
}

void SScrollView::SetViewSize(CSize size) {
  view_w_ = size.cx;
  view_h_ = size.cy;
  pos_ = std::min(pos_, GetScrollMax());
  UpdateChildrenPosition();
  Invalidate();
}

bool SScrollView::HasScrollBar() const {
  CRect rc;
  SWindow::GetClientRect(&rc);
  return view_h_ >= 0 && view_h_ > rc.Height();
}

int SScrollView::GetScrollMax() const {
  CRect rc = GetClientRect();
  return std::max(0, static_cast<int>(GetViewSize().cy) - rc.Height());
}

CRect SScrollView::GetChildrenLayoutRect() {
  CRect rc = GetClientRect();
  CSize view = GetViewSize();
  return CRect(rc.left, rc.top - pos_, rc.left + view.cx, rc.top - pos_ + view.cy);
}

CRect SScrollView::GetScrollBarRect() const {
  if (!HasScrollBar()) return CRect();
  CRect rc;
  SWindow::GetClientRect(&rc);
  rc.left = std::max(rc.left, rc.right - bar_.GetWidth());
  return rc;
}

SScrollRange SScrollView::GetRange() const {
  SScrollRange range;
  range.total = GetViewSize().cy;
  range.page = GetClientRect().Height();
  range.pos = pos_;
  return range;
}

CRect SScrollView::GetThumbRect() const {
  return bar_.GetThumbRect(GetScrollBarRect(), GetRange());
}

int SScrollView::SetScrollPos(int pos, int code, bool always) {
  pos = std::max(0, std::min(pos, GetScrollMax()));
  const bool moved = pos != pos_;
  if (moved) {
    pos_ = pos;
    UpdateChildrenPosition();
    Invalidate();
  }
  if (moved || always) {
    EventScroll evt(this);
    evt.nSbCode = code;
    evt.nPos = pos_;
    evt.bVertical = true;
    FireEvent(evt);
  }
  return pos_;
}

void SScrollView::OnVScroll(int code, int thumbPos) {
  const int page = std::max(kLine, GetClientRect().Height());
  int pos = pos_;
  switch (code) {
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      pos = GetScrollMax();
      break;
    case SB_LINEUP:
      pos -= kLine;
      break;
    case SB_LINEDOWN:
      pos += kLine;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      pos = thumbPos;
      break;
    default:  // SB_ENDSCROLL and unknown codes still report the position
      break;
  }
  SetScrollPos(pos, code, true);
}

BOOL SScrollView::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_VSCROLL) {
    OnVScroll(LOWORD(wp), static_cast<short>(HIWORD(wp)));
    result = 0;
    return TRUE;
  }
  return SWindow::ProcessSwndMessage(msg, wp, lp, result);
}

void SScrollView::OnSize(UINT type, CSize size) {
  if (pos_ > GetScrollMax()) pos_ = GetScrollMax();
  SWindow::OnSize(type, size);
}

SWindow* SScrollView::SwndFromPoint(CPoint pt, bool includeDisabled) {
  if (!rcWindow_.PtInRect(pt)) return nullptr;
  if (!GetClientRect().PtInRect(pt)) return this;  // the bar or the border
  return SWindow::SwndFromPoint(pt, includeDisabled);
}

void SScrollView::OnNcPaint(IRenderTarget* rt) {
  SWindow::OnNcPaint(rt);
  bar_.Draw(rt, GetScrollBarRect(), GetRange(), IsDisabled(true), alpha_);
}

void SScrollView::OnLButtonDown(UINT flags, CPoint pt) {
  const int part = bar_.HitTest(GetScrollBarRect(), GetRange(), pt);
  if (part < 0) {
    SWindow::OnLButtonDown(flags, pt);
    return;
  }
  SetCapture();
  if (part == SB_THUMBTRACK) {
    bar_.BeginDrag(pt.y, pos_);
    Invalidate();
    return;
  }
  OnVScroll(part, 0);
  bar_.BeginRepeat(part, pt);
  SetTimer(kRepeatTimer, 100);
}

void SScrollView::OnLButtonUp(UINT flags, CPoint pt) {
  if (bar_.IsDragging() || bar_.IsRepeating()) {
    const bool was_dragging = bar_.IsDragging();
    bar_.EndDrag();
    bar_.EndRepeat();
    KillTimer(kRepeatTimer);
    ReleaseCapture();
    if (was_dragging) SetScrollPos(pos_, SB_THUMBPOSITION, true);
    Invalidate();
    return;
  }
  SWindow::OnLButtonUp(flags, pt);
}

void SScrollView::OnMouseMove(UINT flags, CPoint pt) {
  if (bar_.IsDragging()) {
    SetScrollPos(bar_.DragPos(GetScrollBarRect(), GetRange(), pt.y), SB_THUMBTRACK);
    return;
  }
  bar_.SetPointer(pt);
  if (bar_.SetHotPart(bar_.HitTest(GetScrollBarRect(), GetRange(), pt))) Invalidate();
}

void SScrollView::OnMouseLeave() {
  if (bar_.SetHotPart(-1)) Invalidate();
  SWindow::OnMouseLeave();
}

void SScrollView::OnTimer(char id) {
  if (id != kRepeatTimer) return;
  const int part = bar_.GetRepeatPart(GetScrollBarRect(), GetRange());
  if (part >= 0) OnVScroll(part, 0);
}

BOOL SScrollView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  if (!HasScrollBar()) return SWindow::OnMouseWheel(flags, delta, pt);
  const int steps = delta / WHEEL_DELTA;
  const int before = pos_;
  SetScrollPos(pos_ - steps * 3 * kLine, delta > 0 ? SB_LINEUP : SB_LINEDOWN);
  // At an end, the wheel goes on to the parent.
  if (pos_ == before) return SWindow::OnMouseWheel(flags, delta, pt);
  return TRUE;
}

}  // namespace SOUI
