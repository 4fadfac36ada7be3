#include "soui/controls/image_controls.h"

#include <vector>

#include "base/scoped_gdi.h"
#include "soui/app.h"

namespace SOUI {

namespace {

ISkinObj* LookupSkin(const SStringW& name) {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->GetSkin(name) : nullptr;
}

}  // namespace

// --- SImageWnd ---------------------------------------------------------------

HRESULT SImageWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"skin") == 0) {
    skin_ = LookupSkin(value);
    if (!bLoading) RequestRelayout();
    return S_OK;
  }
  if (name.CompareNoCase(L"iconIndex") == 0 || name.CompareNoCase(L"sub") == 0) {
    index_ = value.ToInt();
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

CSize SImageWnd::GetDesiredSize(int parentWidth, int parentHeight) {
  if (skin_) return skin_->GetSkinSize();
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

void SImageWnd::SetSkin(ISkinObj* skin) {
  skin_ = skin;
  Invalidate();
}

void SImageWnd::SetIconIndex(int index) {
  index_ = index;
  Invalidate();
}

BOOL SImageWnd::OnEraseBkgnd(IRenderTarget* rt) {
  // Only the background colour: the skin is the picture, drawn in OnPaint.
  if (colorBkgnd_ != CR_INVALID) {
    CRect rc = GetClientRect();
    rt->FillRect(&rc, colorBkgnd_);
  }
  return TRUE;
}

void SImageWnd::OnPaint(IRenderTarget* rt) {
  if (!skin_) return;
  CRect rc = GetClientRect();
  skin_->Draw(rt, &rc, index_, alpha_);
}

// --- SButton -----------------------------------------------------------------

SButton::SButton() {
  focusable_ = true;
  textAlign_ = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
}

HRESULT SButton::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"animate") == 0) return S_FALSE;
  return SWindow::SetAttribute(name, value, bLoading);
}

CSize SButton::GetDesiredSize(int parentWidth, int parentHeight) {
  if (bgSkin_) {
    CSize sz = bgSkin_->GetSkinSize();
    if (sz.cx > 0 && sz.cy > 0) return sz;
  }
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

BOOL SButton::OnEraseBkgnd(IRenderTarget* rt) {
  CRect rc = GetClientRect();
  if (colorBkgnd_ != CR_INVALID) rt->FillRect(&rc, colorBkgnd_);
  if (bgSkin_) {
    bgSkin_->Draw(rt, &rc, SkinStateIndex(state_), alpha_);
    return TRUE;
  }
  if (colorBkgnd_ == CR_INVALID) {
    // A plain button of the dark theme when the layout gives no skin.
    COLORREF fill = RGBA(0x2b, 0x38, 0x45, 0xff);
    if (state_ & WndState_Disable)
      fill = RGBA(0x23, 0x2c, 0x35, 0xff);
    else if (state_ & WndState_PushDown)
      fill = RGBA(0x22, 0x2d, 0x38, 0xff);
    else if (state_ & WndState_Hover)
      fill = RGBA(0x36, 0x46, 0x56, 0xff);
    rt->FillSolidRect(&rc, fill);
    rt->DrawRectangle(&rc, RGBA(0x3a, 0x4a, 0x5a, 0xff));
  }
  return TRUE;
}

void SButton::OnKeyDown(UINT ch, UINT rep, UINT flags) {
  if (ch == VK_SPACE) {
    space_down_ = true;
    ModifyState(WndState_PushDown, 0, true);
  } else if (ch == VK_RETURN) {
    OnClick();
  }
}

void SButton::OnKeyUp(UINT ch, UINT rep, UINT flags) {
  if (ch == VK_SPACE && space_down_) {
    space_down_ = false;
    ModifyState(0, WndState_PushDown, true);
    OnClick();
  }
}

SImageButton::SImageButton() { drawFocusRect_ = false; }

// --- SIconWnd ----------------------------------------------------------------

IBitmap* BitmapFromIcon(HICON icon) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!icon || !app || !app->GetRenderFactory()) return nullptr;
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return nullptr;
  // The icon's bitmaps are copies made for the caller.
  const base::ScopedBitmap color(info.hbmColor), mask_bitmap(info.hbmMask);
  BITMAP bm = {};
  bool ok = color && GetObjectW(color.get(), sizeof(bm), &bm) && bm.bmWidth > 0 && bm.bmHeight > 0;
  IBitmap* out = nullptr;
  if (ok) {
    const int w = bm.bmWidth, h = bm.bmHeight;
    BITMAPINFO bi = base::TopDownBitmapInfo(w, h);
    std::vector<BYTE> px(static_cast<size_t>(w) * h * 4);
    std::vector<BYTE> mask(px.size());
    bool got = false, has_mask = false;
    {
      base::ScopedGetDC dc(nullptr);
      got = GetDIBits(dc.get(), color.get(), 0, h, px.data(), &bi, DIB_RGB_COLORS) == h;
      has_mask = mask_bitmap && GetDIBits(dc.get(), mask_bitmap.get(), 0, h, mask.data(), &bi,
                                          DIB_RGB_COLORS) == h;
    }
    if (got) {
      bool has_alpha = false;
      for (size_t i = 3; i < px.size(); i += 4) has_alpha |= px[i] != 0;
      for (size_t i = 0; i < px.size(); i += 4) {
        BYTE a = has_alpha ? px[i + 3] : (has_mask && mask[i] ? 0 : 255);
        px[i + 0] = static_cast<BYTE>(px[i + 0] * a / 255);
        px[i + 1] = static_cast<BYTE>(px[i + 1] * a / 255);
        px[i + 2] = static_cast<BYTE>(px[i + 2] * a / 255);
        px[i + 3] = a;
      }
      if (app->GetRenderFactory()->CreateBitmap(&out) && out && !out->Init(w, h, px.data())) {
        out->Release();
        out = nullptr;
      }
    }
  }
  return out;
}

SIconWnd::~SIconWnd() {
  if (icon_) DestroyIcon(icon_);
}

void SIconWnd::SetIcon(HICON icon) {
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
  bitmap_.Attach(BitmapFromIcon(icon_));
  Invalidate();
}

HRESULT SIconWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"src") == 0) {
    SApplication* app = SApplication::getSingletonPtr();
    SetIcon(app ? app->LoadIcon(value) : nullptr);
    if (!bLoading) RequestRelayout();
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

CSize SIconWnd::GetDesiredSize(int parentWidth, int parentHeight) {
  if (bitmap_) return bitmap_->Size();
  return SWindow::GetDesiredSize(parentWidth, parentHeight);
}

void SIconWnd::OnPaint(IRenderTarget* rt) {
  if (!bitmap_) return;
  CRect rc = GetClientRect();
  CRect dst(rc.TopLeft(), bitmap_->Size());
  dst = dst & rc;
  rt->DrawBitmap(&dst, bitmap_, 0, 0, alpha_);
}

}  // namespace SOUI
