// "scrollview": a view larger than the control ("viewSize", width and
// height; -1 follows the client size) scrolled vertically by a bar drawn
// with the "sbSkin" skin. Every position change fires EventScroll with the
// new position; WM_VSCROLL sent to it scrolls as on a native window.
#pragma once

#include "soui/controls/scrollbar.h"
#include "soui/window.h"

namespace SOUI {

class SScrollView : public SWindow {
  SOUI_CLASS_NAME(SScrollView, SWindow, L"scrollview")
 public:
  SScrollView();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  // The client area leaves out the scroll bar while it shows.
  using SWindow::GetClientRect;
  void GetClientRect(LPRECT rc) const override;
  CRect GetChildrenLayoutRect() override;
  SWindow* SwndFromPoint(CPoint pt, bool includeDisabled = true) override;

  CSize GetViewSize() const;
  void SetViewSize(CSize size);
  int GetScrollPos() const { return pos_; }
  // Largest position: view height less client height, at least 0.
  int GetScrollMax() const;
  // Moves to pos (clamped); fires EventScroll with code when it moved, or
  // always with `always`. Returns the new position.
  int SetScrollPos(int pos, int code = SB_THUMBPOSITION, bool always = false);
  bool HasScrollBar() const;
  // The bar's rectangle (host coordinates); empty without a bar.
  CRect GetScrollBarRect() const;
  CRect GetThumbRect() const;

 protected:
  void OnSize(UINT type, CSize size) override;
  void OnNcPaint(IRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnMouseLeave() override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnTimer(char id) override;
  void OnVScroll(int code, int thumbPos);
  SScrollRange GetRange() const;

  int view_w_ = -1;
  int view_h_ = -1;
  int pos_ = 0;
  SVScrollBar bar_;
};

}  // namespace SOUI
