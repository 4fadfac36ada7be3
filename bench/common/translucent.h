// A translucent window's content for the benchmarks' floors: an opaque panel
// with an 8-pixel fading edge, premultiplied, uploaded whole with
// UpdateLayeredWindow as the window kit uploads a first frame.
#pragma once

#include <windows.h>

#include <algorithm>

namespace bench {

class TranslucentContent {
 public:
  TranslucentContent(int width, int height) : width_(width), height_(height) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc_ || !bitmap_) return;
    old_ = SelectObject(dc_, bitmap_);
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
  ~TranslucentContent() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  TranslucentContent(const TranslucentContent&) = delete;
  TranslucentContent& operator=(const TranslucentContent&) = delete;

  // Uploads the whole content to the layered |wnd|; false when it failed.
  bool Upload(HWND wnd) const {
    if (!old_) return false;
    POINT src = {0, 0};
    SIZE size = {width_, height_};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    const BOOL ok =
        UpdateLayeredWindow(wnd, screen, nullptr, &size, dc_, &src, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return ok != FALSE;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace bench
