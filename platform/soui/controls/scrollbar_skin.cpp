#include "soui/controls/scrollbar_skin.h"

#include <cwchar>

namespace SOUI {

SSkinScrollbar::SSkinScrollbar() { states_ = 4; }

HRESULT SSkinScrollbar::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"margin") == 0) {
    int m = value.ToInt();
    margin_.SetRect(m, m, m, m);
    return S_FALSE;
  }
  if (name.CompareNoCase(L"hasGripper") == 0) {
    has_gripper_ = value.ToInt() != 0;
    return S_FALSE;
  }
  if (name.CompareNoCase(L"hasInactive") == 0) {
    has_inactive_ = value.ToInt() != 0;
    return S_FALSE;
  }
  return SSkinImgList::SetAttribute(name, value, bLoading);
}

int SSkinScrollbar::GetIdealSize() const {
  if (!image_ || states_ <= 0) return 0;
  return image_->Width() / states_;
}

CRect SSkinScrollbar::GetPartRect(int part, int state, bool vertical) const {
  if (!image_ || states_ <= 0) return CRect();
  int row;
  switch (part) {
    case SB_LINEUP:
      row = 0;
      break;
    case SB_LINEDOWN:
      row = 1;
      break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
    case SB_CORNER:
      row = 3;
      break;
    case SB_THUMBGRIPPER:
      if (!has_gripper_) return CRect();
      row = 4;
      break;
    default:  // the thumb
      row = 2;
      break;
  }
  const int rows_per_bar = has_gripper_ ? 5 : 4;
  if (!vertical) row += rows_per_bar;
  if (state == SBST_INACTIVE && !has_inactive_) state = SBST_NORMAL;
  if (state < 0 || state >= states_) state = SBST_NORMAL;
  const int w = image_->Width() / states_;
  const int h = image_->Height() / (rows_per_bar * 2);
  return CRect(state * w, row * h, state * w + w, row * h + h);
}

void SSkinScrollbar::DrawPart(IRenderTarget* rt, LPCRECT rc, int part, int state, bool vertical,
                              BYTE alpha) {
  CRect src = GetPartRect(part, state, vertical);
  if (src.IsRectEmpty() || !rt || !rc) return;
  rt->DrawBitmap9Patch(rc, image_, src, margin_, EM_STRETCH, alpha);
}

}  // namespace SOUI
