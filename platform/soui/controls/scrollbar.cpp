#include "soui/controls/scrollbar.h"

#include <algorithm>

namespace SOUI {

namespace {
const int kMinThumb = 16;   // shortest thumb
const int kDefaultBar = 8;  // bar width without a skin
}  // namespace

SSkinScrollbar* SVScrollBar::GetBarSkin() const {
  if (!skin_ || !skin_->IsClass(SSkinScrollbar::GetClassName())) return nullptr;
  return static_cast<SSkinScrollbar*>(static_cast<ISkinObj*>(skin_));
}

int SVScrollBar::GetWidth() const {
  if (fixed_width_ >= 0) return fixed_width_;
  SSkinScrollbar* skin = GetBarSkin();
  if (skin && skin->GetIdealSize() > 0) return skin->GetIdealSize();
  return kDefaultBar;
}

int SVScrollBar::GetArrowSize() const {
  SSkinScrollbar* skin = GetBarSkin();
  return (skin && skin->HasArrow()) ? GetWidth() : 0;
}

CRect SVScrollBar::GetThumbRect(const CRect& bar, const SScrollRange& range) const {
  if (bar.IsRectEmpty()) return CRect();
  const int arrow = GetArrowSize();
  CRect rail(bar.left, bar.top + arrow, bar.right, bar.bottom - arrow);
  if (rail.Height() <= 0 || range.total <= 0) return CRect();
  int len = std::max(kMinThumb, static_cast<int>(1LL * rail.Height() * range.page / range.total));
  len = std::min(len, static_cast<int>(rail.Height()));
  const int max = range.Max();
  const int pos = std::max(0, std::min(range.pos, max));
  const int top = max > 0 ? static_cast<int>(1LL * (rail.Height() - len) * pos / max) : 0;
  return CRect(rail.left, rail.top + top, rail.right, rail.top + top + len);
}

int SVScrollBar::HitTest(const CRect& bar, const SScrollRange& range, CPoint pt) const {
  if (!bar.PtInRect(pt)) return -1;
  const int arrow = GetArrowSize();
  if (arrow > 0 && pt.y < bar.top + arrow) return SB_LINEUP;
  if (arrow > 0 && pt.y >= bar.bottom - arrow) return SB_LINEDOWN;
  CRect thumb = GetThumbRect(bar, range);
  if (thumb.PtInRect(pt)) return SB_THUMBTRACK;
  return pt.y < thumb.top ? SB_PAGEUP : SB_PAGEDOWN;
}

void SVScrollBar::BeginDrag(int y, int pos) {
  dragging_ = true;
  drag_y_ = y;
  drag_pos_ = pos;
}

int SVScrollBar::DragPos(const CRect& bar, const SScrollRange& range, int y) const {
  const int travel =
      bar.Height() - 2 * GetArrowSize() - static_cast<int>(GetThumbRect(bar, range).Height());
  if (travel <= 0) return range.pos;
  // Rounded to the nearest unit, so that a list's rows follow the thumb.
  const long long moved = 1LL * (y - drag_y_) * range.Max();
  const long long step = (moved >= 0 ? moved + travel / 2 : moved - travel / 2) / travel;
  return std::max(0, std::min(range.Max(), drag_pos_ + static_cast<int>(step)));
}

void SVScrollBar::BeginRepeat(int part, CPoint pt) {
  repeat_part_ = part;
  pointer_ = pt;
}

int SVScrollBar::GetRepeatPart(const CRect& bar, const SScrollRange& range) const {
  if (repeat_part_ < 0 || HitTest(bar, range, pointer_) != repeat_part_) return -1;
  return repeat_part_;
}

bool SVScrollBar::SetHotPart(int part) {
  if (part == hot_part_) return false;
  hot_part_ = part;
  return true;
}

void SVScrollBar::Draw(IRenderTarget* rt, const CRect& bar, const SScrollRange& range,
                       bool disabled, BYTE alpha) const {
  if (bar.IsRectEmpty()) return;
  CRect thumb = GetThumbRect(bar, range);
  const int thumb_state = disabled                     ? SBST_DISABLE
                          : dragging_                  ? SBST_PUSHDOWN
                          : hot_part_ == SB_THUMBTRACK ? SBST_HOVER
                                                       : SBST_NORMAL;
  SSkinScrollbar* skin = GetBarSkin();
  if (!skin) {
    rt->FillRect(&bar, RGBA(0xff, 0xff, 0xff, 0x10));
    rt->FillSolidRect(&thumb, thumb_state == SBST_NORMAL ? RGBA(0x3a, 0x4a, 0x5a, 0xff)
                                                         : RGBA(0x56, 0x70, 0x8a, 0xff));
    return;
  }
  const int arrow = GetArrowSize();
  const int rail_state = disabled ? SBST_DISABLE : SBST_NORMAL;
  CRect rail(bar.left, bar.top + arrow, bar.right, bar.bottom - arrow);
  skin->DrawPart(rt, &rail, SB_PAGEUP, rail_state, true, alpha);
  if (arrow > 0) {
    CRect up(bar.left, bar.top, bar.right, bar.top + arrow);
    CRect down(bar.left, bar.bottom - arrow, bar.right, bar.bottom);
    skin->DrawPart(rt, &up, SB_LINEUP, hot_part_ == SB_LINEUP ? SBST_HOVER : rail_state, true,
                   alpha);
    skin->DrawPart(rt, &down, SB_LINEDOWN, hot_part_ == SB_LINEDOWN ? SBST_HOVER : rail_state, true,
                   alpha);
  }
  skin->DrawPart(rt, &thumb, SB_THUMBTRACK, thumb_state, true, alpha);
}

}  // namespace SOUI
