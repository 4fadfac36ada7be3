// A translucent window's content for the benchmarks' floors: an opaque panel
// with an 8-pixel fading edge, premultiplied, uploaded whole with
// UpdateLayeredWindow as the window kit uploads a first frame.
#pragma once

#include <windows.h>

#include <algorithm>

#include "base/scoped_gdi.h"

namespace bench {

class TranslucentContent {
 public:
  TranslucentContent(int width, int height) : width_(width), height_(height) {
    const BITMAPINFO bmi = base::TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    dc_.reset(CreateCompatibleDC(nullptr));
    bitmap_.reset(CreateDIBSection(dc_.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc_ || !bitmap_) return;
    selected_ = base::ScopedSelectObject(dc_.get(), bitmap_.get());
    DWORD* px = static_cast<DWORD*>(bits);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
        const DWORD a = static_cast<DWORD>(std::min(edge * 32, 255));
        px[y * width + x] =
            a << 24 | (0x27 * a / 255) << 16 | (0x1e * a / 255) << 8 | (0x15 * a / 255);
      }
    }
  }
  TranslucentContent(const TranslucentContent&) = delete;
  TranslucentContent& operator=(const TranslucentContent&) = delete;

  // Uploads the whole content to the layered |wnd|; false when it failed.
  bool Upload(HWND wnd) const {
    if (!selected_) return false;
    POINT src = {0, 0};
    SIZE size = {width_, height_};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    base::ScopedGetDC screen(nullptr);
    return UpdateLayeredWindow(wnd, screen.get(), nullptr, &size, dc_.get(), &src, 0, &blend,
                               ULW_ALPHA) != FALSE;
  }

 private:
  int width_;
  int height_;
  // Declared so the selection ends before the bitmap and the DC go.
  base::ScopedCreateDC dc_;
  base::ScopedBitmap bitmap_;
  base::ScopedSelectObject selected_;
};

}  // namespace bench
