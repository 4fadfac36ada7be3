// "hotkey": edits a key combination: a main key ("hotKey", a virtual-key
// code) and a modifier mask ("combKey": Alt 1, Ctrl 2, Shift 4).
// "invalidComb" forbids combinations (HKCOMB_* bits of the native hot-key
// control); a forbidden one is replaced by the mask "defCombKey".
#pragma once

#include "soui/window.h"

namespace SOUI {

enum { HOTKEYF_ALT_MASK = 1, HOTKEYF_CTRL_MASK = 2, HOTKEYF_SHIFT_MASK = 4 };

class SHotKeyCtrl : public SWindow {
  SOUI_CLASS_NAME(SHotKeyCtrl, SWindow, L"hotkey")
 public:
  SHotKeyCtrl();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS; }

  // Shows a combination; fires nothing.
  void SetHotKey(WORD vkey, WORD modifiers);
  void GetHotKey(WORD& vkey, WORD& modifiers) const {
    vkey = vkey_;
    modifiers = modifiers_;
  }
  WORD GetHotKeyVKey() const { return vkey_; }
  WORD GetHotKeyModifiers() const { return modifiers_; }
  bool IsEditing() const { return editing_; }
  // "Ctrl+Shift+F5"; "无" when nothing is set.
  SStringW GetHotKeyText() const;
  // The name of one key ("F5", "A", "`").
  static SStringW KeyName(WORD vkey);

 protected:
  // Recomputes the modifier mask from the keys held now and replaces a
  // forbidden combination; runs on every key press during an edit and on
  // every release of Shift, Ctrl or Alt.
  virtual void UpdateModifier();
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnKillFocus(SWND newFocus) override;
  void OnKeyPress(UINT vk);
  void OnKeyRelease(UINT vk);

  WORD vkey_ = 0;
  WORD modifiers_ = 0;
  WORD invalid_comb_ = 0;
  WORD def_comb_key_ = 0;
  bool editing_ = false;
};

}  // namespace SOUI
