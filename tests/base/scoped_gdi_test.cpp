#include "base/scoped_gdi.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

namespace {

TEST(ScopedGdi, ObjectsAndDCsAreFreedWithTheirOwner) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(brush, nullptr);
  ASSERT_NE(dc, nullptr);
  {
    base::ScopedBrush owned_brush(brush);
    base::ScopedCreateDC owned_dc(dc);
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  }
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(GetObjectType(dc), 0u);

  base::ScopedGetDC screen(nullptr);
  EXPECT_TRUE(screen);
  EXPECT_EQ(GetObjectType(screen.get()), static_cast<DWORD>(OBJ_DC));
}

// GDI refuses to delete a bitmap while a DC has it selected: only a selection
// that was put back lets the bitmap go.
TEST(ScopedGdi, SelectionIsPutBackWhenItEnds) {
  base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BITMAP);
  base::ScopedBitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
  ASSERT_TRUE(bitmap);
  {
    base::ScopedSelectObject selected(dc.get(), bitmap.get());
    EXPECT_TRUE(selected);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
    base::ScopedSelectObject moved(std::move(selected));  // the move puts nothing back
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), original);
  EXPECT_TRUE(bitmap.close());

  base::ScopedSelectObject none(dc.get(), nullptr);
  EXPECT_FALSE(none);
}

// The header describes a 32-bit bitmap whose first row in memory is the top one.
TEST(ScopedGdi, TopDownBitmapInfoPutsTheTopRowFirst) {
  const BITMAPINFO info = base::TopDownBitmapInfo(3, 2);
  void* bits = nullptr;
  base::ScopedBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(bitmap);
  ASSERT_NE(bits, nullptr);
  base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
  {
    base::ScopedSelectObject selected(dc.get(), bitmap.get());
    SetPixelV(dc.get(), 2, 0, RGB(0x11, 0x22, 0x33));
    GdiFlush();
  }
  const DWORD* px = static_cast<const DWORD*>(bits);
  EXPECT_EQ(px[2] & 0xFFFFFF, 0x112233u);  // x 2 of the top row, BGRA in memory
  EXPECT_EQ(px[5], 0u);
}

}  // namespace
