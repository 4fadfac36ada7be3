// The combobox's open list: its scroll bar (drawn, dragged, clicked) and the
// keys that move through every entry, over the fixture layout "combo.xml":
// "long" has 12 entries of 20 pixels in a list 100 high (5 in view), "short"
// has 3. The bar's skin paints its up arrow red, its down arrow green, its
// thumb blue and its rail grey, 10 pixels wide.
#include "kit_fixture.h"

#include "soui/controls/combobox.h"
#include "window_picture.h"

#include <memory>
#include <string>
#include <vector>

using namespace SOUI;

namespace {

const DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080;
const DWORD kHoverBlue = 0xFF4040FF, kPushedBlue = 0xFF000080;
const int kRow = 20;

class ComboHost : public SHostWnd {
 public:
  ComboHost() : SHostWnd(L"LAYOUT:XML_COMBO") {}
  bool _HandleEvent(EventArgs* e) override {
    if (e->GetID() == EVT_CB_SELCHANGE) sel.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
    return SHostWnd::_HandleEvent(e);
  }
  std::vector<int> sel;
};

using testutil::WindowPicture;

class ComboTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    host_ = std::make_unique<ComboHost>();
    ASSERT_TRUE(host_->Create(nullptr, 0, 0, 0, 0));
    ShowWindow(host_->m_hWnd, SW_SHOWNOACTIVATE);
    long_ = static_cast<SComboBox*>(host_->FindChildByName(L"long"));
    short_ = static_cast<SComboBox*>(host_->FindChildByName(L"short"));
    ASSERT_TRUE(long_ && short_);
    host_->sel.clear();
  }
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    KitTest::TearDown();
  }
  SComboDropList* Open(SComboBox* box) {
    box->SetFocus();
    box->SendSwndMessage(WM_KEYDOWN, VK_F4, 0);
    EXPECT_TRUE(box->IsDroppedDown());
    return box->GetDropList();
  }
  static void Mouse(SComboDropList* list, UINT msg, CPoint pt) {
    SendMessageW(list->GetHwnd(), msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                 MAKELPARAM(pt.x, pt.y));
  }

  std::unique_ptr<ComboHost> host_;
  SComboBox* long_ = nullptr;
  SComboBox* short_ = nullptr;
};

TEST_F(ComboTest, ListThatDoesNotFitShowsTheSkinsBarAtItsRightEdge) {
  SComboDropList* list = Open(long_);
  ASSERT_TRUE(list);
  RECT client;
  GetClientRect(list->GetHwnd(), &client);
  ASSERT_EQ(client.bottom, 102);
  EXPECT_EQ(list->GetVisibleCount(), 5);
  ASSERT_TRUE(list->HasScrollBar());
  // Inside the one-pixel border, the skin's ideal width.
  EXPECT_EQ(list->GetScrollBarRect(), CRect(client.right - 11, 1, client.right - 1, 101));
  const int x = client.right - 6;
  {
    WindowPicture shot(list->GetHwnd());
    EXPECT_EQ(shot.At(x, 5), kRed);
    EXPECT_EQ(shot.At(x, 96), kGreen);
    // Rail 80 high between the arrows; the thumb is 5/12 of it, at the top.
    EXPECT_EQ(list->GetThumbRect(), CRect(client.right - 11, 11, client.right - 1, 44));
    EXPECT_EQ(shot.At(x, 12), kBlue);
    EXPECT_EQ(shot.At(x, 43), kBlue);
    EXPECT_EQ(shot.At(x, 45), kGrey);
    EXPECT_EQ(shot.At(x, 89), kGrey);
    // The rows end where the bar starts.
    EXPECT_EQ(shot.At(client.right - 12, 5), 0xFF303030u);
  }
  // At the last entry the thumb sits at the bottom of the rail.
  long_->SendSwndMessage(WM_KEYDOWN, VK_END, 0);
  WindowPicture shot(list->GetHwnd());
  EXPECT_EQ(shot.At(x, 12), kGrey);
  EXPECT_EQ(shot.At(x, 60), kBlue);
  EXPECT_EQ(shot.At(x, 90), kBlue);
}

TEST_F(ComboTest, ListThatFitsShowsNoBar) {
  SComboDropList* list = Open(short_);
  ASSERT_TRUE(list);
  RECT client;
  GetClientRect(list->GetHwnd(), &client);
  EXPECT_EQ(client.bottom, 3 * kRow + 2);
  EXPECT_FALSE(list->HasScrollBar());
  EXPECT_TRUE(list->GetScrollBarRect().IsRectEmpty());
  WindowPicture shot(list->GetHwnd());
  // The selected row reaches the border; the second row is plain.
  EXPECT_EQ(shot.At(client.right - 6, 5), 0xFF303030u);
  EXPECT_EQ(shot.At(client.right - 2, 5), 0xFF303030u);
  EXPECT_EQ(shot.At(client.right - 6, kRow + 5), 0xFF000000u);
  // Clicking where a bar would be chooses the row.
  Mouse(list, WM_LBUTTONDOWN, CPoint(client.right - 6, kRow + 5));
  Mouse(list, WM_LBUTTONUP, CPoint(client.right - 6, kRow + 5));
  EXPECT_FALSE(short_->IsDroppedDown());
  EXPECT_EQ(host_->sel, std::vector<int>({1}));
}

TEST_F(ComboTest, KeysReachEveryEntryOfTheOpenListAndKeepItInView) {
  SComboDropList* list = Open(long_);
  ASSERT_TRUE(list);
  struct Step {
    UINT key;
    int hot;
    int top;
  } steps[] = {
      {VK_END, 11, 7},  {VK_HOME, 0, 0},  {VK_NEXT, 5, 1}, {VK_NEXT, 10, 6},
      {VK_NEXT, 11, 7}, {VK_PRIOR, 6, 6}, {VK_UP, 5, 5},   {VK_DOWN, 6, 5},
      {VK_UP, 5, 5},    {VK_UP, 4, 4},    {VK_HOME, 0, 0}, {VK_UP, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.key << " to " << s.hot);
    long_->SendSwndMessage(WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(list->GetHotItem(), s.hot);
    EXPECT_EQ(list->GetTopIndex(), s.top);
  }
  EXPECT_TRUE(host_->sel.empty()) << "moving in the open list selects nothing";
  long_->SendSwndMessage(WM_KEYDOWN, VK_END, 0);
  long_->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(long_->IsDroppedDown());
  EXPECT_EQ(long_->GetCurSel(), 11);
  // Opening again shows the selected entry.
  list = Open(long_);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetHotItem(), 11);
  EXPECT_EQ(list->GetTopIndex(), 7);
  long_->SendSwndMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(host_->sel, std::vector<int>({11}));
}

TEST_F(ComboTest, KeysOnTheClosedBoxSelectThroughEveryEntry) {
  long_->SetFocus();
  for (UINT key : {VK_END, VK_END, VK_HOME, VK_NEXT, VK_NEXT, VK_NEXT, VK_PRIOR, VK_DOWN, VK_UP})
    long_->SendSwndMessage(WM_KEYDOWN, key, 0);
  // A page is the open list's five rows; keys that change nothing fire nothing.
  EXPECT_EQ(host_->sel, std::vector<int>({11, 0, 5, 10, 11, 6, 7, 6}));
}

TEST_F(ComboTest, BarIsDraggedAndClickedWithoutChoosing) {
  SComboDropList* list = Open(long_);
  ASSERT_TRUE(list);
  const CRect bar = list->GetScrollBarRect();
  const int x = bar.CenterPoint().x;
  // Drag the thumb by half its travel (80 - 33 = 47 pixels for 7 rows).
  CPoint grip(x, list->GetThumbRect().CenterPoint().y);
  Mouse(list, WM_MOUSEMOVE, grip);
  Mouse(list, WM_LBUTTONDOWN, grip);
  EXPECT_EQ(WindowPicture(list->GetHwnd()).At(x, grip.y), kPushedBlue);
  Mouse(list, WM_MOUSEMOVE, CPoint(x, grip.y + 20));
  EXPECT_EQ(list->GetTopIndex(), 3);
  // Released far below, over the rows: the list stops at the end and stays open.
  Mouse(list, WM_MOUSEMOVE, CPoint(x, grip.y + 500));
  EXPECT_EQ(list->GetTopIndex(), 7);
  Mouse(list, WM_LBUTTONUP, CPoint(10, 50));
  ASSERT_TRUE(long_->IsDroppedDown());
  EXPECT_EQ(WindowPicture(list->GetHwnd()).At(x, list->GetThumbRect().CenterPoint().y), kBlue)
      << "released away from the bar: the thumb is no longer hovered";
  // Back up to the top; released on the thumb, it shows hovered.
  Mouse(list, WM_LBUTTONDOWN, CPoint(x, list->GetThumbRect().CenterPoint().y));
  Mouse(list, WM_MOUSEMOVE, CPoint(x, -500));
  EXPECT_EQ(list->GetTopIndex(), 0);
  Mouse(list, WM_MOUSEMOVE, CPoint(x, 20));
  Mouse(list, WM_LBUTTONUP, CPoint(x, 20));
  EXPECT_EQ(list->GetTopIndex(), 0);
  EXPECT_EQ(WindowPicture(list->GetHwnd()).At(x, 20), kHoverBlue);
  Mouse(list, WM_MOUSEMOVE, CPoint(x, 60));
  EXPECT_EQ(WindowPicture(list->GetHwnd()).At(x, 20), kBlue);

  struct Click {
    int y;
    int top;
  } clicks[] = {
      {bar.bottom - 3, 1},   // down arrow: a row
      {bar.bottom - 15, 6},  // rail below the thumb: a page
      {bar.bottom - 15, 7},  // the last page stops at the end
      {bar.top + 3, 6},      // up arrow
      {bar.top + 12, 1},     // rail above the thumb
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(testing::Message() << "click at " << c.y);
    Mouse(list, WM_MOUSEMOVE, CPoint(x, c.y));
    Mouse(list, WM_LBUTTONDOWN, CPoint(x, c.y));
    Mouse(list, WM_LBUTTONUP, CPoint(x, c.y));
    ASSERT_TRUE(long_->IsDroppedDown());
    EXPECT_EQ(list->GetTopIndex(), c.top);
  }
  EXPECT_TRUE(host_->sel.empty());
  // A row is still chosen by a click on it.
  Mouse(list, WM_LBUTTONDOWN, CPoint(10, 5));
  Mouse(list, WM_LBUTTONUP, CPoint(10, 5));
  EXPECT_EQ(host_->sel, std::vector<int>({1}));
}

TEST_F(ComboTest, HeldRailPagesUntilTheThumbReachesThePointer) {
  SComboDropList* list = Open(long_);
  ASSERT_TRUE(list);
  const CRect bar = list->GetScrollBarRect();
  // The first page puts the thumb under the pointer; the held repeats stop.
  CPoint pt(bar.CenterPoint().x, 70);
  Mouse(list, WM_MOUSEMOVE, pt);
  Mouse(list, WM_LBUTTONDOWN, pt);
  EXPECT_EQ(list->GetTopIndex(), 5);
  ASSERT_TRUE(list->GetThumbRect().PtInRect(pt));
  for (int i = 0; i < 3; ++i) SendMessageW(list->GetHwnd(), WM_TIMER, 1, 0);
  EXPECT_EQ(list->GetTopIndex(), 5);
  // A held arrow repeats to the end.
  Mouse(list, WM_LBUTTONUP, pt);
  pt.y = bar.bottom - 3;
  Mouse(list, WM_MOUSEMOVE, pt);
  Mouse(list, WM_LBUTTONDOWN, pt);
  for (int i = 0; i < 3; ++i) SendMessageW(list->GetHwnd(), WM_TIMER, 1, 0);
  EXPECT_EQ(list->GetTopIndex(), 7);
  Mouse(list, WM_LBUTTONUP, pt);
}

}  // namespace
