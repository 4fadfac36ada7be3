// "check" and "radio": a state box with a label.
#pragma once

#include "soui/window.h"

namespace SOUI {

// What check boxes and radio buttons share: the box skin ("skin", eight
// states: unchecked normal, hover, pushed, disabled, then the same checked),
// the focus skin ("focusSkin") drawn over the box, and the label beside it.
class SToggleBase : public SWindow {
 public:
  SToggleBase();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  void GetTextRect(LPRECT rc) override;
  ISkinObj* GetCheckSkin() const { return box_skin_; }
  ISkinObj* GetFocusSkin() const { return focus_skin_; }

 protected:
  // Where the box goes: left in the client area, centred vertically.
  CRect GetBoxRect();
  // 0..7 from the state bits.
  int GetBoxStateIndex() const;
  BOOL OnEraseBkgnd(IRenderTarget* rt) override;
  void OnPaint(IRenderTarget* rt) override;
  void DrawFocus(IRenderTarget* rt) override;
  void OnKeyDown(UINT ch, UINT rep, UINT flags) override;
  UINT OnGetDlgCode() override { return DLGC_BUTTON; }

  CAutoRefPtr<ISkinObj> box_skin_;
  CAutoRefPtr<ISkinObj> focus_skin_;
};

// A click toggles the state, then fires the command event; SetCheck from
// code fires no command.
class SCheckBox : public SToggleBase {
  SOUI_CLASS_NAME(SCheckBox, SToggleBase, L"check")
 protected:
  void OnClick() override;
};

// A click checks it (unchecking the checked radio among its siblings), then
// fires the command event, also when it was checked already.
class SRadioBox : public SToggleBase {
  SOUI_CLASS_NAME(SRadioBox, SToggleBase, L"radio")
 public:
  // Checking unchecks every other checked radio of the same parent.
  void SetCheck(bool check) override;

 protected:
  void OnClick() override;
};

}  // namespace SOUI
