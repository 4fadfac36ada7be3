/*
 * Implements a drop-list combo box. SComboBox keeps the items, the selection and the list colours
 * read from its XML children, and paints the closed box. DropDown creates an SComboDropList, a
 * separate top-level pop-up placed below the box, or above it when the work area has no room. The
 * pop-up takes the mouse capture, paints the rows and its own scroll bar, and reports a choice
 * back through OnListChoose. The combo's list_ owns the pop-up and CloseUp destroys it; several
 * pop-up handlers can call CloseUp, so they return at once afterwards. Keys stay with the combo:
 * while the list is open they move its hot row, and while it is closed they move the selection.
 */
#include "soui/controls/combobox.h"

#include <algorithm>

#include "base/window_class.h"
#include "soui/app.h"

namespace SOUI {

namespace {

const wchar_t kDropListClass[] = L"QuorvaleComboDropList";
const int kTextPadding = 6;
// Timer id set on the pop-up at a 100 ms interval while a scroll bar arrow or track is held.
const UINT_PTR kRepeatTimer = 1;  // steps while a bar part is held

bool RegisterDropListClass(WNDPROC proc) {
  // The class is registered once per process; a failed registration leaves the flag false, so the
  // next Open tries again.
  static bool registered = false;
  if (registered) return true;
  base::WindowClassOptions options;
  options.style = CS_DROPSHADOW;
  options.cursor = IDC_ARROW;
  registered = base::RegisterWindowClass(kDropListClass, proc, options);
  return registered;
}

COLORREF ParseColorOr(const SStringW& value, COLORREF fallback) {
  COLORREF cr;
  // A value that fails to parse keeps the current colour, so a bad attribute changes nothing.
  return ParseColor(value, &cr) ? cr : fallback;
}

}  // namespace

// --- SComboBox ---------------------------------------------------------------

SComboBox::SComboBox() {
  evtSet_.AddEvent(EventCBSelChange::EventID, EventCBSelChange::GetClassName());
  evtSet_.AddEvent(EventCBDropdown::EventID, EventCBDropdown::GetClassName());
  focusable_ = true;
  textAlign_ = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
}

HRESULT SComboBox::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  SApplication* app = SApplication::getSingletonPtr();
  if (name.CompareNoCase(L"curSel") == 0) {
    // Before OnInitFinished the index is only stored, because SetCurSel rejects an index past the
    // items present so far.
    if (loaded_)
      SetCurSel(value.ToInt());
    else
      pending_sel_ = value.ToInt();
    return S_FALSE;
  }
  // Only the drop-list form exists, so the attribute is accepted and ignored.
  if (name.CompareNoCase(L"dropDown") == 0) return S_FALSE;  // always a list
  if (name.CompareNoCase(L"dropHeight") == 0) {
    // Negative values become 0, which GetDropListHeight treats as no limit.
    drop_height_ = std::max(0, value.ToInt());
    return S_FALSE;
  }
  if (name.CompareNoCase(L"btnSkin") == 0) {
    btn_skin_ = app ? app->GetSkin(value) : nullptr;
    return S_OK;
  }
  if (name.CompareNoCase(L"iconSkin") == 0) {
    icon_skin_ = app ? app->GetSkin(value) : nullptr;
    return S_OK;
  }
  if (name.CompareNoCase(L"itemHeight") == 0) {
    // At least 1, because the item height divides in the page size, the visible count and hit
    // testing.
    item_height_ = std::max(1, value.ToInt());
    return S_FALSE;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

bool SComboBox::CreateChildren(pugi::xml_node xmlNode) {
  // The children describe the list, not windows.
  for (pugi::xml_node node = xmlNode.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    SStringW tag = node.name();
    // Each recognised attribute of liststyle overrides one list setting; unknown attributes are
    // skipped.
    if (tag.CompareNoCase(L"liststyle") == 0) {
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        SStringW n = a.name();
        if (n.CompareNoCase(L"colorBkgnd") == 0)
          list_bkgnd_ = ParseColorOr(a.value(), list_bkgnd_);
        else if (n.CompareNoCase(L"colorText") == 0)
          list_text_ = ParseColorOr(a.value(), list_text_);
        else if (n.CompareNoCase(L"colorSelBkgnd") == 0)
          list_sel_bkgnd_ = ParseColorOr(a.value(), list_sel_bkgnd_);
        else if (n.CompareNoCase(L"itemHeight") == 0)
          item_height_ = std::max(1, SStringW(a.value()).ToInt());
        else if (n.CompareNoCase(L"iconSkin") == 0)
          SetAttribute(L"iconSkin", a.value(), TRUE);
        else if (n.CompareNoCase(L"sbSkin") == 0 && SApplication::getSingletonPtr())
          sb_skin_ = SApplication::getSingleton().GetSkin(a.value());
      }
    } else if (tag.CompareNoCase(L"items") == 0) {
      for (pugi::xml_node item = node.child(L"item"); item; item = item.next_sibling(L"item")) {
        SStringW text = item.attribute(L"text").as_string();
        // The text attribute wins; when it is empty the element's own text is used. A missing icon
        // gives -1 (none) and missing data gives 0.
        if (text.IsEmpty()) text = item.text().as_string();
        InsertItem(-1, ResolveText(text).c_str(), item.attribute(L"icon").as_int(-1),
                   static_cast<LPARAM>(item.attribute(L"data").as_llong(0)));
      }
    }
  }
  return true;
}

void SComboBox::OnInitFinished(pugi::xml_node xmlNode) {
  loaded_ = true;
  // Only a stored non-negative index is applied, and applying it fires a selection change like any
  // SetCurSel call.
  if (pending_sel_ >= 0) SetCurSel(pending_sel_);
}

void SComboBox::OnDestroy() {
  // The pop-up holds a pointer back to this control, so it is closed before the base tears the
  // window down.
  CloseUp();
  SWindow::OnDestroy();
}

int SComboBox::InsertItem(int index, LPCWSTR text, int icon, LPARAM data) {
  // -1, or any index out of range, appends.
  if (index < 0 || index > GetCount()) index = GetCount();
  SComboItem item;
  item.text = text;
  item.icon = icon;
  item.data = data;
  items_.insert(items_.begin() + index, item);
  // Keeps the same item selected: with the selection at 2, an insert at 1 moves it to 3; with no
  // selection (-1) nothing changes.
  if (cur_sel_ >= index) ++cur_sel_;
  Invalidate();
  return index;
}

bool SComboBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return false;
  // Deleting the selected item clears the selection first, which fires a change with -1. After the
  // erase, a later selection shifts down: with the selection at 4, deleting 1 gives 3.
  if (index == cur_sel_) SetCurSel(-1);
  items_.erase(items_.begin() + index);
  if (cur_sel_ > index) --cur_sel_;
  Invalidate();
  return true;
}

void SComboBox::ResetContent() {
  CloseUp();
  // The change event for -1 fires while the items still exist.
  SetCurSel(-1);
  items_.clear();
  Invalidate();
}

bool SComboBox::SetCurSel(int index) {
  // -1 clears the selection. An out-of-range index, or the current one, returns false and fires
  // nothing.
  if (index < -1 || index >= GetCount() || index == cur_sel_) return false;
  cur_sel_ = index;
  Invalidate();
  FireSelChange();
  return true;
}

void SComboBox::FireSelChange() {
  EventCBSelChange evt(this);
  evt.nCurSel = cur_sel_;
  FireEvent(evt);
}

LPARAM SComboBox::GetItemData(int index) const {
  return (index >= 0 && index < GetCount()) ? items_[index].data : 0;
}

bool SComboBox::SetItemData(int index, LPARAM data) {
  if (index < 0 || index >= GetCount()) return false;
  items_[index].data = data;
  return true;
}

int SComboBox::GetItemIcon(int index) const {
  return (index >= 0 && index < GetCount()) ? items_[index].icon : -1;
}

SStringW SComboBox::GetLBText(int index) const {
  return (index >= 0 && index < GetCount()) ? items_[index].text : SStringW();
}

int SComboBox::FindString(LPCWSTR text) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i].text == (text ? text : L"")) return i;
  return -1;
}

int SComboBox::GetDropListHeight() const {
  const int all = item_height_ * GetCount();
  // Two is added for the one-pixel border above and below the rows. Example: item height 20 and 10
  // items give 202 with no limit, or min(120, 200) + 2 = 122 with dropHeight 120.
  return std::min(drop_height_ > 0 ? drop_height_ : all, all) + 2;
}

CRect SComboBox::GetDropButtonRect() {
  CRect rc = GetClientRect();
  // The button is square to the client height unless a button skin gives its width; its left edge
  // never passes the client's left edge.
  int w = rc.Height();
  if (btn_skin_) w = btn_skin_->GetSkinSize().cx;
  rc.left = std::max(rc.left, rc.right - w);
  return rc;
}

void SComboBox::GetTextRect(LPRECT rc) {
  SWindow::GetTextRect(rc);
  rc->left += kTextPadding;
  // The text stops 2 pixels before the button and never gets a negative width.
  rc->right = std::max(rc->left, GetDropButtonRect().left - 2);
}

void SComboBox::OnPaint(IRenderTarget* rt) {
  BeforePaint(rt);
  CRect text_rc;
  GetTextRect(&text_rc);
  if (cur_sel_ >= 0) {
    const SComboItem& item = items_[cur_sel_];
    if (icon_skin_ && item.icon >= 0) {
      CSize sz = icon_skin_->GetSkinSize();
      // The icon is centred vertically in the text rectangle, and the text starts 4 pixels past
      // it.
      CRect icon(text_rc.left, text_rc.top + (text_rc.Height() - sz.cy) / 2, 0, 0);
      icon.right = icon.left + sz.cx;
      icon.bottom = icon.top + sz.cy;
      icon_skin_->Draw(rt, &icon, item.icon, alpha_);
      text_rc.left = icon.right + 4;
    }
    DrawText(rt, item.text.c_str(), item.text.GetLength(), &text_rc, textAlign_);
  }
  CRect btn = GetDropButtonRect();
  // Button skin states: 0 normal, 1 hot (over the button or the control), 2 dropped down.
  int state = 0;
  if (IsDroppedDown())
    state = 2;
  else if (btn_hot_ || (state_ & WndState_Hover))
    state = 1;
  if (btn_skin_) {
    btn_skin_->Draw(rt, &btn, state, alpha_);
  } else {
    // A small triangle when the layout gives no button skin.
    CRect mark(btn.CenterPoint().x - 4, btn.CenterPoint().y - 1, btn.CenterPoint().x + 4,
               btn.CenterPoint().y + 1);
    rt->FillSolidRect(&mark, RGBA(0x8f, 0xa3, 0xb8, 0xff));
  }
  if (IsFocused() && drawFocusRect_) DrawFocus(rt);
}

void SComboBox::OnLButtonDown(UINT flags, CPoint pt) {
  // Focus is taken first so that keys reach the combo while the list is open.
  SetFocus();
  if (IsDroppedDown())
    CloseUp();
  else
    DropDown();
}

void SComboBox::OnMouseMove(UINT flags, CPoint pt) {
  bool hot = GetDropButtonRect().PtInRect(pt);
  // Repaints only when the pointer crosses the button's edge.
  if (hot != btn_hot_) {
    btn_hot_ = hot;
    Invalidate();
  }
}

void SComboBox::OnMouseLeave() {
  btn_hot_ = false;
  SWindow::OnMouseLeave();
  Invalidate();
}

int SComboBox::KeyTarget(UINT ch, int from, int page) const {
  const int last = GetCount() - 1;
  // An empty list moves nowhere; -1 tells callers to do nothing.
  if (last < 0) return -1;
  switch (ch) {
    case VK_UP:
      // from may be -1 when nothing is selected: Up and Down both give 0 then.
      return std::max(0, from - 1);
    case VK_DOWN:
      return std::min(last, from + 1);
    case VK_PRIOR:
      return std::max(0, from - page);
    case VK_NEXT:
      // Example: 10 items, from 8, page 6 gives min(9, 14) = 9.
      return std::min(last, std::max(0, from + page));
    case VK_HOME:
      return 0;
    case VK_END:
      return last;
  }
  return -1;
}

void SComboBox::OnKeyDown(UINT ch, UINT rep, UINT flags) {
  if (IsDroppedDown()) {
    // The open list's highlighted entry moves; Enter makes it the selection.
    if (ch == VK_RETURN) {
      // A hot item of -1 only closes the list, since OnListChoose ignores negative indices.
      OnListChoose(list_->GetHotItem());
    } else if (ch == VK_ESCAPE) {
      CloseUp();
    } else {
      // The page is the number of rows the open list shows.
      const int to = KeyTarget(ch, list_->GetHotItem(), list_->GetVisibleCount());
      if (to >= 0) list_->SetHotItem(to);
    }
    return;
  }
  // F4, or Down while Alt is held (high bit of GetKeyState), opens the list.
  if (ch == VK_F4 || (ch == VK_DOWN && (GetKeyState(VK_MENU) & 0x8000))) {
    DropDown();
    return;
  }
  // The page is the row count the list would show: a 122-pixel list with 20-pixel rows gives (122
  // - 2) / 20 = 6.
  const int page = std::max(1, (GetDropListHeight() - 2) / item_height_);
  const int to = KeyTarget(ch, cur_sel_, page);
  if (to >= 0) SetCurSel(to);
}

BOOL SComboBox::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // The wheel scrolls the page around the list, not the selection.
  return SWindow::OnMouseWheel(flags, delta, pt);
}

void SComboBox::OnKillFocus(SWND newFocus) {
  // Losing focus closes any open list.
  CloseUp();
  SWindow::OnKillFocus(newFocus);
}

void SComboBox::DropDown() {
  // Nothing opens for an empty combo, one with no container, or one already open.
  if (IsDroppedDown() || !container_ || GetCount() == 0) return;
  HWND host = container_->GetHostHwnd();
  if (!host) return;
  CRect rc = GetWindowRect();
  // The control's rectangle is in host client coordinates, so its bottom-left corner is converted
  // to screen coordinates to place the pop-up.
  POINT tl = {rc.left, rc.bottom};
  ClientToScreen(host, &tl);
  const int height = GetDropListHeight();
  RECT screen = {tl.x, tl.y, tl.x + rc.Width(), tl.y + height};
  MONITORINFO mi = {sizeof(mi)};
  if (GetMonitorInfoW(MonitorFromPoint(tl, MONITOR_DEFAULTTONEAREST), &mi) &&
      screen.bottom > mi.rcWork.bottom) {
    // No room below: open above the box.
    POINT top = {rc.left, rc.top};
    ClientToScreen(host, &top);
    screen.top = top.y - height;
    screen.bottom = top.y;
  }
  list_.reset(new SComboDropList(this));
  // If the window can't be created the object is dropped, so list_ stays empty and the combo stays
  // closed.
  if (!list_->Open(screen)) {
    list_.reset();
    return;
  }
  // The highlight starts on the selection, or on the first row when there is none.
  list_->SetHotItem(cur_sel_ >= 0 ? cur_sel_ : 0);
  EventCBDropdown evt(this);
  FireEvent(evt);
  Invalidate();
}

void SComboBox::CloseUp() {
  if (!list_) return;
  // list_ is emptied before the pop-up is destroyed, so any CloseUp reached meanwhile finds
  // nothing to close.
  std::unique_ptr<SComboDropList> list = std::move(list_);
  list.reset();  // destroys the pop-up
  Invalidate();
}

void SComboBox::OnListChoose(int index) {
  // The pop-up is gone before the selection changes, so change handlers see the list closed.
  CloseUp();
  if (index >= 0) SetCurSel(index);
}

// --- SComboDropList ----------------------------------------------------------

SComboDropList::SComboDropList(SComboBox* owner) : owner_(owner) {
  // The pop-up's scroll bar uses the skin taken from the combo's liststyle.
  bar_.SetSkin(owner->GetScrollBarSkin());
}

SComboDropList::~SComboDropList() {
  if (hwnd_) {
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    // Clearing the user data first makes WndProc send the capture-release and destroy messages to
    // DefWindowProc instead of this half-destroyed object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (GetCapture() == hwnd) ReleaseCapture();
    DestroyWindow(hwnd);
  }
}

bool SComboDropList::Open(const RECT& rc) {
  if (!RegisterDropListClass(&SComboDropList::WndProc)) return false;
  HWND owner = owner_->GetContainer() ? owner_->GetContainer()->GetHostHwnd() : nullptr;
  // this is passed as the creation parameter for WndProc to store. WS_EX_NOACTIVATE keeps
  // activation, and so the keys, with the host window.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kDropListClass, L"",
                          WS_POPUP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, owner,
                          nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) return false;
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  // With the capture, a click outside the pop-up arrives as a point outside its client area, which
  // closes the list.
  SetCapture(hwnd_);
  return true;
}

int SComboDropList::GetVisibleCount() const {
  RECT rc = {};
  if (hwnd_) GetClientRect(hwnd_, &rc);
  // Client height minus the 2 border pixels, divided by the row height, but never below 1; without
  // a window the rectangle is empty, so this gives 1.
  return std::max(1, static_cast<int>((rc.bottom - rc.top - 2) / owner_->GetItemHeight()));
}

int SComboDropList::ItemFromPoint(POINT pt) const {
  RECT rc = {};
  GetClientRect(hwnd_, &rc);
  if (HasScrollBar()) rc.right = GetScrollBarRect().left;
  // y = 0 is the top border. Example: top_ 3, rows 20 high, y 45 gives 3 + 44 / 20 = 5.
  if (!PtInRect(&rc, pt) || pt.y < 1) return -1;
  int index = top_ + (pt.y - 1) / owner_->GetItemHeight();
  return index < owner_->GetCount() ? index : -1;
}

void SComboDropList::SetHotItem(int index) {
  // -1 is accepted and clears the highlight.
  if (index < -1 || index >= owner_->GetCount()) return;
  hot_ = index;
  EnsureVisible(index);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void SComboDropList::EnsureVisible(int index) {
  if (index < 0) return;
  const int visible = GetVisibleCount();
  if (index < top_) top_ = index;
  if (index >= top_ + visible) top_ = index - visible + 1;
  // Keeps the last page full: 10 items with 6 visible cap top_ at 4; with fewer items than rows
  // the bound goes negative and the max gives 0.
  top_ = std::max(0, std::min(top_, owner_->GetCount() - visible));
}

bool SComboDropList::HasScrollBar() const {
  return hwnd_ && owner_->GetCount() > GetVisibleCount();
}

CRect SComboDropList::GetScrollBarRect() const {
  if (!HasScrollBar()) return CRect();
  RECT rc;
  GetClientRect(hwnd_, &rc);
  // Inside the border.
  return CRect(std::max(1, static_cast<int>(rc.right) - 1 - bar_.GetWidth()), 1, rc.right - 1,
               rc.bottom - 1);
}

SScrollRange SComboDropList::GetRange() const {
  SScrollRange range;
  range.total = owner_->GetCount();
  range.page = GetVisibleCount();
  range.pos = top_;
  return range;
}

CRect SComboDropList::GetThumbRect() const {
  return bar_.GetThumbRect(GetScrollBarRect(), GetRange());
}

void SComboDropList::ScrollTo(int top) {
  // Clamped to 0 and the range's largest top row; an unchanged top skips the repaint.
  top = std::max(0, std::min(top, GetRange().Max()));
  if (top == top_) return;
  top_ = top;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void SComboDropList::ScrollBy(int part) {
  switch (part) {
    case SB_LINEUP:
      ScrollTo(top_ - 1);
      break;
    case SB_LINEDOWN:
      ScrollTo(top_ + 1);
      break;
    case SB_PAGEUP:
      ScrollTo(top_ - GetVisibleCount());
      break;
    case SB_PAGEDOWN:
      ScrollTo(top_ + GetVisibleCount());
      break;
  }
}

void SComboDropList::OnBarPress(int part, CPoint pt) {
  if (part == SB_THUMBTRACK) {
    // A thumb press records the start y and top_ for dragging; other parts scroll one step at once
    // and then repeat on the timer.
    bar_.BeginDrag(pt.y, top_);
  } else {
    ScrollBy(part);
    bar_.BeginRepeat(part, pt);
    SetTimer(hwnd_, kRepeatTimer, 100, nullptr);
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void SComboDropList::EndBarPress(CPoint pt) {
  // The hot part is recomputed at the release point so the bar's look matches where the pointer
  // is.
  bar_.SetHotPart(bar_.HitTest(GetScrollBarRect(), GetRange(), pt));
  bar_.EndDrag();
  bar_.EndRepeat();
  KillTimer(hwnd_, kRepeatTimer);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void SComboDropList::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int w = client.right, h = client.bottom;
  SApplication* app = SApplication::getSingletonPtr();
  CAutoRefPtr<IRenderTarget> rt;
  // Nothing is painted without a render factory or target. Otherwise the frame is drawn off-screen
  // and copied in one BitBlt.
  if (!app || !app->GetRenderFactory() || !app->GetRenderFactory()->CreateRenderTarget(&rt, w, h))
    return;
  CRect all(0, 0, w, h);
  rt->FillSolidRect(&all, owner_->GetListBkgnd());
  rt->SelectFont(owner_->GetFont(0));
  const int ih = owner_->GetItemHeight();
  const CRect bar = GetScrollBarRect();
  // Rows end at the bar's left edge, or one pixel before the right edge when there is no bar.
  const int rows_right = bar.IsRectEmpty() ? w - 1 : bar.left;
  for (int i = top_; i < owner_->GetCount(); ++i) {
    CRect row(1, 1 + (i - top_) * ih, rows_right, 1 + (i - top_ + 1) * ih);
    // Drawing stops at the first row that starts below the client area.
    if (row.top >= h) break;
    if (i == hot_) rt->FillSolidRect(&row, owner_->GetListSelBkgnd());
    CRect text = row;
    text.left += kTextPadding;
    ISkinObj* icons = owner_->GetIconSkin();
    if (icons && owner_->GetItemIcon(i) >= 0) {
      CSize sz = icons->GetSkinSize();
      CRect icon(text.left, row.top + (ih - sz.cy) / 2, text.left + sz.cx, 0);
      icon.bottom = icon.top + sz.cy;
      icons->Draw(rt, &icon, owner_->GetItemIcon(i));
      text.left = icon.right + 4;
    }
    rt->SetTextColor(owner_->GetListText());
    SStringW label = owner_->GetLBText(i);
    rt->DrawText(label.c_str(), label.GetLength(), &text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  bar_.Draw(rt, bar, GetRange(), false);
  rt->DrawRectangle(&all, RGBA(0x2a, 0x3a, 0x4a, 0xff));
  ScopedRenderTargetDC src(rt);
  BitBlt(dc, 0, 0, w, h, src.get(), 0, 0, SRCCOPY);
}

LRESULT CALLBACK SComboDropList::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // The pointer is stored at WM_NCCREATE; messages before it find zero user data and go to
    // DefWindowProc.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<SComboDropList*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<SComboDropList*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT SComboDropList::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // Clicking the pop-up does not activate it, so the host keeps focus.
      return MA_NOACTIVATE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing is skipped to avoid flicker.
      return 1;
    case WM_MOUSEMOVE: {
      CPoint pt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      if (bar_.IsDragging()) {
        // While the thumb is dragged, the move only scrolls; hover and the hot row stay as they
        // are.
        ScrollTo(bar_.DragPos(GetScrollBarRect(), GetRange(), pt.y));
        return 0;
      }
      bar_.SetPointer(pt);
      bool repaint = bar_.SetHotPart(bar_.HitTest(GetScrollBarRect(), GetRange(), pt));
      // While a bar part repeats, the hot row does not follow the pointer.
      int index = bar_.IsRepeating() ? -1 : ItemFromPoint(pt);
      if (index >= 0 && index != hot_) {
        hot_ = index;
        repaint = true;
      }
      if (repaint) InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      CPoint pt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      RECT rc;
      GetClientRect(hwnd_, &rc);
      // Because of the capture, a click outside the pop-up lands here; it closes the list and is
      // not passed on to the window below.
      if (!PtInRect(&rc, pt)) {
        owner_->CloseUp();  // deletes this; return at once
        return 0;
      }
      const int part = bar_.HitTest(GetScrollBarRect(), GetRange(), pt);
      // A right click inside, or a left click over the rows, does nothing on press; rows are
      // chosen on button release.
      if (msg == WM_LBUTTONDOWN && part >= 0) OnBarPress(part, pt);
      return 0;
    }
    case WM_LBUTTONUP: {
      CPoint pt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      if (bar_.IsDragging() || bar_.IsRepeating()) {
        EndBarPress(pt);  // a press on the bar chooses nothing
        return 0;
      }
      int index = ItemFromPoint(pt);
      if (index >= 0) owner_->OnListChoose(index);  // deletes this
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer) {
        const int part = bar_.GetRepeatPart(GetScrollBarRect(), GetRange());
        if (part >= 0) ScrollBy(part);
      }
      return 0;
    case WM_MOUSEWHEEL:
      // One row per wheel notch, and a positive delta scrolls up: 240 moves two rows up, and a
      // delta under 120 moves nothing.
      ScrollTo(top_ - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
      return 0;
    case WM_CAPTURECHANGED:
      // lp is the window gaining the capture; losing the capture to any other window closes the
      // list.
      if (reinterpret_cast<HWND>(lp) != hwnd_) owner_->CloseUp();  // deletes this
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace SOUI
