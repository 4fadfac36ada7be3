// Behaviour of the kit controls inside a real host window built from the
// configuration layout: the events the configuration window relies on.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/own_controls.h"
#include "controls_kit_env.h"
#include "soui/controls/check_radio.h"
#include "soui/controls/combobox.h"
#include "soui/controls/edit.h"
#include "soui/controls/hotkey.h"
#include "soui/controls/scrollview.h"
#include "soui/controls/tabctrl.h"

namespace {

using kittest::RecordingHost;
using kittest::SeenEvent;

// Each test gets a fresh host over the configuration layout. The destructor destroys the native
// window only if Open created one.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Open());
    // Anything recorded while the host was being created is dropped, so every expected event list
    // in a test starts empty.
    host_.Clear();
  }
  template <class T>
  T* Find(int id) {
    // When the id is missing, the EXPECT logs it but lets the test go on. The caller then stops
    // with ASSERT_NE where a null would crash.
    T* p = host_.FindChildByID2<T>(id);
    EXPECT_NE(p, nullptr) << id;
    return p;
  }
  // Keeps, in firing order, the selection index of each selection-change event whose source is
  // `from`. Changes from other comboboxes are ignored.
  std::vector<int> SelEvents(int from) {
    std::vector<int> out;
    for (const SeenEvent& e : host_.Events(SOUI::EVT_CB_SELCHANGE))
      if (e.from == from) out.push_back(e.value);
    return out;
  }
  RecordingHost host_{L"LAYOUT:XML_CONFIGWND"};
};

// --- combobox ---------------------------------------------------------------

TEST_F(Controls, ComboSelectionEventsFromCode) {
  auto* cbb = Find<SOUI::SComboBox>(100861101);  // five entries, 0 selected
  ASSERT_NE(cbb, nullptr);
  // The record is never cleared between steps, so events is cumulative. Only steps whose call
  // returns true add an entry: after the fifth step the list is {3, 0}.
  struct Step {
    int select;
    bool changed;
    std::vector<int> events;  // all events from the list so far
    int sel_after;
  } steps[] = {
      {3, true, {3}, 3},            // a change fires once, with the index
      {3, false, {3}, 3},           // already selected: nothing
      {5, false, {3}, 3},           // outside (count 5): nothing
      {-2, false, {3}, 3},          // outside below: nothing
      {0, true, {3, 0}, 0},         // back to entry 0
      {-1, true, {3, 0, -1}, -1},   // -1 clears the selection, with the event
      {-1, false, {3, 0, -1}, -1},  // already cleared
      {4, true, {3, 0, -1, 4}, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "select " << s.select);
    // The return value tells whether the selection changed. A change always comes with exactly one
    // event.
    EXPECT_EQ(cbb->SetCurSel(s.select), s.changed);
    EXPECT_EQ(SelEvents(100861101), s.events);
    EXPECT_EQ(cbb->GetCurSel(), s.sel_after);
  }
}

TEST_F(Controls, ComboEventIsSynchronousAndSeesTheNewSelection) {
  auto* cbb = Find<SOUI::SComboBox>(100861103);
  ASSERT_NE(cbb, nullptr);
  int seen_sel = -100;
  int calls = 0;
  // Returning true from this subscriber doesn't keep the host map from recording the event, as the
  // SelEvents check below shows.
  cbb->GetEventSet()->SubscribeEvent(SOUI::EVT_CB_SELCHANGE, [&](SOUI::EventArgs* e) {
    ++calls;
    seen_sel = static_cast<SOUI::SComboBox*>(e->sender)->GetCurSel();
    // The event's index equals the control's selection when the handler runs, so the selection is
    // updated before the event fires.
    EXPECT_EQ(static_cast<SOUI::EventCBSelChange*>(e)->nCurSel, seen_sel);
    return true;
  });
  cbb->SetCurSel(2);
  // Before SetCurSel returned, the subscriber and the host's map ran.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_sel, 2);
  EXPECT_EQ(SelEvents(100861103), std::vector<int>({2}));
}

TEST_F(Controls, ComboEmptyingSelectsMinusOneFirst) {
  auto* hosts = Find<SOUI::SComboBox>(65560);  // starts empty
  ASSERT_NE(hosts, nullptr);
  // Empty and nothing selected: emptying fires nothing.
  hosts->ResetContent();
  EXPECT_TRUE(SelEvents(65560).empty());

  // Index -1 appends. The return is the new entry's index, and the last argument is the entry's
  // data, read back by GetItemData(2) below.
  EXPECT_EQ(hosts->InsertItem(-1, L"关闭", 0, 0), 0);
  EXPECT_EQ(hosts->InsertItem(-1, L"1.2.3.4(12)", 0, 1), 1);
  EXPECT_EQ(hosts->InsertItem(-1, L"5.6.7.8(30)", 0, 2), 2);
  EXPECT_TRUE(SelEvents(65560).empty()) << "adding entries selects nothing";
  EXPECT_EQ(hosts->GetItemData(2), 2);
  EXPECT_EQ(std::wstring(hosts->GetLBText(1)), L"1.2.3.4(12)");

  hosts->SetCurSel(1);
  int count_at_event = -1;
  // This subscriber returns false and only samples the entry count, so the host map still records
  // both events.
  hosts->GetEventSet()->SubscribeEvent(SOUI::EVT_CB_SELCHANGE, [&](SOUI::EventArgs*) {
    count_at_event = hosts->GetCount();
    return false;
  });
  hosts->ResetContent();
  // The 1 comes from the earlier SetCurSel(1). ResetContent adds only the -1, and only because an
  // entry was selected.
  EXPECT_EQ(SelEvents(65560), std::vector<int>({1, -1}));
  EXPECT_EQ(count_at_event, 3) << "the -1 event comes before the entries go";
  EXPECT_EQ(hosts->GetCount(), 0);
  EXPECT_EQ(hosts->GetCurSel(), -1);
  EXPECT_EQ(hosts->GetItemData(0), 0) << "no entry, no data";
}

TEST_F(Controls, ComboInsertAndDeleteKeepTheSelectedEntry) {
  auto* cbb = Find<SOUI::SComboBox>(65559);
  ASSERT_NE(cbb, nullptr);
  cbb->InsertItem(-1, L"a", -1, 10);
  cbb->InsertItem(-1, L"b", -1, 20);
  cbb->SetCurSel(1);
  host_.Clear();
  // Inserting at 0 moves the selected entry "b" from index 1 to 2. The third argument is the icon,
  // the fourth the data.
  cbb->InsertItem(0, L"first", 3, 5);  // before the selection
  EXPECT_EQ(cbb->GetCurSel(), 2);
  EXPECT_EQ(cbb->GetItemData(2), 20);
  EXPECT_EQ(cbb->GetItemIcon(0), 3);
  // Deleting entry 0 moves the selection back to index 1, still on "b". Since the selected entry
  // is the same, no event fires.
  EXPECT_TRUE(cbb->DeleteString(0));
  EXPECT_EQ(cbb->GetCurSel(), 1);
  EXPECT_TRUE(SelEvents(65559).empty()) << "the same entry stays selected";
  // Index 7 is past the two remaining entries, so the call returns false and changes nothing.
  EXPECT_FALSE(cbb->DeleteString(7));
  EXPECT_TRUE(cbb->DeleteString(1));  // the selected one
  EXPECT_EQ(cbb->GetCurSel(), -1);
  EXPECT_EQ(SelEvents(65559), std::vector<int>({-1}));
}

TEST_F(Controls, ComboChoiceByTheUserFiresTheSameEvent) {
  auto* cbb = Find<SOUI::SComboBox>(100861104);
  ASSERT_NE(cbb, nullptr);
  // Show page 1 so the list is on screen.
  Find<SOUI::STabCtrl>(65552)->SetCurSel(1);
  // The host is shown and pumped so that the combobox has a real screen position for Click and the
  // pop-up list can appear.
  host_.ShowWindow(SW_SHOWNOACTIVATE);
  kittest::Pump();
  host_.Clear();
  kittest::Click(&host_, cbb);
  ASSERT_TRUE(cbb->IsDroppedDown());
  SOUI::SComboDropList* list = cbb->GetDropList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list->GetHwnd()));
  // Click the third entry ("高") of the pop-up.
  POINT pt = {10, 1 + 2 * cbb->GetItemHeight() + cbb->GetItemHeight() / 2};
  // The point is 10 px in and halfway down the third row, with rows of GetItemHeight below a 1 px
  // top edge. With 20 px rows, y = 1 + 40 + 10 = 51.
  SendMessageW(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  SendMessageW(list->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  EXPECT_FALSE(cbb->IsDroppedDown());
  EXPECT_EQ(cbb->GetCurSel(), 2);
  EXPECT_EQ(SelEvents(100861104), std::vector<int>({2}));
  // Open again and close with Escape: nothing changes.
  kittest::Click(&host_, cbb);
  ASSERT_TRUE(cbb->IsDroppedDown());
  // Escape goes to the combobox itself, not the pop-up, and closes the list without choosing.
  cbb->SendSwndMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(cbb->IsDroppedDown());
  EXPECT_EQ(SelEvents(100861104), std::vector<int>({2}));
}

// --- radio and check --------------------------------------------------------

TEST_F(Controls, CheckingARadioUnchecksTheCheckedSibling) {
  SOUI::SWindow* r[3] = {Find<SOUI::SRadioBoxEx>(1008601), Find<SOUI::SRadioBoxEx>(1008602),
                         Find<SOUI::SRadioBoxEx>(1008603)};
  for (SOUI::SWindow* p : r) ASSERT_NE(p, nullptr);
  struct Step {
    int check;
    bool want[3];
  } steps[] = {
      {1, {false, true, false}},
      {2, {false, false, true}},
      {2, {false, false, true}},  // checking the checked one keeps it
      {0, {true, false, false}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "check " << s.check);
    // SetCheck(true) on one radio clears the others in its group. want lists all three states
    // after each step.
    r[s.check]->SetCheck(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i]->IsChecked(), s.want[i]) << i;
  }
  EXPECT_TRUE(host_.Events(SOUI::EVT_CMD).empty()) << "setting the state fires no command";
  // Unchecking touches no sibling.
  r[0]->SetCheck(false);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(r[i]->IsChecked());
}

TEST_F(Controls, ClickingARadioChecksItThenFiresTheCommand) {
  // Clicks need the host shown and painted so the radios have real positions.
  host_.ShowWindow(SW_SHOWNOACTIVATE);
  kittest::Pump();
  auto* tab2 = Find<SOUI::SRadioBoxEx>(1008602);
  auto* tab1 = Find<SOUI::SRadioBoxEx>(1008601);
  kittest::Click(&host_, tab2);
  std::vector<SeenEvent> cmds = host_.Events(SOUI::EVT_CMD);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].from, 1008602);
  // checked_at_fire is read during dispatch, so true here means the radio was checked before the
  // command fired.
  EXPECT_TRUE(cmds[0].checked_at_fire);
  EXPECT_TRUE(tab2->IsChecked());
  EXPECT_FALSE(tab1->IsChecked());
  // A click on the checked radio still reports the command.
  kittest::Click(&host_, tab2);
  // The second click adds a command even though the state doesn't change.
  EXPECT_EQ(host_.Events(SOUI::EVT_CMD).size(), 2u);
  EXPECT_TRUE(tab2->IsChecked());
}

TEST_F(Controls, CheckTogglesBeforeItsCommandAndSetCheckFiresNothing) {
  host_.ShowWindow(SW_SHOWNOACTIVATE);
  kittest::Pump();
  auto* check = Find<SOUI::SCheckBox>(100861700);
  ASSERT_NE(check, nullptr);
  ASSERT_FALSE(check->IsChecked());
  // The first click turns the check on and the second turns it off. Each click fires one command
  // carrying the state after its toggle.
  kittest::Click(&host_, check);
  kittest::Click(&host_, check);
  std::vector<SeenEvent> cmds = host_.Events(SOUI::EVT_CMD);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].from, 100861700);
  EXPECT_TRUE(cmds[0].checked_at_fire) << "the handler reads the new state";
  EXPECT_FALSE(cmds[1].checked_at_fire);
  EXPECT_FALSE(check->IsChecked());

  host_.Clear();
  check->SetCheck(true);
  check->SetCheck(true);
  check->SetCheck(false);
  EXPECT_TRUE(host_.Events(SOUI::EVT_CMD).empty());
  // A disabled check ignores clicks.
  check->EnableWindow(false);
  // A disabled check fires no command, and the earlier SetCheck(false) leaves it unchecked.
  kittest::Click(&host_, check);
  EXPECT_TRUE(host_.Events(SOUI::EVT_CMD).empty());
  EXPECT_FALSE(check->IsChecked());
}

TEST_F(Controls, FireCommandFromCodeRunsTheMapLikeAClick) {
  auto* check = Find<SOUI::SCheckBox>(100861806);
  check->SetCheck(true);
  // FireCommand reaches the host map just as a click does, but leaves the checked state alone.
  check->FireCommand();
  std::vector<SeenEvent> cmds = host_.Events(SOUI::EVT_CMD);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].from, 100861806);
  EXPECT_TRUE(check->IsChecked()) << "firing the command doesn't toggle";
}

// --- hot key ----------------------------------------------------------------

class HotKey : public Controls {
 protected:
  // Focus goes to the hot-key control so that keys sent to the host reach it. The thread's
  // keyboard state is zeroed so that modifiers left down by earlier steps don't enter the mask.
  void SetUp() override {
    Controls::SetUp();
    ctrl_ = Find<SOUI::SHotKeyCtrlEx>(65555);
    ASSERT_NE(ctrl_, nullptr);
    ctrl_->SetFocus();
    ReleaseAll();
    host_.Clear();
  }
  void TearDown() override { ReleaseAll(); }
  // Only the calling thread's key state changes, and that is the state GetKeyState reads. 0x80 is
  // the down bit of a key-state byte.
  static void SetKey(int vk, bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[vk] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  // Used again in TearDown, so a failing test can't leave a key down for the next one.
  static void ReleaseAll() {
    BYTE keys[256] = {};
    SetKeyboardState(keys);
  }
  // A key as Windows delivers it to the host window, which hands it to the
  // focused control: the key state first, then the message (with Alt held,
  // every key comes as a system key).
  void Press(int vk) {
    SetKey(vk, true);
    // Alt is read after the key goes down, so pressing Alt itself already arrives as a system key.
    const bool sys = (GetKeyState(VK_MENU) & 0x8000) != 0;
    ::SendMessageW(host_.m_hWnd, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0);
  }
  void Release(int vk) {
    // Alt is read before the key goes up, so releasing Alt still arrives as a system key-up.
    const bool sys = (GetKeyState(VK_MENU) & 0x8000) != 0;
    SetKey(vk, false);
    ::SendMessageW(host_.m_hWnd, sys ? WM_SYSKEYUP : WM_KEYUP, vk, 0);
  }
  // Pairs of key and modifier mask, one per key event from the hot-key control. Every one must
  // come from this control.
  std::vector<std::pair<int, int>> KeyEvents() {
    std::vector<std::pair<int, int>> out;
    for (const SeenEvent& e : host_.Events(10100003)) {
      EXPECT_EQ(e.from, 65555);
      out.push_back({e.value, e.value2});
    }
    return out;
  }
  SOUI::SHotKeyCtrlEx* ctrl_ = nullptr;
};

TEST_F(HotKey, ReportsEachStepWithItsModifierMask) {
  Press(VK_CONTROL);
  Press(VK_SHIFT);
  Press(VK_F5);
  // Modifier steps report key 0 with the mask so far: Ctrl gives 2, and adding Shift gives 6. F5
  // is then reported with the full mask.
  EXPECT_EQ(KeyEvents(), (std::vector<std::pair<int, int>>{{0, 2}, {0, 6}, {VK_F5, 6}}));
  // Releasing the main key ends the edit without a report.
  Release(VK_F5);
  EXPECT_EQ(KeyEvents().size(), 3u);
  WORD vk, mods;
  // After the release, the stored hot key is the last reported pair, F5 with mask 6.
  ctrl_->GetHotKey(vk, mods);
  EXPECT_EQ(vk, VK_F5);
  EXPECT_EQ(mods, 6);
  EXPECT_EQ(std::wstring(ctrl_->GetHotKeyText()), L"Ctrl+Shift+F5");
}

TEST_F(HotKey, ModifierMasksAndReleases) {
  // Alt is 1, Ctrl 2 and Shift 4, combined by OR, so Alt+Ctrl gives 3 and all three give 7.
  struct Case {
    std::vector<int> press;
    int mask;
  } cases[] = {
      {{VK_MENU}, 1},           {{VK_CONTROL}, 2},
      {{VK_SHIFT}, 4},          {{VK_MENU, VK_CONTROL}, 3},
      {{VK_MENU, VK_SHIFT}, 5}, {{VK_CONTROL, VK_MENU, VK_SHIFT}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask);
    host_.Clear();
    for (int vk : c.press) Press(vk);
    Press('K');
    auto ev = KeyEvents();
    // One event per modifier plus one for K, so the three-modifier case expects four events.
    ASSERT_EQ(ev.size(), c.press.size() + 1);
    EXPECT_EQ(ev.back(), std::make_pair(static_cast<int>('K'), c.mask));
    // Everything is released before the next case, so its mask can't pick up this case's keys.
    Release('K');
    for (int vk : c.press) Release(vk);
  }
}

TEST_F(HotKey, ModifierReleasedDuringTheEditIsReportedAndANewEditStartsAtZero) {
  // SetHotKey fires nothing, so the first recorded event is the Ctrl press, which starts a new
  // edit with key 0.
  ctrl_->SetHotKey(VK_F1, 0);
  Press(VK_CONTROL);  // a new edit: main key back to 0
  Release(VK_CONTROL);
  Press(VK_F2);
  Release(VK_F2);
  // The Ctrl press gives (0,2). Releasing Ctrl during the edit gives (0,0), F2 gives (F2,0), and
  // the F2 release adds nothing.
  EXPECT_EQ(KeyEvents(), (std::vector<std::pair<int, int>>{{0, 2}, {0, 0}, {VK_F2, 0}}));
  // The same key again: still reported though nothing changed.
  Press(VK_F2);
  EXPECT_EQ(KeyEvents().back(), std::make_pair(static_cast<int>(VK_F2), 0));
  EXPECT_EQ(KeyEvents().size(), 4u);
}

TEST_F(HotKey, SetHotKeyFromCodeFiresNothing) {
  // Setting the hot key from code leaves the event list empty however many times it is called.
  ctrl_->SetHotKey(192, 0);
  ctrl_->SetHotKey(VK_F3, 3);
  EXPECT_TRUE(KeyEvents().empty());
  EXPECT_EQ(ctrl_->GetHotKeyVKey(), VK_F3);
  EXPECT_EQ(ctrl_->GetHotKeyModifiers(), 3);
  EXPECT_EQ(std::wstring(ctrl_->GetHotKeyText()), L"Ctrl+Alt+F3");
  ctrl_->SetHotKey(192, 0);
  EXPECT_EQ(std::wstring(ctrl_->GetHotKeyText()), L"`");
}

TEST_F(HotKey, ForbiddenCombinationIsReplaced) {
  // Ctrl alone and Shift alone are forbidden; they become Alt.
  ctrl_->SetAttribute(L"invalidComb", std::to_wstring(HKCOMB_C | HKCOMB_S), FALSE);
  ctrl_->SetAttribute(L"defCombKey", L"1", FALSE);
  Press(VK_CONTROL);
  Press('Q');
  EXPECT_EQ(KeyEvents(), (std::vector<std::pair<int, int>>{{0, 1}, {'Q', 1}}));
  Release('Q');
  Release(VK_CONTROL);
  host_.Clear();
  Press(VK_CONTROL);
  // Only the exact forbidden combinations are replaced; Ctrl+Shift keeps its mask of 6.
  Press(VK_SHIFT);  // Ctrl+Shift is allowed
  EXPECT_EQ(KeyEvents().back(), std::make_pair(0, 6));
}

// --- scroll view, tab control, edit ------------------------------------------

TEST_F(Controls, ScrollViewReportsWmVScrollPositions) {
  auto* view = Find<SOUI::SScrollView>(65553);
  ASSERT_NE(view, nullptr);
  // Positions run from 0 to this maximum, and every step below expects to be clamped into that
  // range.
  const int max = view->GetScrollMax();
  ASSERT_GT(max, 445) << "the host section must be reachable past 445";
  // The section's top is taken at position 0, so each step can check that it moved up by exactly
  // the scroll position.
  const int top0 = host_.FindChildByID(65556)->GetWindowRect().top;
  struct Step {
    WPARAM wp;
    int pos;
  } steps[] = {
      {MAKEWPARAM(SB_THUMBPOSITION, 120), 120},
      {SB_BOTTOM, max},
      {SB_TOP, 0},
      {SB_TOP, 0},  // no move, still reported
      {SB_LINEDOWN, 20},
      {SB_LINEUP, 0},
      {MAKEWPARAM(SB_THUMBPOSITION, 30000), max},  // clamped
  };
  std::vector<int> want;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "wParam " << s.wp);
    // Each WM_VSCROLL, even one that doesn't move, adds one scroll event. SB_LINEDOWN from 0
    // reaching 20 means one line is 20 units here.
    view->SendSwndMessage(WM_VSCROLL, s.wp, 0);
    EXPECT_EQ(view->GetScrollPos(), s.pos);
    want.push_back(s.pos);
    // The sections move with the view.
    EXPECT_EQ(host_.FindChildByID(65556)->GetWindowRect().top, top0 - s.pos);
  }
  std::vector<int> got;
  for (const SeenEvent& e : host_.Events(SOUI::EVT_SCROLL)) {
    EXPECT_EQ(e.from, 65553);
    got.push_back(e.value);
  }
  // Because every step fires exactly once, the recorded positions match the expected ones step for
  // step, including the repeated SB_TOP.
  EXPECT_EQ(got, want);
}

TEST_F(Controls, ScrollViewWheel) {
  host_.ShowWindow(SW_SHOWNOACTIVATE);
  kittest::Pump();
  auto* view = Find<SOUI::SScrollView>(65553);
  SOUI::CPoint c = view->GetClientRect().CenterPoint();
  // A negative wheel delta scrolls down, and the point is the client centre.
  view->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(c.x, c.y));
  EXPECT_GT(view->GetScrollPos(), 0);
  std::vector<SeenEvent> ev = host_.Events(SOUI::EVT_SCROLL);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].value, view->GetScrollPos());
  // Ten notches up is more than the view has scrolled, so the position clamps at 0.
  view->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 10 * WHEEL_DELTA), MAKELPARAM(c.x, c.y));
  EXPECT_EQ(view->GetScrollPos(), 0);
}

TEST_F(Controls, ScrollViewThumbDragAndRailClick) {
  host_.ShowWindow(SW_SHOWNOACTIVATE);
  kittest::Pump();
  auto* view = Find<SOUI::SScrollView>(65553);
  ASSERT_NE(view, nullptr);
  // An empty thumb rect would mean no scroll bar, and the drag below would test nothing.
  SOUI::CRect thumb = view->GetThumbRect();
  ASSERT_FALSE(thumb.IsRectEmpty());
  SOUI::CPoint from = thumb.CenterPoint();
  HWND hwnd = host_.m_hWnd;
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  // A move with the button held after a press on the thumb drags it, updating the position before
  // the release.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + 60));
  const int during = view->GetScrollPos();
  EXPECT_GT(during, 0);
  // Far past the end: the position stops at the maximum.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + 2000));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(from.x, from.y + 2000));
  EXPECT_EQ(view->GetScrollPos(), view->GetScrollMax());
  std::vector<SeenEvent> ev = host_.Events(SOUI::EVT_SCROLL);
  // The first drag move reports SB_THUMBTRACK, and the release reports SB_THUMBPOSITION at the
  // maximum.
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev.front().value, during);
  EXPECT_EQ(ev.front().value2, SB_THUMBTRACK);
  EXPECT_EQ(ev.back().value, view->GetScrollMax());
  EXPECT_EQ(ev.back().value2, SB_THUMBPOSITION);
  // A click on the rail above the thumb pages up by one view height.
  host_.Clear();
  SOUI::CRect bar = view->GetScrollBarRect();
  // Two pixels below the bar's top lies above the thumb, which sits at the bottom after the drag
  // to the maximum.
  SOUI::CPoint rail(bar.CenterPoint().x, bar.top + 2);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(rail.x, rail.y));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rail.x, rail.y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(rail.x, rail.y));
  // Starting from the maximum, one page up subtracts the client height, but never goes below 0.
  EXPECT_EQ(view->GetScrollPos(),
            std::max(0, view->GetScrollMax() - view->GetClientRect().Height()));
}

TEST_F(Controls, ComboKeyboardSelection) {
  auto* cbb = Find<SOUI::SComboBox>(100861107);  // four entries, 0 selected
  ASSERT_NE(cbb, nullptr);
  cbb->SetFocus();
  // Keys go to the closed combobox, moving the selection from 0 to 1, 2, 1, 0. Each move fires one
  // event, and the final Up at 0 fires nothing.
  for (int vk : {VK_DOWN, VK_DOWN, VK_UP, VK_UP, VK_UP}) cbb->SendSwndMessage(WM_KEYDOWN, vk, 0);
  // The last Up at entry 0 changes nothing and fires nothing.
  EXPECT_EQ(SelEvents(100861107), std::vector<int>({1, 2, 1, 0}));
  // F4 opens the list; Down moves the hot entry; Enter chooses it.
  cbb->SendSwndMessage(WM_KEYDOWN, VK_F4, 0);
  ASSERT_TRUE(cbb->IsDroppedDown());
  // In the open list Down only moves the hot entry; three presses from entry 0 reach entry 3.
  cbb->SendSwndMessage(WM_KEYDOWN, VK_DOWN, 0);
  cbb->SendSwndMessage(WM_KEYDOWN, VK_DOWN, 0);
  cbb->SendSwndMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SelEvents(100861107).size(), 4u) << "moving in the open list selects nothing";
  // Enter closes the list and selects the hot entry, firing the single event for 3.
  cbb->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(cbb->IsDroppedDown());
  EXPECT_EQ(cbb->GetCurSel(), 3);
  EXPECT_EQ(SelEvents(100861107), std::vector<int>({1, 2, 1, 0, 3}));
}

TEST_F(Controls, TabControlShowsOnePage) {
  auto* tab = Find<SOUI::STabCtrl>(65552);
  // Showing page 1 hides page 0, and the later SetCurSel(0) swaps them back.
  EXPECT_TRUE(tab->SetCurSel(1));
  EXPECT_FALSE(tab->GetItem(0)->IsVisible());
  EXPECT_TRUE(tab->GetItem(1)->IsVisible());
  // The indices 2 and -1 are refused here, and the current page stays 1.
  EXPECT_FALSE(tab->SetCurSel(2));
  EXPECT_FALSE(tab->SetCurSel(-1));
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_TRUE(tab->SetCurSel(0));
  EXPECT_TRUE(tab->GetItem(0)->IsVisible());
  EXPECT_FALSE(tab->GetItem(1)->IsVisible());
}

TEST_F(Controls, EditAdmitsDigitsUpToItsLimitAndNotifiesEachChange) {
  auto* edit = Find<SOUI::SEdit>(65563);
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  // Letters and the minus sign are refused. The limit is three characters, so 1, 2 and 0 fill it
  // and the final 3 is dropped.
  for (wchar_t ch : std::wstring(L"1a2-03")) edit->SendSwndMessage(WM_CHAR, ch, 0);
  EXPECT_EQ(std::wstring(edit->GetWindowText()), L"120");
  std::vector<SeenEvent> ev = host_.Events(SOUI::EVT_RE_NOTIFY);
  ASSERT_EQ(ev.size(), 3u) << "one per accepted digit";
  for (const SeenEvent& e : ev) {
    EXPECT_EQ(e.from, 65563);
    EXPECT_EQ(e.value, EN_CHANGE);
  }
  // Backspace removes the last character and Home then Delete removes the first. Each change
  // notifies once, so the count goes from 3 to 5.
  edit->SendSwndMessage(WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(std::wstring(edit->GetWindowText()), L"12");
  edit->SendSwndMessage(WM_KEYDOWN, VK_HOME, 0);
  edit->SendSwndMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(std::wstring(edit->GetWindowText()), L"2");
  EXPECT_EQ(host_.Events(SOUI::EVT_RE_NOTIFY).size(), 5u);
  // Setting the text from code notifies too (the restore empties it).
  edit->SetWindowText(L"");
  EXPECT_TRUE(edit->GetWindowText().IsEmpty());
  EXPECT_EQ(host_.Events(SOUI::EVT_RE_NOTIFY).size(), 6u);
  // Nothing to delete: no notification.
  edit->SendSwndMessage(WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(host_.Events(SOUI::EVT_RE_NOTIFY).size(), 6u);
}

TEST_F(Controls, EditClickPlacesTheCaret) {
  host_.ShowWindow(SW_SHOWNOACTIVATE);
  // Page 1 holds the edit, so it has to be shown for clicks to reach it.
  Find<SOUI::STabCtrl>(65552)->SetCurSel(1);
  kittest::Pump();
  auto* edit = Find<SOUI::SEdit>(65563);
  ASSERT_NE(edit, nullptr);
  edit->SetWindowText(L"123");
  SOUI::CRect rc = edit->GetWindowRect();
  struct Case {
    int x;
    int caret;
  } cases[] = {{rc.left + 1, 0}, {rc.right - 2, 3}};
  // A click just inside the left edge puts the caret before the first character, and one near the
  // right edge puts it after the third.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    LPARAM lp = MAKELPARAM(c.x, rc.CenterPoint().y);
    SendMessageW(host_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    SendMessageW(host_.m_hWnd, WM_LBUTTONUP, 0, lp);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(edit->GetCaretPos(), c.caret);
  }
  // Typing at the caret after a click at the start.
  SendMessageW(host_.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 1, rc.top + 5));
  SendMessageW(host_.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 1, rc.top + 5));
  // Delete removes the 1 at the caret, then the 9 sent through the host reaches the focused edit
  // and goes before the 2.
  edit->SendSwndMessage(WM_KEYDOWN, VK_DELETE, 0);
  SendMessageW(host_.m_hWnd, WM_CHAR, L'9', 0);
  EXPECT_EQ(std::wstring(edit->GetWindowText()), L"923");
}

TEST_F(Controls, EditPasteKeepsTheLengthLimit) {
  auto* edit = Find<SOUI::SEdit>(65563);
  edit->SetFocus();
  // InsertText returns how many characters were taken. With the three-character limit only 987
  // fits, a further insert takes none, and only the first insert notifies.
  EXPECT_EQ(edit->InsertText(L"98765", false), 3);
  EXPECT_EQ(std::wstring(edit->GetWindowText()), L"987");
  EXPECT_EQ(edit->InsertText(L"1", false), 0);
  EXPECT_EQ(host_.Events(SOUI::EVT_RE_NOTIFY).size(), 1u);
}

TEST_F(Controls, DisabledControlsKeepTheirState) {
  auto* cbb = Find<SOUI::SComboBox>(100861105);
  cbb->EnableWindow(false);
  EXPECT_TRUE(cbb->IsDisabled());
  // Selecting from code still works on a disabled list (the window's
  // initialisation may select before enabling).
  EXPECT_TRUE(cbb->SetCurSel(1));
  EXPECT_EQ(SelEvents(100861105), std::vector<int>({1}));
}

}  // namespace
