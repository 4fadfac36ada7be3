// GDI render factory: premultiplied 32-bit DIB sections, pixel loops for
// alpha work GDI can't do, GDI for text shapes.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/scoped_gdi.h"
#include "base/wic_image.h"
#include "soui/render.h"

namespace SOUI {

namespace {

// Premultiplies straight colour channels by the alpha from GetAValue, so 50% red (a=128, r=255)
// becomes 0x80800000 with r=255*128/255=128; every pixel loop below expects this premultiplied
// form.
inline DWORD ToPremulPixel(COLORREF cr) {
  DWORD a = GetAValue(cr);
  DWORD r = GetRValue(cr) * a / 255, g = GetGValue(cr) * a / 255, b = GetBValue(cr) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Scales all four bytes, alpha included, so the result stays premultiplied; e.g. a channel of 200
// at alpha 128 gives (200*128+127)/255 = 100, and alpha 255 or more returns the pixel unchanged.
inline DWORD ScalePixel(DWORD p, unsigned alpha) {
  if (alpha >= 255) return p;
  DWORD out = 0;
  for (int s = 0; s < 32; s += 8) {
    DWORD c = (p >> s) & 0xFF;
    out |= ((c * alpha + 127) / 255) << s;
  }
  return out;
}

// Source-over of a premultiplied pixel.
inline DWORD BlendOver(DWORD dst, DWORD src) {
  // Fully opaque sources replace the destination and a zero source leaves it, skipping the
  // per-channel loop.
  DWORD sa = src >> 24;
  if (sa == 255) return src;
  if (src == 0) return dst;
  DWORD inv = 255 - sa;
  DWORD out = 0;
  for (int s = 0; s < 32; s += 8) {
    // Each channel is src + dst*(255-sa)/255 rounded; e.g. src 50 with sa=128 over dst 200 gives
    // 50 + (200*127+127)/255 = 50 + 100 = 150.
    DWORD c = ((src >> s) & 0xFF) + (((dst >> s) & 0xFF) * inv + 127) / 255;
    // The clamp keeps a source whose channels exceed its alpha (not truly premultiplied) from
    // carrying into the next byte.
    if (c > 255) c = 255;
    out |= c << s;
  }
  return out;
}

// Clips |src| to a source of |size| and moves |dst| with it, so a copy of
// the same size reads only what exists; false when nothing is left.
bool ClipToSource(CRect* dst, CRect* src, const CSize& size) {
  // Example: src (-5,0,10,10) on an 8x8 bitmap clips to (0,0,8,8), so dst (100,100,115,110) moves
  // right by 5 and shrinks to (105,100,113,108).
  CRect clipped;
  if (!clipped.IntersectRect(*src, CRect(0, 0, size.cx, size.cy))) return false;
  dst->left += clipped.left - src->left;
  dst->top += clipped.top - src->top;
  dst->right = dst->left + clipped.Width();
  dst->bottom = dst->top + clipped.Height();
  *src = clipped;
  return true;
}

// A bitmap backed by a 32-bit DIB section, so GDI can draw into it through an HBITMAP while the
// pixel loops reach the same memory through bits_.
class SBitmap_GDI : public TObjRefImpl<IBitmap> {
 public:
  explicit SBitmap_GDI(IImgDecoderFactory* decoder) : decoder_(decoder) {}
  ~SBitmap_GDI() override { Free(); }

  bool Init(int w, int h, const void* bits) override {
    // Freeing first means a failed or empty Init leaves a 0x0 bitmap with null bits rather than
    // the old image.
    Free();
    // A zero or negative size is not an error: the bitmap just stays empty, which Resize relies on
    // for a 0x0 target.
    if (w <= 0 || h <= 0) return true;
    const BITMAPINFO bi = base::TopDownBitmapInfo(w, h);
    void* mem = nullptr;
    base::ScopedBitmap hbmp(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &mem, nullptr, 0));
    if (!hbmp || !mem) return false;
    hbmp_ = std::move(hbmp);
    bits_ = static_cast<DWORD*>(mem);
    w_ = w;
    h_ = h;
    // When given, bits must hold w*h*4 bytes in the same row layout; otherwise the new image
    // starts fully transparent.
    if (bits) {
      memcpy(bits_, bits, static_cast<size_t>(w) * h * 4);
    } else {
      memset(bits_, 0, static_cast<size_t>(w) * h * 4);
    }
    return true;
  }

  bool LoadFromMemory(const void* data, size_t size) override {
    // With no decoder supplied, a WIC decoder is made on first use and kept for later loads.
    if (!decoder_) decoder_.Attach(new SImgDecoderFactory_WIC);
    int w = 0, h = 0;
    std::vector<BYTE> px;
    if (!decoder_->Decode(data, size, &w, &h, &px)) return false;
    // A decode that yields no pixel bytes gives a zero-filled bitmap of the decoded size.
    return Init(w, h, px.empty() ? nullptr : px.data());
  }

  int Width() const override { return w_; }
  int Height() const override { return h_; }
  CSize Size() const override { return CSize(w_, h_); }
  void* LockPixelBits() override {
    // Flushing the thread's GDI batch makes pending GDI drawing into the DIB visible before the
    // caller reads or writes the memory.
    if (bits_) GdiFlush();
    return bits_;
  }
  // Nothing to undo: the pixels stay mapped for the bitmap's whole life.
  void UnlockPixelBits(void*) override {}
  const void* GetPixelBits() const override { return bits_; }
  HBITMAP GetHBITMAP() const override { return hbmp_.get(); }
  DWORD* Bits() { return bits_; }

 private:
  void Free() {
    hbmp_.reset();
    bits_ = nullptr;
    w_ = h_ = 0;
  }
  CAutoRefPtr<IImgDecoderFactory> decoder_;
  base::ScopedBitmap hbmp_;
  DWORD* bits_ = nullptr;
  int w_ = 0, h_ = 0;
};

class SFont_GDI : public TObjRefImpl<IFont> {
 public:
  // When CreateFontIndirectW fails font_ holds null; SRenderFactory_GDI::CreateFont checks this
  // and discards such a font.
  explicit SFont_GDI(const LOGFONTW& lf) : lf_(lf), font_(CreateFontIndirectW(&lf_)) {}
  const LOGFONTW& LogFont() const override { return lf_; }
  HFONT GetFont() const override { return font_.get(); }

 private:
  LOGFONTW lf_;
  base::ScopedFont font_;
};

class SRenderTarget_GDI : public TObjRefImpl<IRenderTarget> {
 public:
  // Owns a memory DC with the target's own bitmap selected into it, so GDI text and GetDC callers
  // draw into the same pixels as the loops.
  SRenderTarget_GDI(IImgDecoderFactory* decoder, int w, int h) : dc_(CreateCompatibleDC(nullptr)) {
    bmp_.Attach(new SBitmap_GDI(decoder));
    // Transparent background mode keeps GDI text from filling its cell with the background colour.
    SetBkMode(dc_.get(), TRANSPARENT);
    Resize(CSize(w, h));
  }

  bool Resize(SIZE sz) override {
    // The old bitmap is deselected before Init frees it, since GDI won't delete a bitmap still
    // selected into a DC.
    bmpSelected_.reset();
    // Negative sizes are clamped to 0, giving an empty bitmap; ok reports only whether the DIB
    // could be made.
    bool ok = Bmp()->Init(sz.cx > 0 ? sz.cx : 0, sz.cy > 0 ? sz.cy : 0, nullptr);
    bmpSelected_ = base::ScopedSelectObject(dc_.get(), Bmp()->GetHBITMAP());
    // Resizing discards every pushed clip and starts over with one device rectangle covering the
    // whole bitmap.
    clips_.assign(1, CRect(0, 0, Bmp()->Width(), Bmp()->Height()));
    ApplyClip();
    return ok;
  }
  CSize GetSize() const override { return bmp_->Size(); }

  // The origin is kept both in org_ for the pixel loops and in the DC for GDI calls, so both map
  // logical coordinates the same way.
  void SetViewportOrg(POINT pt) override {
    org_ = pt;
    SetViewportOrgEx(dc_.get(), pt.x, pt.y, nullptr);
  }
  CPoint GetViewportOrg() const override { return org_; }
  void OffsetViewportOrg(int dx, int dy) override {
    SetViewportOrg(CPoint(org_.x + dx, org_.y + dy));
  }

  // Clip rectangles are stored in device pixels, so a later origin change doesn't move clips
  // already pushed.
  void PushClipRect(LPCRECT rc) override {
    CRect r = ToDevice(rc);
    CRect top = clips_.back();
    CRect n;
    // A rectangle outside the current clip yields an empty intersection, which is still pushed so
    // every PushClipRect pairs with one PopClip.
    n.IntersectRect(top, r);
    clips_.push_back(n);
    ApplyClip();
  }
  void PopClip() override {
    // The base entry from Resize is never popped, so clips_.back() is always valid.
    if (clips_.size() > 1) clips_.pop_back();
    ApplyClip();
  }
  CRect GetClipBox() const override {
    CRect r = clips_.back();
    // Converts the device-space clip back into the current logical coordinates.
    r.OffsetRect(-org_.x, -org_.y);
    return r;
  }

  // Overwrites pixels, alpha included, whereas FillRect blends over what is there.
  void FillSolidRect(LPCRECT rc, COLORREF cr) override {
    DWORD px = ToPremulPixel(cr);
    ForEach(rc, [px](DWORD& d) { d = px; });
  }
  // A colour with alpha 0 leaves the pixels untouched, since BlendOver returns dst for a zero
  // source.
  void FillRect(LPCRECT rc, COLORREF cr) override {
    DWORD px = ToPremulPixel(cr);
    ForEach(rc, [px](DWORD& d) { d = BlendOver(d, px); });
  }
  // Draws a one-pixel frame inside rc; the side strips skip the top and bottom rows so corner
  // pixels are blended once, e.g. rc (0,0,10,5) gives rows 0 and 4 full width and columns 0 and 9
  // over rows 1 to 3.
  void DrawRectangle(LPCRECT rc, COLORREF cr) override {
    CRect r(*rc);
    FillRect(CRect(r.left, r.top, r.right, r.top + 1), cr);
    FillRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), cr);
    FillRect(CRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), cr);
    FillRect(CRect(r.right - 1, r.top + 1, r.right, r.bottom - 1), cr);
  }
  void Clear(LPCRECT rc) override {
    ForEach(rc, [](DWORD& d) { d = 0; });
  }

  void DrawBitmap(LPCRECT rcDst, IBitmap* bmp, int xSrc, int ySrc, BYTE alpha) override {
    if (!bmp) return;
    CRect dst(*rcDst);
    // The source rectangle has the destination's size, so the copy is 1:1 starting at (xSrc,
    // ySrc).
    CRect s(xSrc, ySrc, xSrc + dst.Width(), ySrc + dst.Height());
    // Parts of the request outside the bitmap are cut away from both rectangles before drawing.
    if (!ClipToSource(&dst, &s, CSize(bmp->Width(), bmp->Height()))) return;
    Stretch(dst, bmp, s, alpha);
  }

  void DrawBitmapEx(LPCRECT rcDst, IBitmap* bmp, LPCRECT rcSrc, UINT mode, BYTE alpha) override {
    if (!bmp) return;
    CRect dst(*rcDst), src(*rcSrc);
    if (dst.IsRectEmpty() || src.IsRectEmpty()) return;
    // Tiles step by the source size and trim the last row and column; e.g. a 25-wide destination
    // with a 10-wide source gives cells 10, 10 and 5 wide, each copied 1:1 from the source's
    // top-left.
    if (mode == EM_TILE) {
      for (int y = dst.top; y < dst.bottom; y += src.Height()) {
        for (int x = dst.left; x < dst.right; x += src.Width()) {
          CRect cell(x, y, std::min<int>(x + src.Width(), dst.right),
                     std::min<int>(y + src.Height(), dst.bottom));
          Stretch(cell, bmp,
                  CRect(src.left, src.top, src.left + cell.Width(), src.top + cell.Height()),
                  alpha);
        }
      }
      return;
    }
    // Draws unscaled at the top-left, covering the smaller of the source and destination sizes in
    // each direction.
    if (mode == EM_NULL) {
      DrawBitmap(CRect(dst.left, dst.top, dst.left + std::min(dst.Width(), src.Width()),
                       dst.top + std::min(dst.Height(), src.Height())),
                 bmp, src.left, src.top, alpha);
      return;
    }
    // Any other mode stretches the whole source over the whole destination.
    Stretch(dst, bmp, src, alpha);
  }

  // Splits both rectangles into a 3x3 grid at the margins; corners keep their source size, edges
  // and centre stretch or tile to fill.
  void DrawBitmap9Patch(LPCRECT rcDst, IBitmap* bmp, LPCRECT rcSrc, LPCRECT margins, UINT mode,
                        BYTE alpha) override {
    if (!bmp) return;
    CRect d(*rcDst), s(*rcSrc), m(*margins);
    // Column and row boundaries in the destination: outer edge, inner edge of the near margin,
    // inner edge of the far margin, outer edge.
    int dx[4] = {d.left, d.left + m.left, d.right - m.right, d.right};
    int dy[4] = {d.top, d.top + m.top, d.bottom - m.bottom, d.bottom};
    int sx[4] = {s.left, s.left + m.left, s.right - m.right, s.right};
    int sy[4] = {s.top, s.top + m.top, s.bottom - m.bottom, s.bottom};
    // When the destination is narrower than both margins, the middle column collapses to the
    // centre and each corner is squeezed into half the width; e.g. width 10 with margins 8 and 8
    // puts both inner edges at 5.
    if (dx[1] > dx[2]) dx[1] = dx[2] = (d.left + d.right) / 2;
    if (dy[1] > dy[2]) dy[1] = dy[2] = (d.top + d.bottom) / 2;
    // Cells that come out empty on either side, such as a zero margin, are skipped.
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        CRect rd(dx[i], dy[j], dx[i + 1], dy[j + 1]);
        CRect rs(sx[i], sy[j], sx[i + 1], sy[j + 1]);
        if (rd.IsRectEmpty() || rs.IsRectEmpty()) continue;
        // Only the cells touching the middle row or column use the requested mode; the four
        // corners always stretch.
        DrawBitmapEx(rd, bmp, rs, (i == 1 || j == 1) ? mode : static_cast<UINT>(EM_STRETCH), alpha);
      }
    }
  }

  void SelectFont(IFont* font) override {
    // Select before dropping the old font: GDI won't delete a selected font.
    HFONT h = font ? font->GetFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // After the first choice, plain SelectObject is used so fontSelected_ keeps the DC's original
    // font to put back when the target is destroyed.
    if (fontSelected_) {
      SelectObject(dc_.get(), h);
    } else {
      fontSelected_ = base::ScopedSelectObject(dc_.get(), h);
    }
    // Holding the font reference keeps its HFONT alive while it is selected.
    font_ = font;
  }
  IFont* GetCurrentFont() const override { return font_; }
  void SetTextColor(COLORREF cr) override { textColor_ = cr; }
  COLORREF GetTextColor() const override { return textColor_; }

  // Text is drawn through a coverage mask so it can be alpha-blended over premultiplied pixels,
  // which plain GDI text output can't do.
  int DrawText(LPCWSTR text, int len, LPRECT rc, UINT format) override {
    if (!text) return 0;
    if (len < 0) len = static_cast<int>(wcslen(text));
    // Measuring goes straight to GDI on the target's DC with its selected font; no pixels change.
    if (format & DT_CALCRECT) return ::DrawTextW(dc_.get(), text, len, rc, format);
    CRect r(*rc);
    CRect dev = ToDevice(r);
    CRect vis;
    // Nothing is drawn when the text lies wholly outside the clip or is empty.
    if (!vis.IntersectRect(dev, clips_.back()) || len == 0) return 0;
    // Draw white on black into a scratch DIB, then use it as coverage.
    SBitmap_GDI scratch(nullptr);
    // The scratch bitmap is the device rectangle's size, so the text is laid out in its own local
    // coordinates starting at 0,0.
    if (!scratch.Init(dev.Width(), dev.Height(), nullptr) || !scratch.Bits()) return 0;
    int ret = 0;
    {
      // The block makes the scratch DC release its bitmap and font before the coverage pixels are
      // read.
      base::ScopedCreateDC sdc(CreateCompatibleDC(nullptr));
      base::ScopedSelectObject bitmap(sdc.get(), scratch.GetHBITMAP());
      base::ScopedSelectObject font(sdc.get(),
                                    font_ ? font_->GetFont() : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(sdc.get(), TRANSPARENT);
      ::SetTextColor(sdc.get(), RGB(255, 255, 255));
      // Same width and height as rc, so line breaking and alignment match those of the requested
      // rectangle.
      CRect local(0, 0, r.Width(), r.Height());
      ret = ::DrawTextW(sdc.get(), text, len, &local, format & ~DT_CALCRECT);
      // Flushes GDI so the text is in scratch's memory before the loop reads it.
      GdiFlush();
    }
    // Text colour alpha comes from the colour's top byte; the default set below is opaque black.
    DWORD a = GetAValue(textColor_);
    DWORD cr = textColor_;
    DWORD* dst = Bmp()->Bits();
    int bw = Bmp()->Width();
    const DWORD* cov = scratch.Bits();
    for (int y = vis.top; y < vis.bottom; ++y) {
      for (int x = vis.left; x < vis.right; ++x) {
        DWORD c = cov[(y - dev.top) * dev.Width() + (x - dev.left)];
        // Coverage is the brightest of the three channels, since subpixel-smoothed text can give
        // each channel a different value.
        DWORD cv = std::max(std::max((c >> 16) & 0xFF, (c >> 8) & 0xFF), c & 0xFF);
        if (!cv) continue;
        // Coverage times text alpha gives the pixel's alpha; e.g. coverage 128 with an opaque
        // colour gives pa=128 and a red of 200 becomes 200*128/255=100.
        DWORD pa = cv * a / 255;
        DWORD px = (pa << 24) | ((GetRValue(cr) * pa / 255) << 16) |
                   ((GetGValue(cr) * pa / 255) << 8) | (GetBValue(cr) * pa / 255);
        DWORD& d = dst[y * bw + x];
        d = BlendOver(d, px);
      }
    }
    // Returns what DrawTextW reported for the scratch rendering.
    return ret;
  }

  CSize MeasureText(LPCWSTR text, int len) override {
    if (!text) return CSize();
    if (len < 0) len = static_cast<int>(wcslen(text));
    SIZE sz = {};
    // Measures one line with the target's currently selected font; format flags play no part.
    GetTextExtentPoint32W(dc_.get(), text, len, &sz);
    return CSize(sz);
  }

  // Copies pixels from another target's bitmap, whose logical coordinates are turned into its
  // bitmap pixels by adding its viewport origin.
  void BitBlt(LPCRECT rcDst, IRenderTarget* src, int xSrc, int ySrc, DWORD rop) override {
    if (!src) return;
    IBitmap* sb = src->GetCurrentBitmap();
    CPoint so = src->GetViewportOrg();
    CRect dst(*rcDst);
    CRect sv(xSrc + so.x, ySrc + so.y, xSrc + so.x + dst.Width(), ySrc + so.y + dst.Height());
    // Clipping to the source bitmap also shrinks the destination, so only existing source pixels
    // are read.
    if (!ClipToSource(&dst, &sv, CSize(sb->Width(), sb->Height()))) return;
    const DWORD* sp = static_cast<const DWORD*>(sb->GetPixelBits());
    int sw = sb->Width();
    GdiFlush();
    // SRCCOPY replaces pixels, alpha included; every other rop value blends the source over the
    // destination.
    if (rop == SRCCOPY) {
      ForEachXY(dst, [&](DWORD& d, int x, int y) {
        d = sp[(sv.top + y - dst.top) * sw + sv.left + x - dst.left];
      });
    } else {
      // x and y are logical, so x - dst.left is the offset within the destination, which equals
      // the offset within sv.
      ForEachXY(dst, [&](DWORD& d, int x, int y) {
        d = BlendOver(d, sp[(sv.top + y - dst.top) * sw + sv.left + x - dst.left]);
      });
    }
  }

  void AlphaBlend(LPCRECT rcDst, IRenderTarget* src, LPCRECT rcSrc, BYTE alpha) override {
    if (!src) return;
    CRect s(*rcSrc);
    CPoint so = src->GetViewportOrg();
    // The source rectangle is moved from the source's logical coordinates into its bitmap pixels
    // before stretching.
    s.OffsetRect(so.x, so.y);
    DrawBitmapEx(rcDst, src->GetCurrentBitmap(), s, EM_STRETCH, alpha);
  }

  IBitmap* GetCurrentBitmap() override { return bmp_; }
  // Flushing on both hand-over and return keeps GDI calls made through this DC and the pixel loops
  // from seeing stale pixels.
  HDC GetDC() override {
    GdiFlush();
    return dc_.get();
  }
  void ReturnDC(HDC) override { GdiFlush(); }

 private:
  SBitmap_GDI* Bmp() const { return static_cast<SBitmap_GDI*>(bmp_.get()); }

  // Logical to device: with origin (10,5), logical (0,0,4,4) becomes (10,5,14,9).
  CRect ToDevice(LPCRECT rc) const {
    CRect r(*rc);
    r.OffsetRect(org_.x, org_.y);
    return r;
  }

  // The DC's clip region follows the top of the clip stack, so GDI drawing through GetDC is
  // clipped like the pixel loops.
  void ApplyClip() {
    base::ScopedRegion rgn(CreateRectRgnIndirect(&clips_.back()));
    SelectClipRgn(dc_.get(), rgn.get());
  }

  // For operations that need only the pixel, not its position.
  template <class F>
  void ForEach(LPCRECT rc, F f) {
    ForEachXY(*rc, [&f](DWORD& d, int, int) { f(d); });
  }

  // Calls f(pixel, x, y) for the logical rectangle's visible pixels; x, y
  // are logical.
  template <class F>
  void ForEachXY(const RECT& rc, F f) {
    // An empty (0x0) target has no bits and draws nothing.
    DWORD* bits = Bmp()->Bits();
    if (!bits) return;
    GdiFlush();
    // Work happens in device pixels, intersected with the current clip; each pixel is visited
    // once.
    CRect dev = ToDevice(&rc);
    CRect vis;
    if (!vis.IntersectRect(dev, clips_.back())) return;
    int bw = Bmp()->Width();
    for (int y = vis.top; y < vis.bottom; ++y) {
      DWORD* row = bits + y * bw;
      for (int x = vis.left; x < vis.right; ++x) f(row[x], x - org_.x, y - org_.y);
    }
  }

  // Nearest-neighbour scaling of src (bitmap pixels) into dst (logical).
  // The source column of each destination column (and row) is worked out
  // once, not per pixel.
  void Stretch(const CRect& dst, IBitmap* bmp, const CRect& src, BYTE alpha) {
    // Empty rectangles would give a zero divisor below, so they return early.
    if (dst.IsRectEmpty() || src.IsRectEmpty()) return;
    const DWORD* sp = static_cast<const DWORD*>(bmp->GetPixelBits());
    if (!sp) return;
    DWORD* bits = Bmp()->Bits();
    if (!bits) return;
    GdiFlush();
    CRect vis;
    // Only destination pixels inside the current clip are visited.
    if (!vis.IntersectRect(ToDevice(&dst), clips_.back())) return;
    const int sw = bmp->Width(), sh = bmp->Height();
    const int dw = dst.Width(), dh = dst.Height();
    // Logical x of device column vis.left is vis.left - org_.x.
    std::vector<int> cols(static_cast<size_t>(vis.Width()));
    // Each column's source index is src.left + offset*srcWidth/dstWidth; e.g. a 4-wide destination
    // from a 2-wide source maps offsets 0..3 to source columns 0,0,1,1.
    for (int x = vis.left; x < vis.right; ++x) {
      // 64-bit offsets keep offset*srcWidth from overflowing int on large images.
      const long long lx = x - org_.x - dst.left;
      cols[x - vis.left] = src.left + static_cast<int>(lx * src.Width() / dw);
    }
    const int bw = Bmp()->Width();
    for (int y = vis.top; y < vis.bottom; ++y) {
      const long long ly = y - org_.y - dst.top;
      const int sy = src.top + static_cast<int>(ly * src.Height() / dh);
      // Source rows outside the bitmap are skipped, leaving those destination pixels unchanged.
      if (sy < 0 || sy >= sh) continue;
      const DWORD* srow = sp + static_cast<size_t>(sy) * sw;
      DWORD* row = bits + static_cast<size_t>(y) * bw;
      for (int x = vis.left; x < vis.right; ++x) {
        const int sx = cols[x - vis.left];
        // Same for columns: a source rectangle past the bitmap draws nothing there.
        if (sx < 0 || sx >= sw) continue;
        DWORD& d = row[x];
        // The whole premultiplied pixel is scaled by alpha first, then blended over.
        d = BlendOver(d, ScalePixel(srow[sx], alpha));
      }
    }
  }

  // The bitmap and font outlive their selections, and the DC outlives both
  // selections: GDI frees neither a selected object nor what a DC still holds.
  CAutoRefPtr<IBitmap> bmp_;
  // Kept so the selected HFONT stays alive; null means the stock GUI font is in use.
  CAutoRefPtr<IFont> font_;
  // Declared after bmp_ and font_ so it is destroyed before them, and before the selections so it
  // outlives both.
  base::ScopedCreateDC dc_;
  base::ScopedSelectObject bmpSelected_;
  base::ScopedSelectObject fontSelected_;  // the first font chosen, the DC's own put back
  // Logical-to-device offset added by ToDevice and mirrored in the DC.
  CPoint org_;
  // Stack of device-space clip rectangles, each inside the one below; Resize leaves exactly one.
  std::vector<CRect> clips_;
  // Opaque black until SetTextColor is called.
  COLORREF textColor_ = RGBA(0, 0, 0, 255);
};

}  // namespace

SRenderFactory_GDI::SRenderFactory_GDI() = default;
SRenderFactory_GDI::~SRenderFactory_GDI() = default;

IImgDecoderFactory* SRenderFactory_GDI::GetImgDecoderFactory() { return decoder_; }
void SRenderFactory_GDI::SetImgDecoderFactory(IImgDecoderFactory* factory) { decoder_ = factory; }

// Always succeeds once out is given; the target uses the factory's decoder for its bitmaps.
bool SRenderFactory_GDI::CreateRenderTarget(IRenderTarget** out, int w, int h) {
  if (!out) return false;
  *out = new SRenderTarget_GDI(decoder_, w, h);
  return true;
}

bool SRenderFactory_GDI::CreateBitmap(IBitmap** out) {
  if (!out) return false;
  *out = new SBitmap_GDI(decoder_);
  return true;
}

bool SRenderFactory_GDI::CreateFont(IFont** out, const LOGFONTW& lf) {
  if (!out) return false;
  SFont_GDI* f = new SFont_GDI(lf);
  // A LOGFONTW that GDI can't turn into a font makes no IFont: the object is released and out set
  // to null.
  if (!f->GetFont()) {
    f->Release();
    *out = nullptr;
    return false;
  }
  *out = f;
  return true;
}

namespace {

// A 1x1 PNG the warm-up thread decodes.
const BYTE kTinyPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                         0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                         0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
                         0x0B, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0x00, 0x02, 0x00,
                         0x00, 0x05, 0x00, 0x01, 0xE9, 0xFA, 0xDC, 0xD8, 0x00, 0x00, 0x00, 0x00,
                         0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Premultiplied, as the kit's bitmaps are.
bool DecodeWith(IWICImagingFactory* factory, const void* data, size_t size, int* w, int* h,
                std::vector<BYTE>* pixels) {
  // Premultiplied output matches what SBitmap_GDI and the pixel loops assume.
  base::ImageDecodeOptions options;
  options.premultiplied = true;
  options.max_side = 32767;
  base::ImageSize got;
  // The callback learns the decoded size, allocates zeroed 4-byte-per-pixel storage and hands the
  // decoder the buffer to write into.
  if (!base::DecodeImage(factory, data, size, options, [pixels, &got](base::ImageSize size) {
        got = size;
        pixels->assign(static_cast<size_t>(size.width) * size.height * 4, 0);
        return static_cast<void*>(pixels->data());
      })) {
    return false;
  }
  *w = static_cast<int>(got.width);
  *h = static_cast<int>(got.height);
  return true;
}

DWORD WINAPI WarmUpProc(void*) {
  // The warm-up thread makes its own multithreaded factory; if none can be made it exits with 1.
  base::ScopedImagingFactory imaging(COINIT_MULTITHREADED);
  if (!imaging.get()) return 1;
  int w = 0, h = 0;
  std::vector<BYTE> px;
  // Only the decode itself matters here; its result is discarded.
  DecodeWith(imaging.get(), kTinyPng, sizeof(kTinyPng), &w, &h, &px);
  return 0;
}

}  // namespace

// Records the creating thread as the home thread, the only one that reuses a cached factory.
SImgDecoderFactory_WIC::SImgDecoderFactory_WIC() : factory_thread_(GetCurrentThreadId()) {}

SImgDecoderFactory_WIC::~SImgDecoderFactory_WIC() {
  // Waits for the warm-up thread so it doesn't outlive the object.
  if (warm_thread_) WaitForSingleObject(warm_thread_.get(), INFINITE);
  // Neither the factory nor its thread's COM can be undone from another
  // thread: both are left.
  if (factory_thread_ != GetCurrentThreadId()) static_cast<void>(home_.release());
}

bool SImgDecoderFactory_WIC::WarmUp() {
  // Repeated calls start no second thread.
  if (warm_thread_) return true;
  warm_thread_.reset(CreateThread(nullptr, 0, WarmUpProc, nullptr, 0, nullptr));
  return warm_thread_.is_valid();
}

bool SImgDecoderFactory_WIC::Decode(const void* data, size_t size, int* w, int* h,
                                    std::vector<BYTE>* pixels) {
  // Null, empty, or data over 0x7FFFFFFF bytes is refused before any decoder is made.
  if (!data || !size || size > 0x7FFFFFFF) return false;
  if (GetCurrentThreadId() != factory_thread_) {
    // Other threads get a fresh apartment-threaded factory for each call, released when the call
    // returns.
    base::ScopedImagingFactory own(COINIT_APARTMENTTHREADED);  // this decode's only
    return DecodeWith(own.get(), data, size, w, h, pixels);
  }
  // The home thread keeps its factory; one that couldn't be made is tried again.
  if (!home_ || !home_->get())
    home_ = std::make_unique<base::ScopedImagingFactory>(COINIT_APARTMENTTHREADED);
  // The cached factory is reused on every later home-thread decode.
  return DecodeWith(home_->get(), data, size, w, h, pixels);
}

}  // namespace SOUI
