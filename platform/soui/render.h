// Render factory, render targets, bitmaps and fonts over GDI.
// Pixels are 32-bit premultiplied BGRA, top row first, stride = width * 4.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "base/scoped_handle.h"
#include "soui/types.h"

namespace base {
class ScopedImagingFactory;
}  // namespace base

namespace SOUI {

struct IImgDecoderFactory;

struct IBitmap : public IObjRef {
  // Makes a bitmap of w x h; bits (premultiplied BGRA, top-down) may be null
  // for a cleared bitmap. False when the bitmap can't be made; a 0-size
  // bitmap is allowed and has no pixels.
  virtual bool Init(int w, int h, const void* bits) = 0;
  // Decodes an encoded image (PNG, BMP, JPEG...). False when it doesn't decode.
  virtual bool LoadFromMemory(const void* data, size_t size) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual CSize Size() const = 0;
  // The pixel memory, width * height * 4 bytes; null for a 0-size bitmap.
  virtual void* LockPixelBits() = 0;
  virtual void UnlockPixelBits(void* bits) = 0;
  virtual const void* GetPixelBits() const = 0;
  virtual HBITMAP GetHBITMAP() const = 0;
};

struct IFont : public IObjRef {
  virtual const LOGFONTW& LogFont() const = 0;
  virtual HFONT GetFont() const = 0;
};

// How a bitmap fills a larger rectangle.
enum ExpandMode { EM_NULL = 0, EM_STRETCH = 1, EM_TILE = 2 };

// How a clip rectangle combines with the current clip.
enum { RGN_AND_CLIP = RGN_AND };

struct IRenderTarget : public IObjRef {
  // Resizes, keeping nothing of the old pixels. A 0 size is tolerated.
  virtual bool Resize(SIZE sz) = 0;
  virtual CSize GetSize() const = 0;
  // The pixel at logical (0,0) lands at device (org.x, org.y).
  virtual void SetViewportOrg(POINT pt) = 0;
  virtual CPoint GetViewportOrg() const = 0;
  virtual void OffsetViewportOrg(int dx, int dy) = 0;

  // Clip to the intersection of the current clip and rc (logical).
  virtual void PushClipRect(LPCRECT rc) = 0;
  virtual void PopClip() = 0;
  // Current clip box in logical coordinates.
  virtual CRect GetClipBox() const = 0;

  // Sets the pixels of rc to the colour (alpha honoured, no blending).
  virtual void FillSolidRect(LPCRECT rc, COLORREF cr) = 0;
  // Blends the colour over rc (source-over with the colour's alpha).
  virtual void FillRect(LPCRECT rc, COLORREF cr) = 0;
  virtual void DrawRectangle(LPCRECT rc, COLORREF cr) = 0;
  // Clears rc to transparent black.
  virtual void Clear(LPCRECT rc) = 0;

  // Draws bmp's pixels from (xSrc, ySrc) into rcDst, unscaled, blended with
  // the bitmap's per-pixel alpha times alpha/255.
  virtual void DrawBitmap(LPCRECT rcDst, IBitmap* bmp, int xSrc, int ySrc, BYTE alpha = 255) = 0;
  // Draws rcSrc of bmp into rcDst, stretched or tiled.
  virtual void DrawBitmapEx(LPCRECT rcDst, IBitmap* bmp, LPCRECT rcSrc, UINT expandMode,
                            BYTE alpha = 255) = 0;
  // Nine-grid: the margins of rcSrc keep their size, the middle parts stretch.
  virtual void DrawBitmap9Patch(LPCRECT rcDst, IBitmap* bmp, LPCRECT rcSrc, LPCRECT margins,
                                UINT expandMode, BYTE alpha = 255) = 0;

  virtual void SelectFont(IFont* font) = 0;
  virtual IFont* GetCurrentFont() const = 0;
  virtual void SetTextColor(COLORREF cr) = 0;
  virtual COLORREF GetTextColor() const = 0;
  // Like DrawTextW, keeping the target's per-pixel alpha: text pixels get the
  // text colour's alpha, other pixels stay as they were. len -1: to the NUL.
  virtual int DrawText(LPCWSTR text, int len, LPRECT rc, UINT format) = 0;
  virtual CSize MeasureText(LPCWSTR text, int len) = 0;

  // Copies (rop SRCCOPY) or blends from another target; coordinates are
  // logical in each target.
  virtual void BitBlt(LPCRECT rcDst, IRenderTarget* src, int xSrc, int ySrc,
                      DWORD rop = SRCCOPY) = 0;
  virtual void AlphaBlend(LPCRECT rcDst, IRenderTarget* src, LPCRECT rcSrc, BYTE alpha) = 0;

  // The target's own bitmap (its pixels), owned by the target.
  virtual IBitmap* GetCurrentBitmap() = 0;
  // The memory DC behind the target, for GDI calls that keep no alpha; lent
  // until ReturnDC, which frees nothing (the target keeps the DC). Borrow it
  // through ScopedRenderTargetDC.
  virtual HDC GetDC() = 0;
  virtual void ReturnDC(HDC dc) = 0;
};

// The memory DC of a render target for as long as it lives, given back to
// the target on every path out.
class ScopedRenderTargetDC {
 public:
  explicit ScopedRenderTargetDC(IRenderTarget* rt) : rt_(rt), dc_(rt ? rt->GetDC() : nullptr) {}
  ~ScopedRenderTargetDC() {
    if (dc_) rt_->ReturnDC(dc_);
  }
  ScopedRenderTargetDC(const ScopedRenderTargetDC&) = delete;
  ScopedRenderTargetDC& operator=(const ScopedRenderTargetDC&) = delete;
  HDC get() const { return dc_; }

 private:
  IRenderTarget* rt_;
  HDC dc_;
};

struct IImgDecoderFactory : public IObjRef {
  // Decodes into premultiplied BGRA. False when the data isn't an image.
  virtual bool Decode(const void* data, size_t size, int* w, int* h, std::vector<BYTE>* pixels) = 0;
};

struct IRenderFactory : public IObjRef {
  virtual IImgDecoderFactory* GetImgDecoderFactory() = 0;
  virtual void SetImgDecoderFactory(IImgDecoderFactory* factory) = 0;
  // New objects come with one reference owned by the caller.
  virtual bool CreateRenderTarget(IRenderTarget** out, int w, int h) = 0;
  virtual bool CreateBitmap(IBitmap** out) = 0;
  virtual bool CreateFont(IFont** out, const LOGFONTW& lf) = 0;
};

// The GDI render factory (in place of Skia).
class SRenderFactory_GDI : public TObjRefImpl<IRenderFactory> {
 public:
  SRenderFactory_GDI();
  IImgDecoderFactory* GetImgDecoderFactory() override;
  void SetImgDecoderFactory(IImgDecoderFactory* factory) override;
  bool CreateRenderTarget(IRenderTarget** out, int w, int h) override;
  bool CreateBitmap(IBitmap** out) override;
  bool CreateFont(IFont** out, const LOGFONTW& lf) override;

 protected:
  ~SRenderFactory_GDI() override;

 private:
  CAutoRefPtr<IImgDecoderFactory> decoder_;
};

// Image decoder over the Windows Imaging Component (in place of libpng).
// Keeps an imaging factory for decodes on the thread that made it; decodes on
// other threads make their own each time.
class SImgDecoderFactory_WIC : public TObjRefImpl<IImgDecoderFactory> {
 public:
  SImgDecoderFactory_WIC();
  bool Decode(const void* data, size_t size, int* w, int* h, std::vector<BYTE>* pixels) override;
  // Loads the imaging libraries on a thread of its own and decodes a tiny
  // image there, so the first real decode doesn't pay for the loading; a
  // program calls it once early, before work that doesn't need images. False
  // when the thread can't start (decoding works as before).
  bool WarmUp();

 protected:
  ~SImgDecoderFactory_WIC() override;

 private:
  base::ScopedHandle warm_thread_;
  // The factory of the thread that made this decoder, with its COM.
  std::unique_ptr<base::ScopedImagingFactory> home_;
  DWORD factory_thread_ = 0;
};

}  // namespace SOUI
