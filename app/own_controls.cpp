/*
 * Adds three classes to the window kit. The hot-key control fires EventSetKey each time the base
 * control updates its modifiers. The radio box draws its box skin and an optional icon using one
 * shared state index, then the base paint draws on top. The vertical scroll-bar skin maps each
 * part and state to one cell of an image with one column per state and two rows.
 */
#include "app/own_controls.h"

#include <cwchar>

namespace SOUI {

// --- SHotKeyCtrlEx -------------------------------------------------------------

SHotKeyCtrlEx::SHotKeyCtrlEx() {
  // The event type must be registered in this control's event set before FireEvent can deliver it
  // to subscribers.
  evtSet_.AddEvent(quorvale::EventSetKey::EventID, quorvale::EventSetKey::GetClassName());
}

void SHotKeyCtrlEx::UpdateModifier() {
  // The base call runs first, so vkey_ and modifiers_ hold the values it has just computed when
  // the event is filled.
  SHotKeyCtrl::UpdateModifier();
  quorvale::EventSetKey evt(this);
  evt.vKey = vkey_;
  evt.wModifiers = modifiers_;
  FireEvent(evt);
}

// --- SRadioBoxEx ---------------------------------------------------------------

HRESULT SRadioBoxEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"iconSkin") == 0) {
    SApplication* app = SApplication::getSingletonPtr();
    // With no application object, or an unknown skin name, icon_skin_ is null and no icon is
    // drawn.
    icon_skin_ = app ? app->GetSkin(value) : nullptr;
    return S_OK;
  }
  if (name.CompareNoCase(L"iconPos") == 0) {
    // "x,y"; a single number sets x only.
    swscanf(value.c_str(), L"%d,%d", &icon_x_, &icon_y_);
    return S_OK;
  }
  if (name.CompareNoCase(L"textOffset") == 0) {
    text_offset_ = value.ToInt();
    return S_OK;
  }
  return SRadioBox::SetAttribute(name, value, bLoading);
}

CSize SRadioBoxEx::GetDesiredSize(int parentWidth, int parentHeight) {
  // With a box skin, the control's desired size is exactly the skin's size, whatever the text is.
  if (box_skin_) return box_skin_->GetSkinSize();
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

void SRadioBoxEx::GetTextRect(LPRECT rc) {
  SWindow::GetTextRect(rc);
  rc->left += text_offset_;
}

int SRadioBoxEx::GetSkinStateIndex() const {
  // Checked or pressed outranks hover, so a checked radio under the mouse still uses index 2.
  if (state_ & (WndState_Check | WndState_PushDown)) return 2;
  if (state_ & WndState_Hover) return 1;
  return 0;
}

CRect SRadioBoxEx::GetIconRect() {
  if (!icon_skin_) return CRect();
  CRect rc = GetClientRect();
  // The icon's top-left is the client rectangle's top-left moved by iconPos. Its size is the
  // skin's own size.
  rc.OffsetRect(icon_x_, icon_y_);
  CSize sz = icon_skin_->GetSkinSize();
  return CRect(rc.left, rc.top, rc.left + sz.cx, rc.top + sz.cy);
}

void SRadioBoxEx::OnPaint(IRenderTarget* rt) {
  // The box and the icon are drawn with the same state index, so they always change state
  // together.
  const int index = GetSkinStateIndex();
  if (box_skin_) {
    CRect rc = GetClientRect();
    box_skin_->Draw(rt, &rc, index, alpha_);
  }
  if (icon_skin_) {
    CRect icon = GetIconRect();
    icon_skin_->Draw(rt, &icon, index, alpha_);
  }
  // SWindow::OnPaint runs after both skins, so the text is drawn over them.
  SWindow::OnPaint(rt);
}

// --- SSkinVScrollbar -----------------------------------------------------------

SSkinVScrollbar::SSkinVScrollbar() { states_ = 4; }

int SSkinVScrollbar::GetIdealSize() const {
  // With no image, or no states, the ideal size is 0.
  if (!image_ || states_ <= 0) return 0;
  return image_->Width() / states_;
}

CRect SSkinVScrollbar::GetPartRect(int part, int state, bool vertical) const {
  if (!vertical || !image_ || states_ <= 0) return CRect();
  // This skin draws no arrows, corner or gripper, so those parts get empty rectangles.
  if (part == SB_LINEUP || part == SB_LINEDOWN || part == SB_CORNER || part == SB_THUMBGRIPPER)
    return CRect();
  // For example, a 40 by 60 image with 4 states gives cells 10 wide and 30 high. The rail part in
  // state 2 is then (20, 30, 30, 60), and the thumb is in row 0.
  const int w = image_->Width() / states_;
  const int h = image_->Height() / 2;
  // The inactive state falls back to the normal column when the image has no inactive column.
  if (state == SBST_INACTIVE && !has_inactive_) state = SBST_NORMAL;
  // A state the image has no column for draws the normal column.
  if (state < 0 || state >= states_) state = SBST_NORMAL;
  const int y = (part == SB_PAGEUP || part == SB_PAGEDOWN) ? h : 0;
  return CRect(state * w, y, state * w + w, y + h);
}

}  // namespace SOUI
