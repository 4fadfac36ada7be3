// A vertical scroll bar drawn inside a control (the scroll view, a
// combobox's open list): where its parts are, what a point hits, where a
// dragged thumb puts the position, and its painting with a "scrollbar" skin
// ("sbSkin"), or plain colours without one. Positions are in the control's
// own unit: pixels for a view, rows for a list.
#pragma once

#include "soui/controls/scrollbar_skin.h"

namespace SOUI {

// What the bar shows: `total` units of which `page` are in view from `pos`.
struct SScrollRange {
  int total = 0;
  int page = 0;
  int pos = 0;
  // Largest position: total less page, at least 0.
  int Max() const { return total > page ? total - page : 0; }
};

class SVScrollBar {
 public:
  // Any skin; only a "scrollbar" skin draws the parts.
  void SetSkin(ISkinObj* skin) { skin_ = skin; }
  // Width of the bar; -1 (the default) takes the skin's ideal width.
  void SetFixedWidth(int width) { fixed_width_ = width; }
  int GetWidth() const;
  // Height of each arrow button: the width when the skin has arrows, else 0.
  int GetArrowSize() const;

  // The thumb in the bar rectangle `bar`; empty when it has no room.
  CRect GetThumbRect(const CRect& bar, const SScrollRange& range) const;
  // The part at pt: SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN,
  // SB_THUMBTRACK, or -1 outside the bar.
  int HitTest(const CRect& bar, const SScrollRange& range, CPoint pt) const;

  // Thumb drag: a press at y on the thumb, then the position for a later y.
  void BeginDrag(int y, int pos);
  int DragPos(const CRect& bar, const SScrollRange& range, int y) const;
  void EndDrag() { dragging_ = false; }
  bool IsDragging() const { return dragging_; }

  // A held arrow or rail steps again while the pointer still hits the part
  // it pressed: paging stops once the thumb reaches the pointer.
  void BeginRepeat(int part, CPoint pt);
  void SetPointer(CPoint pt) { pointer_ = pt; }
  // The part to step again, or -1.
  int GetRepeatPart(const CRect& bar, const SScrollRange& range) const;
  void EndRepeat() { repeat_part_ = -1; }
  bool IsRepeating() const { return repeat_part_ >= 0; }

  // The part under the mouse; true when it changed.
  bool SetHotPart(int part);
  int GetHotPart() const { return hot_part_; }

  void Draw(IRenderTarget* rt, const CRect& bar, const SScrollRange& range, bool disabled,
            BYTE alpha = 255) const;

 private:
  SSkinScrollbar* GetBarSkin() const;

  CAutoRefPtr<ISkinObj> skin_;
  int fixed_width_ = -1;
  bool dragging_ = false;
  int drag_y_ = 0;
  int drag_pos_ = 0;
  int hot_part_ = -1;
  int repeat_part_ = -1;
  CPoint pointer_;
};

}  // namespace SOUI
