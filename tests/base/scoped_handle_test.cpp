#include "base/scoped_handle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

namespace {

// Records every close, so ownership can be followed without real handles.
struct RecordingTraits {
  using Type = int;
  static std::vector<int>& closed() {
    static std::vector<int> values;
    return values;
  }
  static Type InvalidValue() { return -1; }
  static bool IsValid(Type value) { return value >= 0; }
  static void Close(Type value) { closed().push_back(value); }
};
using ScopedRecorded = base::ScopedGeneric<RecordingTraits>;

class ScopedGenericTest : public testing::Test {
 protected:
  void SetUp() override { RecordingTraits::closed().clear(); }
  static const std::vector<int>& closed() { return RecordingTraits::closed(); }
};

TEST_F(ScopedGenericTest, ClosesEachValueExactlyOnce) {
  {
    ScopedRecorded a(1);
    ScopedRecorded b(std::move(a));  // a gives it up
    EXPECT_FALSE(a.is_valid());
    EXPECT_EQ(b.get(), 1);
    ScopedRecorded c(2);
    c = std::move(b);  // 2 closes, 1 moves on
    EXPECT_EQ(closed(), std::vector<int>{2});
    c.reset(3);  // 1 closes
    EXPECT_EQ(closed(), (std::vector<int>{2, 1}));
  }  // 3 closes; the moved-from ones close nothing
  EXPECT_EQ(closed(), (std::vector<int>{2, 1, 3}));
}

TEST_F(ScopedGenericTest, ReleaseAndReceive) {
  ScopedRecorded a(4);
  EXPECT_EQ(a.release(), 4);
  EXPECT_FALSE(a);
  ScopedRecorded b(5);
  *b.receive() = 6;  // an out-parameter: 5 closes first
  EXPECT_EQ(b.get(), 6);
  ScopedRecorded none;
  none.reset();  // nothing held, nothing closed
  EXPECT_EQ(closed(), std::vector<int>{5});
}

TEST(ScopedHandle, ClosesTheKernelHandle) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  DWORD flags = 0;
  {
    base::ScopedHandle event(raw);
    EXPECT_TRUE(GetHandleInformation(event.get(), &flags));
  }
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
  // Both failure values of the APIs count as no handle.
  EXPECT_FALSE(base::ScopedHandle(INVALID_HANDLE_VALUE).is_valid());
  EXPECT_FALSE(base::ScopedHandle(nullptr).is_valid());
  EXPECT_FALSE(base::ScopedFindHandle().is_valid());
}

}  // namespace
