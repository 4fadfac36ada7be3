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

}  // namespace
