#include <gtest/gtest.h>
#include <windows.h>

#include "test_util.h"

TEST(Smoke, TempDirRoundTrip) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir / L"a.txt", "abc"));
  EXPECT_EQ(testutil::ReadBytes(dir / L"a.txt"), "abc");
}

TEST(Smoke, CodePageFollowsLocale) {
  const char* lc = getenv("LC_ALL");
  std::string locale = lc ? lc : "";
  UINT acp = GetACP();
  if (locale == "C") {
    EXPECT_EQ(acp, 1252u);
  }
  if (locale == "zh_CN.UTF-8") {
    EXPECT_EQ(acp, 936u);
  }
}
