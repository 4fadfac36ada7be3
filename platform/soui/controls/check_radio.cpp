/*
 * Draws and drives the box-plus-label controls: SetAttribute resolves the box and focus skins
 * through the application singleton, and GetBoxRect places the box at the left edge, centred
 * vertically, so painting, focus drawing, the label rectangle and the desired size all follow from
 * that one rectangle. Space and clicks arrive at OnClick; the check box toggles itself, while the
 * radio checks itself and first clears any checked sibling radio. The command event fires only
 * from OnClick, never from SetCheck.
 */
#include "soui/controls/check_radio.h"

#include "soui/app.h"

namespace SOUI {

namespace {
const int kDefaultBox = 16;
const int kTextGap = 4;
}  // namespace

SToggleBase::SToggleBase() {
  focusable_ = true;
  textAlign_ = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
}

HRESULT SToggleBase::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  SApplication* app = SApplication::getSingletonPtr();
  if (name.CompareNoCase(L"skin") == 0) {
    // Without an application object the skin is cleared, and an unknown name also gives null, so
    // OnPaint falls back to the plain box.
    box_skin_ = app ? app->GetSkin(value) : nullptr;
    return S_OK;
  }
  if (name.CompareNoCase(L"focusSkin") == 0) {
    focus_skin_ = app ? app->GetSkin(value) : nullptr;
    return S_OK;
  }
  if (name.CompareNoCase(L"checked") == 0) {
    // Any non-zero integer checks the box; while loading, the state changes without the redraw
    // flag being set.
    if (value.ToInt() != 0)
      ModifyState(WndState_Check, 0, !bLoading);
    else
      ModifyState(0, WndState_Check, !bLoading);
    return S_FALSE;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

CRect SToggleBase::GetBoxRect() {
  CRect rc = GetClientRect();
  CSize box(kDefaultBox, kDefaultBox);
  if (box_skin_) box = box_skin_->GetSkinSize();
  // Example: a client area 20 high with the default 16 box gives top = rc.top + 2 and bottom = top
  // + 16; a client shorter than the box gives a negative offset.
  CRect out(rc.left, rc.top + (rc.Height() - box.cy) / 2, rc.left + box.cx, 0);
  out.bottom = out.top + box.cy;
  return out;
}

int SToggleBase::GetBoxStateIndex() const {
  // Checked adds 4; then disabled (3) wins over pushed (2), which wins over hover (1). A checked,
  // hovered box gives 5.
  int index = (state_ & WndState_Check) ? 4 : 0;
  if (state_ & WndState_Disable)
    index += 3;
  else if (state_ & WndState_PushDown)
    index += 2;
  else if (state_ & WndState_Hover)
    index += 1;
  return index;
}

CSize SToggleBase::GetDesiredSize(int parentWidth, int parentHeight) {
  CSize text = SWindow::GetDesiredSize(parentWidth, parentHeight);
  CSize box(kDefaultBox, kDefaultBox);
  if (box_skin_) box = box_skin_->GetSkinSize();
  // Example: text 60x14 with the default box gives 16 + 4 + 60 = 80 wide and max(14, 16) = 16
  // high.
  return CSize(box.cx + kTextGap + text.cx, text.cy > box.cy ? text.cy : box.cy);
}

void SToggleBase::GetTextRect(LPRECT rc) {
  SWindow::GetTextRect(rc);
  CRect box = GetBoxRect();
  // Only the left edge moves, to 4 pixels past the box; the base keeps the other edges.
  rc->left = box.right + kTextGap;
}

BOOL SToggleBase::OnEraseBkgnd(IRenderTarget* rt) {
  if (colorBkgnd_ != CR_INVALID) {
    CRect rc = GetClientRect();
    rt->FillRect(&rc, colorBkgnd_);
  }
  // TRUE is returned even when no colour is set, so the background counts as handled either way.
  return TRUE;
}

void SToggleBase::OnPaint(IRenderTarget* rt) {
  CRect box = GetBoxRect();
  if (box_skin_) {
    box_skin_->Draw(rt, &box, GetBoxStateIndex(), alpha_);
  } else {
    // Plain box when the layout names no skin.
    rt->FillSolidRect(&box, RGBA(0x0e, 0x14, 0x1a, 0xff));
    rt->DrawRectangle(&box, RGBA(0x3d, 0x50, 0x60, 0xff));
    if (IsChecked()) {
      CRect mark = box;
      mark.DeflateRect(4, 4);
      rt->FillSolidRect(&mark, RGBA(0x66, 0xc0, 0xf4, 0xff));
    }
  }
  SWindow::OnPaint(rt);
}

void SToggleBase::DrawFocus(IRenderTarget* rt) {
  if (!focus_skin_) return;
  CRect box = GetBoxRect();
  // The focus skin is drawn over the box rectangle with state 0.
  focus_skin_->Draw(rt, &box, 0, alpha_);
}

void SToggleBase::OnKeyDown(UINT ch, UINT rep, UINT flags) {
  // Only Space is acted on; other keys are not passed to the base.
  if (ch == VK_SPACE) OnClick();
}

void SCheckBox::OnClick() {
  // The state changes before the command fires, so handlers read the new state.
  SetCheck(!IsChecked());
  FireCommand();
}

void SRadioBox::SetCheck(bool check) {
  if (check && parent_) {
    for (int i = 0; i < parent_->GetChildrenCount(); ++i) {
      SWindow* sibling = parent_->GetChild(i);
      // The qualified SWindow::SetCheck skips the radio override, so clearing a sibling does not
      // start another sibling scan.
      if (sibling != this && sibling->IsClass(L"radio") && sibling->IsChecked())
        sibling->SWindow::SetCheck(false);
    }
  }
  SWindow::SetCheck(check);
}

void SRadioBox::OnClick() {
  // An already checked radio is not set again, but the command still fires.
  if (!IsChecked()) SetCheck(true);
  FireCommand();
}

}  // namespace SOUI
