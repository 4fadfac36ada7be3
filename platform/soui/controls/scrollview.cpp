#include "soui/controls/scrollview.h"

#include <algorithm>
#include <cwchar>

#include "soui/app.h"

namespace SOUI {

namespace {
const int kLine = 20;         // pixels per line step and wheel third
const int kMinThumb = 16;     // shortest thumb
const int kDefaultBar = 8;    // bar width without a skin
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
    bar_skin_ = app ? app->GetSkin(value) : nullptr;
    return S_OK;
  }
  if (name.CompareNoCase(L"sbWidth") == 0) {
    bar_width_ = value.ToInt();
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

SSkinScrollbar* SScrollView::GetBarSkin() const {
  if (!bar_skin_ || !bar_skin_->IsClass(SSkinScrollbar::GetClassName())) return nullptr;
  return static_cast<SSkinScrollbar*>(static_cast<ISkinObj*>(bar_skin_));
}

int SScrollView::GetBarWidth() const {
  if (bar_width_ >= 0) return bar_width_;
  SSkinScrollbar* skin = GetBarSkin();
  if (skin && skin->GetIdealSize() > 0) return skin->GetIdealSize();
  return kDefaultBar;
}

int SScrollView::GetArrowSize() const {
  SSkinScrollbar* skin = GetBarSkin();
  return (skin && skin->HasArrow()) ? GetBarWidth() : 0;
}

void SScrollView::GetClientRect(LPRECT rc) const {
  SWindow::GetClientRect(rc);
  if (HasScrollBar()) rc->right = std::max(rc->left, rc->right - GetBarWidth());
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
  rc.left = std::max(rc.left, rc.right - GetBarWidth());
  return rc;
}

CRect SScrollView::GetThumbRect() const {
  CRect bar = GetScrollBarRect();
  if (bar.IsRectEmpty()) return CRect();
  const int arrow = GetArrowSize();
  CRect rail(bar.left, bar.top + arrow, bar.right, bar.bottom - arrow);
  const int view_h = GetViewSize().cy;
  const int page = GetClientRect().Height();
  if (rail.Height() <= 0 || view_h <= 0) return CRect();
  int len = std::max(kMinThumb, static_cast<int>(1LL * rail.Height() * page / view_h));
  len = std::min(len, rail.Height());
  const int max = GetScrollMax();
  const int top = max > 0 ? static_cast<int>(1LL * (rail.Height() - len) * pos_ / max) : 0;
  return CRect(rail.left, rail.top + top, rail.right, rail.top + top + len);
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

int SScrollView::HitTestBar(CPoint pt) const {
  CRect bar = GetScrollBarRect();
  if (!bar.PtInRect(pt)) return -1;
  const int arrow = GetArrowSize();
  if (arrow > 0 && pt.y < bar.top + arrow) return SB_LINEUP;
  if (arrow > 0 && pt.y >= bar.bottom - arrow) return SB_LINEDOWN;
  CRect thumb = GetThumbRect();
  if (thumb.PtInRect(pt)) return SB_THUMBTRACK;
  return pt.y < thumb.top ? SB_PAGEUP : SB_PAGEDOWN;
}

void SScrollView::OnNcPaint(IRenderTarget* rt) {
  SWindow::OnNcPaint(rt);
  CRect bar = GetScrollBarRect();
  if (bar.IsRectEmpty()) return;
  const bool disabled = IsDisabled(true);
  SSkinScrollbar* skin = GetBarSkin();
  CRect thumb = GetThumbRect();
  const int thumb_state = disabled                     ? SBST_DISABLE
                          : dragging_                  ? SBST_PUSHDOWN
                          : hot_part_ == SB_THUMBTRACK ? SBST_HOVER
                                                       : SBST_NORMAL;
  if (!skin) {
    rt->FillRect(&bar, RGBA(0xff, 0xff, 0xff, 0x10));
    rt->FillSolidRect(&thumb, thumb_state == SBST_NORMAL ? RGBA(0x3a, 0x4a, 0x5a, 0xff)
                                                         : RGBA(0x56, 0x70, 0x8a, 0xff));
    return;
  }
  const int arrow = GetArrowSize();
  const int rail_state = disabled ? SBST_DISABLE : SBST_NORMAL;
  CRect rail(bar.left, bar.top + arrow, bar.right, bar.bottom - arrow);
  skin->DrawPart(rt, &rail, SB_PAGEUP, rail_state, true, alpha_);
  if (arrow > 0) {
    CRect up(bar.left, bar.top, bar.right, bar.top + arrow);
    CRect down(bar.left, bar.bottom - arrow, bar.right, bar.bottom);
    skin->DrawPart(rt, &up, SB_LINEUP, hot_part_ == SB_LINEUP ? SBST_HOVER : rail_state, true,
                   alpha_);
    skin->DrawPart(rt, &down, SB_LINEDOWN, hot_part_ == SB_LINEDOWN ? SBST_HOVER : rail_state, true,
                   alpha_);
  }
  skin->DrawPart(rt, &thumb, SB_THUMBTRACK, thumb_state, true, alpha_);
}

void SScrollView::OnLButtonDown(UINT flags, CPoint pt) {
  const int part = HitTestBar(pt);
  if (part < 0) {
    SWindow::OnLButtonDown(flags, pt);
    return;
  }
  SetCapture();
  if (part == SB_THUMBTRACK) {
    dragging_ = true;
    drag_start_y_ = pt.y;
    drag_start_pos_ = pos_;
    Invalidate();
    return;
  }
  OnVScroll(part, 0);
  repeat_part_ = part;
  SetTimer(kRepeatTimer, 100);
}

void SScrollView::OnLButtonUp(UINT flags, CPoint pt) {
  if (dragging_ || repeat_part_ >= 0) {
    const bool was_dragging = dragging_;
    dragging_ = false;
    repeat_part_ = -1;
    KillTimer(kRepeatTimer);
    ReleaseCapture();
    if (was_dragging) SetScrollPos(pos_, SB_THUMBPOSITION, true);
    Invalidate();
    return;
  }
  SWindow::OnLButtonUp(flags, pt);
}

void SScrollView::OnMouseMove(UINT flags, CPoint pt) {
  if (dragging_) {
    CRect bar = GetScrollBarRect();
    CRect thumb = GetThumbRect();
    const int arrow = GetArrowSize();
    const int travel = bar.Height() - 2 * arrow - thumb.Height();
    if (travel > 0) {
      const int delta = pt.y - drag_start_y_;
      SetScrollPos(drag_start_pos_ + static_cast<int>(1LL * delta * GetScrollMax() / travel),
                   SB_THUMBTRACK);
    }
    return;
  }
  const int part = HitTestBar(pt);
  if (part != hot_part_) {
    hot_part_ = part;
    Invalidate();
  }
}

void SScrollView::OnMouseLeave() {
  if (hot_part_ != -1) {
    hot_part_ = -1;
    Invalidate();
  }
  SWindow::OnMouseLeave();
}

void SScrollView::OnTimer(char id) {
  if (id != kRepeatTimer || repeat_part_ < 0) return;
  OnVScroll(repeat_part_, 0);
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
