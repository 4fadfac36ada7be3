#include "soui/controls/hotkey.h"

#include <commctrl.h>

#include <cwchar>

namespace SOUI {

namespace {

bool IsModifierKey(UINT vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LSHIFT ||
         vk == VK_RSHIFT || vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU ||
         vk == VK_RMENU;
}

// The HKCOMB_* bit of a modifier mask.
WORD CombinationBit(WORD mods) {
  switch (mods & 7) {
    case 0:
      return HKCOMB_NONE;
    case HOTKEYF_SHIFT_MASK:
      return HKCOMB_S;
    case HOTKEYF_CTRL_MASK:
      return HKCOMB_C;
    case HOTKEYF_ALT_MASK:
      return HKCOMB_A;
    case HOTKEYF_SHIFT_MASK | HOTKEYF_CTRL_MASK:
      return HKCOMB_SC;
    case HOTKEYF_SHIFT_MASK | HOTKEYF_ALT_MASK:
      return HKCOMB_SA;
    case HOTKEYF_CTRL_MASK | HOTKEYF_ALT_MASK:
      return HKCOMB_CA;
    default:
      return HKCOMB_SCA;
  }
}

}  // namespace

SHotKeyCtrl::SHotKeyCtrl() {
  focusable_ = true;
  drawFocusRect_ = false;
  textAlign_ = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
}

HRESULT SHotKeyCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"hotKey") == 0) {
    vkey_ = static_cast<WORD>(value.ToInt());
    return S_OK;
  }
  if (name.CompareNoCase(L"combKey") == 0) {
    modifiers_ = static_cast<WORD>(value.ToInt() & 7);
    return S_OK;
  }
  if (name.CompareNoCase(L"invalidComb") == 0) {
    invalid_comb_ = static_cast<WORD>(value.ToInt());
    return S_FALSE;
  }
  if (name.CompareNoCase(L"defCombKey") == 0) {
    def_comb_key_ = static_cast<WORD>(value.ToInt() & 7);
    return S_FALSE;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

void SHotKeyCtrl::SetHotKey(WORD vkey, WORD modifiers) {
  vkey_ = vkey;
  modifiers_ = modifiers & 7;
  editing_ = false;
  Invalidate();
}

SStringW SHotKeyCtrl::KeyName(WORD vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return SStringW(1, vk);
  if (vk >= VK_F1 && vk <= VK_F24) {
    wchar_t buf[8];
    swprintf(buf, 8, L"F%d", vk - VK_F1 + 1);
    return buf;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    wchar_t buf[16];
    swprintf(buf, 16, L"Num %d", vk - VK_NUMPAD0);
    return buf;
  }
  switch (vk) {
    case VK_OEM_3:
      return L"`";
    case VK_SPACE:
      return L"Space";
    case VK_TAB:
      return L"Tab";
    case VK_RETURN:
      return L"Enter";
    case VK_ESCAPE:
      return L"Esc";
    case VK_BACK:
      return L"Backspace";
    case VK_INSERT:
      return L"Insert";
    case VK_DELETE:
      return L"Delete";
    case VK_HOME:
      return L"Home";
    case VK_END:
      return L"End";
    case VK_PRIOR:
      return L"Page Up";
    case VK_NEXT:
      return L"Page Down";
    case VK_LEFT:
      return L"Left";
    case VK_RIGHT:
      return L"Right";
    case VK_UP:
      return L"Up";
    case VK_DOWN:
      return L"Down";
    case VK_CAPITAL:
      return L"Caps Lock";
    case VK_OEM_MINUS:
      return L"-";
    case VK_OEM_PLUS:
      return L"=";
    case VK_OEM_4:
      return L"[";
    case VK_OEM_6:
      return L"]";
    case VK_OEM_5:
      return L"\\";
    case VK_OEM_1:
      return L";";
    case VK_OEM_7:
      return L"'";
    case VK_OEM_COMMA:
      return L",";
    case VK_OEM_PERIOD:
      return L".";
    case VK_OEM_2:
      return L"/";
  }
  wchar_t buf[16];
  swprintf(buf, 16, L"0x%02X", vk);
  return buf;
}

SStringW SHotKeyCtrl::GetHotKeyText() const {
  SStringW text;
  if (modifiers_ & HOTKEYF_CTRL_MASK) text += L"Ctrl+";
  if (modifiers_ & HOTKEYF_SHIFT_MASK) text += L"Shift+";
  if (modifiers_ & HOTKEYF_ALT_MASK) text += L"Alt+";
  if (vkey_) text += KeyName(vkey_);
  if (text.IsEmpty()) text = L"无";
  return text;
}

void SHotKeyCtrl::UpdateModifier() {
  WORD mods = 0;
  if (GetKeyState(VK_MENU) & 0x8000) mods |= HOTKEYF_ALT_MASK;
  if (GetKeyState(VK_CONTROL) & 0x8000) mods |= HOTKEYF_CTRL_MASK;
  if (GetKeyState(VK_SHIFT) & 0x8000) mods |= HOTKEYF_SHIFT_MASK;
  if (invalid_comb_ & CombinationBit(mods)) mods = def_comb_key_;
  modifiers_ = mods;
  Invalidate();
}

void SHotKeyCtrl::OnKeyPress(UINT vk) {
  if (!editing_) {
    editing_ = true;
    vkey_ = 0;
  }
  if (!IsModifierKey(vk)) vkey_ = static_cast<WORD>(vk);
  UpdateModifier();
}

void SHotKeyCtrl::OnKeyRelease(UINT vk) {
  if (!editing_) return;
  if (IsModifierKey(vk)) {
    UpdateModifier();
  } else if (vk == vkey_) {
    editing_ = false;
  }
}

BOOL SHotKeyCtrl::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      OnKeyPress(static_cast<UINT>(wp));
      result = 0;
      return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      OnKeyRelease(static_cast<UINT>(wp));
      result = 0;
      return TRUE;
    case WM_CHAR:
    case WM_SYSCHAR:
      result = 0;
      return TRUE;  // the keys are the value, not text
  }
  return SWindow::ProcessSwndMessage(msg, wp, lp, result);
}

void SHotKeyCtrl::OnLButtonDown(UINT flags, CPoint pt) { SetFocus(); }

void SHotKeyCtrl::OnKillFocus(SWND newFocus) {
  editing_ = false;
  SWindow::OnKillFocus(newFocus);
  Invalidate();
}

void SHotKeyCtrl::OnPaint(IRenderTarget* rt) {
  BeforePaint(rt);
  CRect rc;
  GetTextRect(&rc);
  rc.left += 6;
  SStringW text = GetHotKeyText();
  DrawText(rt, text.c_str(), text.GetLength(), &rc, textAlign_ | DT_NOPREFIX);
  if (IsFocused()) {
    // A caret after the text shows where typing goes.
    CSize sz = rt->MeasureText(text.c_str(), text.GetLength());
    int x = rc.left + sz.cx + 1;
    int top = rc.top + (rc.Height() - sz.cy) / 2;
    CRect caret(x, top, x + 1, top + sz.cy);
    rt->FillSolidRect(&caret, rt->GetTextColor() | 0xff000000);
  }
}

}  // namespace SOUI
