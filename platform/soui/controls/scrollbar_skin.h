// "scrollbar" skin: the parts of a scroll bar cut from one image.
#pragma once

#include "soui/skin.h"

namespace SOUI {

// Part codes beyond the Windows scroll-bar codes (SB_LINEUP 0, SB_LINEDOWN 1,
// SB_PAGEUP 2, SB_PAGEDOWN 3, SB_THUMBTRACK 5).
enum { SB_CORNER = 10, SB_THUMBGRIPPER = 11 };

// State columns of a scroll-bar image.
enum { SBST_NORMAL = 0, SBST_HOVER = 1, SBST_PUSHDOWN = 2, SBST_DISABLE = 3, SBST_INACTIVE = 4 };

// Image layout: one column per state; rows line-up, line-down, thumb, rail
// (and the thumb gripper with "hasGripper") for vertical bars, then the same
// rows again for horizontal bars. Parts are drawn as nine-grids around
// "margin". Attributes: "src", "states", "margin", "hasGripper", "hasInactive".
class SSkinScrollbar : public SSkinImgList {
  SOUI_CLASS_NAME(SSkinScrollbar, SSkinImgList, L"scrollbar")
 public:
  SSkinScrollbar();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;

  // Whether the bar has line-up and line-down buttons.
  virtual bool HasArrow() const { return true; }
  // Width of a vertical bar (height of a horizontal one); 0 without image.
  virtual int GetIdealSize() const;
  // The image rectangle of a part in a state; empty when the skin has no
  // such part.
  virtual CRect GetPartRect(int part, int state, bool vertical) const;

  // Draws a part into rc; nothing when the part rectangle is empty.
  void DrawPart(IRenderTarget* rt, LPCRECT rc, int part, int state, bool vertical,
                BYTE alpha = 255);

  CRect GetMargin() const { return margin_; }
  bool HasGripper() const { return has_gripper_; }
  bool HasInactive() const { return has_inactive_; }

 protected:
  CRect margin_;
  bool has_gripper_ = false;
  bool has_inactive_ = false;
};

}  // namespace SOUI
