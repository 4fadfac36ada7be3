// "combobox": a drop-down list. Entries have a text, an icon index (drawn
// from "iconSkin") and a 32-bit item data value. Attributes: "dropDown",
// "dropHeight", "btnSkin", "iconSkin", "curSel"; children <liststyle>
// (colorBkgnd, colorText, colorSelBkgnd, itemHeight, sbSkin: the skin of the
// open list's scroll bar) and <items> with <item text= icon= data=/>. Only
// the list kind (dropDown="1") exists.
#pragma once

#include <memory>
#include <vector>

#include "soui/controls/scrollbar.h"
#include "soui/window.h"

namespace SOUI {

class SComboDropList;

struct SComboItem {
  SStringW text;
  int icon = -1;
  LPARAM data = 0;
};

class SComboBox : public SWindow {
  SOUI_CLASS_NAME(SComboBox, SWindow, L"combobox")
 public:
  SComboBox();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  bool CreateChildren(pugi::xml_node xmlNode) override;
  void GetTextRect(LPRECT rc) override;
  UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Inserts before index (-1 or past the end: appends); the new index.
  // The selected entry stays selected (its index moves), no event.
  int InsertItem(int index, LPCWSTR text, int icon = -1, LPARAM data = 0);
  int AddString(LPCWSTR text, int icon = -1, LPARAM data = 0) {
    return InsertItem(-1, text, icon, data);
  }
  // Removing the selected entry selects -1 (with the event). False when
  // index is outside.
  bool DeleteString(int index);
  // Selects -1 first (firing the event when something was selected), then
  // empties the list.
  void ResetContent();
  int GetCurSel() const { return cur_sel_; }
  // Selects index (-1: none). Fires EventCBSelChange synchronously when the
  // selection changes; nothing when it stays or index is outside the list.
  // False when nothing changed.
  bool SetCurSel(int index);
  LPARAM GetItemData(int index) const;
  bool SetItemData(int index, LPARAM data);
  int GetItemIcon(int index) const;
  SStringW GetLBText(int index) const;
  // Index of the first entry with this text; -1 when none.
  int FindString(LPCWSTR text) const;

  void DropDown();
  void CloseUp();
  bool IsDroppedDown() const { return list_ != nullptr; }
  SComboDropList* GetDropList() const { return list_.get(); }

  // What the drop-down list draws with.
  int GetItemHeight() const { return item_height_; }
  int GetDropHeight() const { return drop_height_; }
  COLORREF GetListBkgnd() const { return list_bkgnd_; }
  COLORREF GetListText() const { return list_text_; }
  COLORREF GetListSelBkgnd() const { return list_sel_bkgnd_; }
  ISkinObj* GetIconSkin() const { return icon_skin_; }
  ISkinObj* GetScrollBarSkin() const { return sb_skin_; }
  CRect GetDropButtonRect();
  // Height of the open list: the drop height, no more than the entries need,
  // and its one-pixel border.
  int GetDropListHeight() const;

 protected:
  void OnInitFinished(pugi::xml_node xmlNode) override;
  void OnDestroy() override;
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override {}
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT ch, UINT rep, UINT flags) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnKillFocus(SWND newFocus) override;
  void FireSelChange();
  // The entry a navigation key moves `from` to, with `page` entries in view;
  // -1 when ch is not one.
  int KeyTarget(UINT ch, int from, int page) const;

  friend class SComboDropList;
  // The list's choice: selects and closes.
  void OnListChoose(int index);

  std::vector<SComboItem> items_;
  int cur_sel_ = -1;
  int pending_sel_ = -1;
  bool loaded_ = false;
  int drop_height_ = 200;
  int item_height_ = 24;
  COLORREF list_bkgnd_ = RGBA(0x11, 0x18, 0x1f, 0xff);
  COLORREF list_text_ = RGBA(0xff, 0xff, 0xff, 0xcc);
  COLORREF list_sel_bkgnd_ = RGBA(0x1e, 0x3a, 0x56, 0xff);
  CAutoRefPtr<ISkinObj> btn_skin_;
  CAutoRefPtr<ISkinObj> icon_skin_;
  CAutoRefPtr<ISkinObj> sb_skin_;
  bool btn_hot_ = false;
  std::unique_ptr<SComboDropList> list_;
};

// The native pop-up of an open combobox. It never takes the activation; it
// holds the mouse capture while open and closes on a click elsewhere. When
// the entries don't fit, a scroll bar at its right edge scrolls them.
class SComboDropList {
 public:
  explicit SComboDropList(SComboBox* owner);
  ~SComboDropList();
  // Creates and shows the pop-up at rc (screen); false when it can't.
  bool Open(const RECT& rc);
  HWND GetHwnd() const { return hwnd_; }
  int GetHotItem() const { return hot_; }
  void SetHotItem(int index);
  int GetTopIndex() const { return top_; }
  int GetVisibleCount() const;
  // The entry at pt (client coordinates) or -1.
  int ItemFromPoint(POINT pt) const;
  bool HasScrollBar() const;
  // The bar and its thumb (client coordinates); empty without a bar.
  CRect GetScrollBarRect() const;
  CRect GetThumbRect() const;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc);
  void EnsureVisible(int index);
  SScrollRange GetRange() const;
  // Moves the first row shown to top (clamped) and repaints.
  void ScrollTo(int top);
  // One step of a bar part: a row for an arrow, a page for the rail.
  void ScrollBy(int part);
  void OnBarPress(int part, CPoint pt);
  // The release at pt; the part under it is the hovered one.
  void EndBarPress(CPoint pt);

  SComboBox* owner_;
  HWND hwnd_ = nullptr;
  int hot_ = -1;
  int top_ = 0;
  SVScrollBar bar_;
};

}  // namespace SOUI
