#include "soui/controls/tabctrl.h"

namespace SOUI {

HRESULT STabPage::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"title") == 0) {
    title_ = ResolveText(value);
    return S_FALSE;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

STabCtrl::STabCtrl() {
  evtSet_.AddEvent(EventTabSelChanging::EventID, EventTabSelChanging::GetClassName());
  evtSet_.AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::GetClassName());
}

HRESULT STabCtrl::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"curSel") == 0) {
    if (loaded_) {
      SetCurSel(value.ToInt());
    } else {
      initial_sel_ = value.ToInt();
    }
    return S_FALSE;
  }
  if (name.CompareNoCase(L"tabHeight") == 0) {
    tab_height_ = value.ToInt();
    if (tab_height_ < 0) tab_height_ = 0;
    if (!bLoading) UpdateChildrenPosition();
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

int STabCtrl::GetItemCount() const {
  int n = 0;
  for (SWindow* child : children_)
    if (child->IsClass(STabPage::GetClassName())) ++n;
  return n;
}

STabPage* STabCtrl::GetItem(int index) const {
  if (index < 0) return nullptr;
  for (SWindow* child : children_) {
    if (!child->IsClass(STabPage::GetClassName())) continue;
    if (index-- == 0) return static_cast<STabPage*>(child);
  }
  return nullptr;
}

bool STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (index == cur_sel_) return true;
  EventTabSelChanging changing(this);
  changing.uOldSel = cur_sel_;
  changing.uNewSel = index;
  FireEvent(changing);
  if (changing.bCancel) return false;
  const int old = cur_sel_;
  for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->SetVisible(i == index, false);
  cur_sel_ = index;
  UpdateChildrenPosition();
  Invalidate();
  EventTabSelChanged changed(this);
  changed.uOldSel = old;
  changed.uNewSel = index;
  FireEvent(changed);
  return true;
}

void STabCtrl::OnInitFinished(pugi::xml_node xmlNode) {
  loaded_ = true;
  const int count = GetItemCount();
  int sel = (initial_sel_ >= 0 && initial_sel_ < count) ? initial_sel_ : 0;
  for (int i = 0; i < count; ++i) GetItem(i)->SetVisible(i == sel, false);
  cur_sel_ = count > 0 ? sel : -1;
}

CRect STabCtrl::GetChildrenLayoutRect() {
  CRect rc = GetClientRect();
  rc.top += tab_height_;
  if (rc.top > rc.bottom) rc.top = rc.bottom;
  return rc;
}

CRect STabCtrl::GetTitleRect(int index) {
  CRect rc = GetClientRect();
  const int count = GetItemCount();
  if (count <= 0 || tab_height_ <= 0) return CRect();
  const int w = rc.Width() / count;
  return CRect(rc.left + index * w, rc.top, rc.left + (index + 1) * w, rc.top + tab_height_);
}

void STabCtrl::OnPaint(IRenderTarget* rt) {
  if (tab_height_ <= 0) return;
  BeforePaint(rt);
  for (int i = 0; i < GetItemCount(); ++i) {
    CRect rc = GetTitleRect(i);
    rt->FillSolidRect(&rc,
                      i == cur_sel_ ? RGBA(0x15, 0x1e, 0x27, 0xff) : RGBA(0x11, 0x18, 0x1f, 0xff));
    SStringW title = GetItem(i)->GetTitle();
    DrawText(rt, title.c_str(), title.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void STabCtrl::OnLButtonDown(UINT flags, CPoint pt) {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetTitleRect(i).PtInRect(pt)) {
      SetCurSel(i);
      return;
    }
  }
}

}  // namespace SOUI
