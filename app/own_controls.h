// The program's own additions to the window kit: the hot-key control that
// reports each change, the tab radio with an icon, and the plain vertical
// scroll-bar skin.
#pragma once

#include <cstdint>

#include "soui/controls/check_radio.h"
#include "soui/controls/hotkey.h"
#include "soui/controls/scrollbar_skin.h"
#include "soui/soui.h"

namespace quorvale {

// Fired by SHotKeyCtrlEx each time it recomputes its modifiers.
class EventSetKey : public SOUI::TplEventArgs<EventSetKey> {
  SOUI_EVENT(EventSetKey, 10100003, L"on_hot_key_event")
  uint16_t vKey = 0;        // the main key, 0 while none is chosen
  uint16_t wModifiers = 0;  // Alt 1, Ctrl 2, Shift 4
};

}  // namespace quorvale

namespace SOUI {

// "hotkeyex": a hot-key control that fires quorvale::EventSetKey,
// synchronously, after every modifier recomputation.
class SHotKeyCtrlEx : public SHotKeyCtrl {
  SOUI_CLASS_NAME(SHotKeyCtrlEx, SHotKeyCtrl, L"hotkeyex")
 public:
  SHotKeyCtrlEx();

 protected:
  void UpdateModifier() override;
};

// "radioex": a radio drawn by its check skin stretched over the whole
// control, with an optional icon ("iconSkin", "iconPos" x,y) and the text
// moved right by "textOffset".
class SRadioBoxEx : public SRadioBox {
  SOUI_CLASS_NAME(SRadioBoxEx, SRadioBox, L"radioex")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  void GetTextRect(LPRECT rc) override;
  ISkinObj* GetIconSkin() const { return icon_skin_; }
  CPoint GetIconPos() const { return CPoint(icon_x_, icon_y_); }
  int GetTextOffset() const { return text_offset_; }
  // 2 checked or pressed, 1 hover, 0 otherwise.
  int GetSkinStateIndex() const;
  // Where the icon is drawn; empty without an icon skin.
  CRect GetIconRect();

 protected:
  void DrawFocus(IRenderTarget* rt) override {}
  void OnPaint(IRenderTarget* rt) override;

  CAutoRefPtr<ISkinObj> icon_skin_;
  int icon_x_ = 0;
  int icon_y_ = 0;
  int text_offset_ = 0;
};

// "vscrollbar": a scroll-bar skin without arrows. The image holds one
// column per state, the thumb in the top row and the rail in the bottom.
class SSkinVScrollbar : public SSkinScrollbar {
  SOUI_CLASS_NAME(SSkinVScrollbar, SSkinScrollbar, L"vscrollbar")
 public:
  SSkinVScrollbar();
  bool HasArrow() const override { return false; }
  int GetIdealSize() const override;
  CRect GetPartRect(int part, int state, bool vertical) const override;
};

}  // namespace SOUI
