// Owners of GDI objects and device contexts, in the style of the handle owner
// beside it: each frees what it holds the way it was obtained. And the one
// header of the 32-bit bitmaps the programs draw in.
#pragma once

#include <windows.h>

#include <utility>

#include "base/scoped_handle.h"

namespace base {

// CreateDIBSection, CreateFontIndirect, CreateSolidBrush, CreatePen,
// CreateRectRgn...: freed with DeleteObject.
template <class T>
struct GdiObjectTraits {
  using Type = T;
  static Type InvalidValue() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return ::DeleteObject(h) != FALSE; }
};

using ScopedBitmap = ScopedGeneric<GdiObjectTraits<HBITMAP>>;
using ScopedFont = ScopedGeneric<GdiObjectTraits<HFONT>>;
using ScopedBrush = ScopedGeneric<GdiObjectTraits<HBRUSH>>;
using ScopedPen = ScopedGeneric<GdiObjectTraits<HPEN>>;
using ScopedRegion = ScopedGeneric<GdiObjectTraits<HRGN>>;

// CreateCompatibleDC, CreateDC: freed with DeleteDC.
struct CreatedDCTraits {
  using Type = HDC;
  static Type InvalidValue() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return ::DeleteDC(h) != FALSE; }
};
using ScopedCreateDC = ScopedGeneric<CreatedDCTraits>;

// GetDC(window): given back with ReleaseDC to the same window (null for the
// screen).
class ScopedGetDC {
 public:
  explicit ScopedGetDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~ScopedGetDC() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  ScopedGetDC(const ScopedGetDC&) = delete;
  ScopedGetDC& operator=(const ScopedGetDC&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a DC, with what it replaced put back when the
// selection ends. Not for regions: their SelectObject gives no object back.
class ScopedSelectObject {
 public:
  ScopedSelectObject() = default;
  ScopedSelectObject(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(dc && object ? ::SelectObject(dc, object) : nullptr) {}
  ScopedSelectObject(ScopedSelectObject&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)), old_(std::exchange(other.old_, nullptr)) {}
  ScopedSelectObject& operator=(ScopedSelectObject&& other) noexcept {
    if (this != &other) {
      reset();
      dc_ = std::exchange(other.dc_, nullptr);
      old_ = std::exchange(other.old_, nullptr);
    }
    return *this;
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
  ~ScopedSelectObject() { reset(); }

  // Puts the replaced object back now.
  void reset() {
    if (dc_ && old_) ::SelectObject(dc_, old_);
    dc_ = nullptr;
    old_ = nullptr;
  }
  // Whether the selection was made.
  explicit operator bool() const { return old_ != nullptr; }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The header of a 32-bit top-down bitmap (top row first, BI_RGB) of width x
// height, for DIB sections and DIB copies.
inline BITMAPINFO TopDownBitmapInfo(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace base
