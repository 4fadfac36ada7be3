// What a native window paints of its client area when asked to print it
// (WM_PRINTCLIENT), read back through a render target of the window kit.
#pragma once

#include <windows.h>

#include "soui/soui.h"

namespace testutil {

class WindowPicture {
 public:
  explicit WindowPicture(HWND hwnd) {
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    SOUI::SApplication::getSingleton().GetRenderFactory()->CreateRenderTarget(&rt_, rc.right,
                                                                              rc.bottom);
    if (!rt_) return;
    SOUI::ScopedRenderTargetDC dc(rt_);
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
  }
  // The pixel as 0xAARRGGBB (premultiplied); 0 outside the picture.
  DWORD At(int x, int y) const {
    SOUI::IBitmap* bmp = rt_ ? rt_->GetCurrentBitmap() : nullptr;
    if (!bmp || x < 0 || y < 0 || x >= bmp->Width() || y >= bmp->Height()) return 0;
    const DWORD* bits = static_cast<const DWORD*>(bmp->LockPixelBits());
    const DWORD v = bits ? bits[y * bmp->Width() + x] : 0;
    bmp->UnlockPixelBits(const_cast<DWORD*>(bits));
    return v;
  }

 private:
  SOUI::CAutoRefPtr<SOUI::IRenderTarget> rt_;
};

}  // namespace testutil
