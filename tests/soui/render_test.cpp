// Render targets and bitmaps: premultiplied pixels, clipping, viewport,
// blits and zero sizes.
#include "kit_fixture.h"

#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"

using namespace SOUI;

namespace {

// EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
// returns a value. On failure the returned pointer may be null.
CAutoRefPtr<IRenderTarget> MakeRT(IRenderFactory* f, int w, int h) {
  CAutoRefPtr<IRenderTarget> rt;
  EXPECT_TRUE(f->CreateRenderTarget(&rt, w, h));
  return rt;
}

// px must hold at least w*h values, given row by row from the top as the initial pixels.
CAutoRefPtr<IBitmap> MakeBitmap(IRenderFactory* f, int w, int h, const std::vector<DWORD>& px) {
  CAutoRefPtr<IBitmap> bmp;
  EXPECT_TRUE(f->CreateBitmap(&bmp));
  EXPECT_TRUE(bmp->Init(w, h, px.data()));
  return bmp;
}

}  // namespace

// For 3x2 pixels, row 0 is 1,2,3 and row 1 is 4,5,6. bits[i] == px[i] for every i only if rows are
// stored top-down with a 12-byte stride and no padding.
TEST_F(KitTest, BitmapPixelsAreTopDownWithWidthTimesFourStride) {
  std::vector<DWORD> px = {1, 2, 3, 4, 5, 6};
  CAutoRefPtr<IBitmap> bmp = MakeBitmap(factory_, 3, 2, px);
  EXPECT_EQ(bmp->Width(), 3);
  EXPECT_EQ(bmp->Height(), 2);
  const DWORD* bits = static_cast<const DWORD*>(bmp->LockPixelBits());
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bits[i], px[i]) << i;
  // Every LockPixelBits is paired with UnlockPixelBits. The const_cast only matches the parameter
  // type.
  bmp->UnlockPixelBits(const_cast<DWORD*>(bits));
}

TEST_F(KitTest, ZeroSizeTargetsAndBitmapsAreTolerated) {
  CAutoRefPtr<IRenderTarget> rt = MakeRT(factory_, 0, 0);
  CRect rc(0, 0, 10, 10);
  // On a 0x0 target, fills, text and blits in either direction do nothing and do not fail. The
  // bitmap has no pixel memory, so LockPixelBits yields null.
  rt->FillSolidRect(&rc, RGBA(1, 2, 3, 255));
  rt->DrawText(L"abc", -1, &rc, DT_LEFT);
  CAutoRefPtr<IRenderTarget> other = MakeRT(factory_, 4, 4);
  rt->BitBlt(&rc, other, 0, 0);
  other->BitBlt(&rc, rt, 0, 0);
  EXPECT_EQ(rt->GetCurrentBitmap()->LockPixelBits(), nullptr);
  EXPECT_EQ(rt->GetSize(), CSize(0, 0));
  // After growing to 2x2, the same 10x10 fill is clipped to the surface. Opaque RGB 1,2,3 is
  // stored as ARGB 0xFF010203.
  EXPECT_TRUE(rt->Resize(CSize(2, 2)));
  rt->FillSolidRect(&rc, RGBA(1, 2, 3, 255));
  EXPECT_EQ(PixelAt(rt, 1, 1), 0xFF010203u);
  // A zero in either dimension, as in 0x5, again leaves no pixel memory.
  EXPECT_TRUE(rt->Resize(CSize(0, 5)));
  EXPECT_EQ(rt->GetCurrentBitmap()->LockPixelBits(), nullptr);
}

TEST_F(KitTest, FillsArePremultipliedAndBlended) {
  CAutoRefPtr<IRenderTarget> rt = MakeRT(factory_, 4, 1);
  CRect all(0, 0, 4, 1);
  rt->FillSolidRect(&all, RGBA(255, 0, 0, 128));
  // Red 255 at alpha 128 premultiplies to 255*128/255 = 128 = 0x80, giving 0x80800000.
  EXPECT_EQ(PixelAt(rt, 0, 0), 0x80800000u);
  // Source-over: half blue on half red.
  rt->FillRect(CRect(1, 0, 2, 1), RGBA(0, 0, 255, 128));
  DWORD p = PixelAt(rt, 1, 0);
  EXPECT_EQ(p >> 24, 0xC0u) << std::hex << p;  // 128 + 128 * 127 / 255
  // Blue comes only from the source's premultiplied 0x80, because the destination had no blue.
  EXPECT_EQ(p & 0xFF, 0x80u);
  // FillSolidRect replaces, alpha included.
  rt->FillSolidRect(CRect(2, 0, 3, 1), RGBA(9, 9, 9, 0));
  // Alpha 0 zeroes all channels, so the stored value is 0 whatever the colour.
  EXPECT_EQ(PixelAt(rt, 2, 0), 0u);
}

TEST_F(KitTest, ViewportOriginAndClipApplyToEveryDrawing) {
  CAutoRefPtr<IRenderTarget> rt = MakeRT(factory_, 10, 10);
  // With origin (-5,-5), logical (5,5) lands on pixel (0,0).
  rt->SetViewportOrg(CPoint(-5, -5));
  rt->FillSolidRect(CRect(5, 5, 6, 6), RGBA(0, 0, 255, 255));
  EXPECT_EQ(PixelAt(rt, 0, 0), 0xFF0000FFu);
  rt->SetViewportOrg(CPoint(0, 0));
  // The clip is in logical coordinates with exclusive right and bottom edges, so pixels
  // (2,2)..(3,3) are drawn and (4,4) is not.
  rt->PushClipRect(CRect(2, 2, 4, 4));
  rt->FillSolidRect(CRect(0, 0, 10, 10), RGBA(0, 255, 0, 255));
  EXPECT_EQ(PixelAt(rt, 1, 1), 0u);
  EXPECT_EQ(PixelAt(rt, 2, 2), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(rt, 4, 4), 0u);
  EXPECT_EQ(rt->GetClipBox(), CRect(2, 2, 4, 4));
  rt->PopClip();
  // After PopClip the whole surface can be drawn again.
  rt->FillSolidRect(CRect(9, 9, 10, 10), RGBA(0, 255, 0, 255));
  EXPECT_EQ(PixelAt(rt, 9, 9), 0xFF00FF00u);
}

TEST_F(KitTest, BitmapsDrawWithConstantAlphaOverPerPixelAlpha) {
  // Opaque red and half-transparent green (premultiplied).
  CAutoRefPtr<IBitmap> bmp = MakeBitmap(factory_, 2, 1, {0xFFFF0000u, 0x80008000u});
  CAutoRefPtr<IRenderTarget> rt = MakeRT(factory_, 2, 1);
  rt->DrawBitmap(CRect(0, 0, 2, 1), bmp, 0, 0, 255);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(rt, 1, 0), 0x80008000u);
  rt->Clear(CRect(0, 0, 2, 1));
  // Constant alpha 128 scales each premultiplied channel: 0xFF*128/255 = 0x80 and 0x80*128/255 =
  // 0x40.
  rt->DrawBitmap(CRect(0, 0, 2, 1), bmp, 0, 0, 128);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0x80800000u);
  EXPECT_EQ(PixelAt(rt, 1, 0), 0x40004000u);
  // Partial drawing from a source offset.
  rt->Clear(CRect(0, 0, 2, 1));
  // Source offset (1,0) with a 1-pixel-wide destination copies only the green pixel. Target pixel
  // (1,0) stays cleared.
  rt->DrawBitmap(CRect(0, 0, 1, 1), bmp, 1, 0, 255);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0x80008000u);
  EXPECT_EQ(PixelAt(rt, 1, 0), 0u);
}

TEST_F(KitTest, StretchAndNineGridKeepCorners) {
  // 3x3 source: distinct corners, grey middle.
  const DWORD a = 0xFF0000FFu, b = 0xFF00FF00u, c = 0xFFFF0000u, d = 0xFFFFFFFFu, m = 0xFF808080u;
  CAutoRefPtr<IBitmap> bmp = MakeBitmap(factory_, 3, 3, {a, m, b, m, m, m, c, m, d});
  CAutoRefPtr<IRenderTarget> rt = MakeRT(factory_, 10, 10);
  // Margins of 1 on every side keep the 1x1 corners at the 10x10 corners and stretch edges and
  // middle across the 8 pixels between. (1,0) lies on the top edge, whose source pixel is m.
  rt->DrawBitmap9Patch(CRect(0, 0, 10, 10), bmp, CRect(0, 0, 3, 3), CRect(1, 1, 1, 1), EM_STRETCH);
  EXPECT_EQ(PixelAt(rt, 0, 0), a);
  EXPECT_EQ(PixelAt(rt, 9, 0), b);
  EXPECT_EQ(PixelAt(rt, 0, 9), c);
  EXPECT_EQ(PixelAt(rt, 9, 9), d);
  EXPECT_EQ(PixelAt(rt, 5, 5), m);
  EXPECT_EQ(PixelAt(rt, 1, 0), m);
  rt->Clear(CRect(0, 0, 10, 10));
  // Stretching 3x3 to 6x6 gives each source pixel a 2x2 block: (1,1) is in a's block and (5,5) in
  // d's.
  rt->DrawBitmapEx(CRect(0, 0, 6, 6), bmp, CRect(0, 0, 3, 3), EM_STRETCH);
  EXPECT_EQ(PixelAt(rt, 1, 1), a);
  EXPECT_EQ(PixelAt(rt, 5, 5), d);
  rt->Clear(CRect(0, 0, 10, 10));
  // Tiling repeats the source at 0 and 3 on each axis. (3,3) starts the second tile with a, and
  // (5,5) is that tile's d.
  rt->DrawBitmapEx(CRect(0, 0, 6, 6), bmp, CRect(0, 0, 3, 3), EM_TILE);
  EXPECT_EQ(PixelAt(rt, 3, 3), a);
  EXPECT_EQ(PixelAt(rt, 5, 5), d);
}

TEST_F(KitTest, BitBltCopiesAlphaAndHonoursBothOrigins) {
  CAutoRefPtr<IRenderTarget> src = MakeRT(factory_, 4, 4);
  src->FillSolidRect(CRect(2, 2, 3, 3), RGBA(0, 0, 255, 64));
  src->SetViewportOrg(CPoint(-10, -10));  // logical (12,12) is pixel (2,2)
  CAutoRefPtr<IRenderTarget> dst = MakeRT(factory_, 4, 4);
  dst->FillSolidRect(CRect(0, 0, 4, 4), RGBA(255, 0, 0, 255));
  dst->SetViewportOrg(CPoint(-100, -100));
  // Logical (100,100) is dst pixel (0,0). SRCCOPY replaces the red with src's premultiplied pixel,
  // alpha included: 255*64/255 = 0x40 gives 0x40000040.
  dst->BitBlt(CRect(100, 100, 101, 101), src, 12, 12, SRCCOPY);
  EXPECT_EQ(PixelAt(dst, 0, 0), 0x40000040u);
  EXPECT_EQ(PixelAt(dst, 1, 1), 0xFFFF0000u);
  // Reads outside the source copy nothing.
  dst->BitBlt(CRect(101, 101, 102, 102), src, 50, 50, SRCCOPY);
  EXPECT_EQ(PixelAt(dst, 1, 1), 0xFFFF0000u);
  dst->SetViewportOrg(CPoint(0, 0));
  // AlphaBlend composites source-over. Alpha stays 0xFF, red becomes 255*(255-64)/255 = 191 =
  // 0xBF, and blue is 0x40.
  dst->AlphaBlend(CRect(3, 3, 4, 4), src, CRect(12, 12, 13, 13), 255);
  EXPECT_EQ(PixelAt(dst, 3, 3), 0xFFBF0040u);
}

TEST_F(KitTest, TextKeepsPerPixelAlpha) {
  CAutoRefPtr<IRenderTarget> rt = MakeRT(factory_, 60, 30);
  CRect all(0, 0, 60, 30);
  // Only the top half gets the half-transparent red; the bottom half stays zero.
  rt->FillSolidRect(CRect(0, 0, 60, 15), RGBA(255, 0, 0, 128));
  rt->SelectFont(app_->GetFont(L"size:24,bold:1"));
  rt->SetTextColor(RGBA(255, 255, 255, 255));
  rt->DrawText(L"WWW", -1, &all, DT_LEFT | DT_TOP | DT_SINGLELINE);
  int opaque = 0, keptBackground = 0, cleared = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      DWORD p = PixelAt(rt, x, y);
      // Lower bounds are used instead of exact counts because the glyph shapes are not fixed by
      // the test.
      if (p == 0xFFFFFFFFu) ++opaque;
      if (y < 15 && p == 0x80800000u) ++keptBackground;
      if (y >= 15 && p == 0) ++cleared;
      // Premultiplied: no channel above alpha.
      DWORD al = p >> 24;
      EXPECT_LE((p >> 16) & 0xFF, al);
      EXPECT_LE(p & 0xFF, al);
    }
  }
  EXPECT_GT(opaque, 10);           // the glyphs
  EXPECT_GT(keptBackground, 100);  // background between glyphs keeps its alpha
  EXPECT_GT(cleared, 100);         // transparent stays transparent
  CSize sz = rt->MeasureText(L"WWW", 3);
  EXPECT_GT(sz.cx, 20);
  EXPECT_GT(sz.cy, 10);
}

TEST_F(KitTest, WicDecodesTheSameAfterWarmUpAndOnAnotherThread) {
  std::string png;
  ASSERT_TRUE(app_->GetRawBuffer(L"PNG:DOT", &png));
  CAutoRefPtr<SImgDecoderFactory_WIC> wic;
  wic.Attach(new SImgDecoderFactory_WIC);
  EXPECT_TRUE(wic->WarmUp());
  // 16 bytes, four per pixel, for the 2x2 image. Each decode must return exactly these.
  const std::vector<BYTE> want = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x80,
                                  0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int round = 0; round < 2; ++round) {  // the second reuses the factory
    SCOPED_TRACE(round);
    int w = 0, h = 0;
    std::vector<BYTE> px;
    ASSERT_TRUE(wic->Decode(png.data(), png.size(), &w, &h, &px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px, want);
  }
  int w = 0, h = 0;
  std::vector<BYTE> px;
  bool ok = false;
  // This thread initialises COM itself before using a factory created on the test thread.
  std::thread other([&] {
    base::ScopedComInitializer com(COINIT_MULTITHREADED);
    ok = wic->Decode(png.data(), png.size(), &w, &h, &px);
  });
  other.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(px, want);
  int bw = 0, bh = 0;
  // Bytes that are no image make Decode fail; 12 is the length of the text.
  EXPECT_FALSE(wic->Decode("not an image", 12, &bw, &bh, &px));
}

// On a thread without COM the decoder starts COM for itself and ends it again
// once done, so the thread is left free to pick its own apartment.
TEST_F(KitTest, WicLeavesNoComBehindOnThreadsThatHadNone) {
  std::string png;
  ASSERT_TRUE(app_->GetRawBuffer(L"PNG:DOT", &png));
  auto decode = [&png](SImgDecoderFactory_WIC* wic) {
    int w = 0, h = 0;
    std::vector<BYTE> px;
    return wic->Decode(png.data(), png.size(), &w, &h, &px) && w == 2 && h == 2;
  };
  // COM's state on the calling thread: S_OK when nothing is left initialised.
  auto fresh = [] { return base::ScopedComInitializer(COINIT_MULTITHREADED).result(); };
  bool home_decoded = false, away_decoded = false;
  HRESULT home_after = E_FAIL, away_after = E_FAIL;
  std::thread home([&] {
    {
      CAutoRefPtr<SImgDecoderFactory_WIC> wic;  // its own thread: the factory is kept
      wic.Attach(new SImgDecoderFactory_WIC);
      home_decoded = decode(wic) && decode(wic);
    }
    // fresh() runs after the inner scope has released the factory, so it checks that both the
    // decoding and the release left COM uninitialised.
    home_after = fresh();
  });
  home.join();
  CAutoRefPtr<SImgDecoderFactory_WIC> shared;  // made here, decoding elsewhere
  shared.Attach(new SImgDecoderFactory_WIC);
  std::thread away([&] {
    // This thread never initialises COM itself, so the decoder must start and end it during the
    // call.
    away_decoded = decode(shared);
    away_after = fresh();
  });
  away.join();
  EXPECT_TRUE(home_decoded);
  EXPECT_TRUE(away_decoded);
  EXPECT_EQ(home_after, S_OK);
  // S_OK from the fresh initialisation means nothing was still initialised on either thread.
  EXPECT_EQ(away_after, S_OK);
}

TEST_F(KitTest, WicDecodesPngResourcePremultiplied) {
  CAutoRefPtr<IBitmap> bmp;
  // Attach adopts the returned pointer without adding a reference.
  bmp.Attach(app_->LoadImage(L"PNG:DOT"));
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->Size(), CSize(2, 2));
  const DWORD* px = static_cast<const DWORD*>(bmp->LockPixelBits());
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // The half-transparent green comes back premultiplied, as 0x80008000.
  EXPECT_EQ(px[1], 0x80008000u);
  EXPECT_EQ(px[2], 0u);
  EXPECT_EQ(px[3], 0xFFFFFFFFu);
  bmp->UnlockPixelBits(const_cast<DWORD*>(px));
  // Both a resource that is not a PNG and a missing name yield null.
  EXPECT_EQ(app_->LoadImage(L"PNG:NOTPNG"), nullptr);
  EXPECT_EQ(app_->LoadImage(L"PNG:ABSENT"), nullptr);
}
