// Picture controls: "img", "imgbtn" and "icon".
#pragma once

#include "soui/window.h"

namespace SOUI {

// "img": draws its skin ("skin"), state "iconIndex", over the client area.
// Its desired size is the skin's.
class SImageWnd : public SWindow {
  SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  ISkinObj* GetSkin() const { return skin_; }
  // Null clears the picture.
  void SetSkin(ISkinObj* skin);
  int GetIconIndex() const { return index_; }
  void SetIconIndex(int index);

 protected:
  BOOL OnEraseBkgnd(IRenderTarget* rt) override;
  void OnPaint(IRenderTarget* rt) override;

  CAutoRefPtr<ISkinObj> skin_;
  int index_ = 0;
};

// "button": a push button; the skin ("skin") draws the states normal,
// hover, pushed and disabled; the text is centred. Space and Enter click
// it while it has the focus. "animate" is accepted and ignored.
class SButton : public SWindow {
  SOUI_CLASS_NAME(SButton, SWindow, L"button")
 public:
  SButton();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  UINT OnGetDlgCode() override { return DLGC_BUTTON; }

 protected:
  BOOL OnEraseBkgnd(IRenderTarget* rt) override;
  void OnKeyDown(UINT ch, UINT rep, UINT flags) override;
  void OnKeyUp(UINT ch, UINT rep, UINT flags) override;

  bool space_down_ = false;
};

// "imgbtn": a button drawn by its state skin alone, without focus frame.
class SImageButton : public SButton {
  SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
 public:
  SImageButton();
};

// "icon": an icon resource ("src", e.g. "ICON_LOGO:16") drawn at its size.
class SIconWnd : public SWindow {
  SOUI_CLASS_NAME(SIconWnd, SWindow, L"icon")
 public:
  ~SIconWnd() override;
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;
  // Takes ownership of icon (may be null).
  void SetIcon(HICON icon);
  IBitmap* GetBitmap() const { return bitmap_; }

 protected:
  void OnPaint(IRenderTarget* rt) override;

  HICON icon_ = nullptr;
  CAutoRefPtr<IBitmap> bitmap_;  // the icon's pixels, premultiplied
};

// Pixels of an icon as a premultiplied bitmap; null when it can't be read.
IBitmap* BitmapFromIcon(HICON icon);

}  // namespace SOUI
