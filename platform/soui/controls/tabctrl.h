// "tabctrl" with "page" children: one page shown at a time under an
// optional row of tab titles ("tabHeight"; 0 hides the row).
#pragma once

#include "soui/window.h"

namespace SOUI {

// "page": one page; "title" is its tab's text.
class STabPage : public SWindow {
  SOUI_CLASS_NAME(STabPage, SWindow, L"page")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  SStringW GetTitle() const { return title_; }

 private:
  SStringW title_;
};

class STabCtrl : public SWindow {
  SOUI_CLASS_NAME(STabCtrl, SWindow, L"tabctrl")
 public:
  STabCtrl();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  int GetItemCount() const;
  STabPage* GetItem(int index) const;
  int GetCurSel() const { return cur_sel_; }
  // Shows the page; fires EventTabSelChanging (which may cancel) and
  // EventTabSelChanged when the page changes. False for an index outside
  // or a cancelled change.
  bool SetCurSel(int index);
  CRect GetChildrenLayoutRect() override;
  int GetTabHeight() const { return tab_height_; }

 protected:
  void OnInitFinished(pugi::xml_node xmlNode) override;
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  CRect GetTitleRect(int index);

  int cur_sel_ = -1;
  int initial_sel_ = 0;
  int tab_height_ = 0;
  bool loaded_ = false;
};

}  // namespace SOUI
