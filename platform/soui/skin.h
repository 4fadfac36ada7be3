// Skins: named drawings of a control's states from an image.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "soui/object.h"
#include "soui/render.h"

namespace SOUI {

// A skin's image, decoded the first time anything asks for it (its size, its
// pixels): the encoded bytes are read when the skin is loaded, so the image
// is the one the providers held then, but a program pays the decoding only
// for the skins it draws. Used on the UI thread; only the task from
// DecodeTask runs elsewhere.
class SDeferredBitmap {
 public:
  // Keeps `encoded` to decode with `factory` on first use.
  void SetEncoded(std::string encoded, IRenderFactory* factory);
  // An image decoded already; null for none.
  void Set(IBitmap* bmp);
  // The image, decoded now when it wasn't yet (or waiting for a decode
  // already running elsewhere); null when there is none or the bytes don't
  // decode (then they are dropped and not tried again).
  IBitmap* Get() const;
  operator IBitmap*() const { return Get(); }
  IBitmap* operator->() const { return Get(); }
  // A task that decodes the image ahead of use on any thread with COM
  // initialised; empty when nothing waits to be decoded.
  std::function<void()> DecodeTask() const;

 private:
  struct Pending;
  mutable std::shared_ptr<Pending> pending_;
  mutable CAutoRefPtr<IBitmap> bmp_;
};

// Decodes an encoded image with the factory's bitmap; the caller owns the one
// reference; null when the factory is missing or the data isn't an image.
IBitmap* DecodeBitmap(IRenderFactory* factory, const void* data, size_t size);

struct ISkinObj : public IObjRef, public IObject {
  // Draws the state (index) into rc; an index past the states draws state 0.
  virtual void Draw(IRenderTarget* rt, LPCRECT rc, DWORD state, BYTE alpha = 255) = 0;
  // One state's size.
  virtual CSize GetSkinSize() const = 0;
  virtual int GetStates() const = 0;
  virtual LPCWSTR GetSkinName() const = 0;
  virtual void SetSkinName(LPCWSTR name) = 0;
};

// Control states (bits) and the usual state index of a four-state skin.
enum {
  WndState_Normal = 0,
  WndState_Hover = 1,
  WndState_PushDown = 2,
  WndState_Check = 4,
  WndState_Invisible = 8,
  WndState_Disable = 16,
};
// 0 normal, 1 hover, 2 pushed, 3 disabled.
int SkinStateIndex(DWORD state);

class SSkinObjBase : public TObjRefImpl<ISkinObj> {
 public:
  static LPCWSTR GetClassName() { return L"skinobj"; }
  static LPCWSTR BaseClassName() { return L""; }
  static int GetClassType() { return Skin; }
  LPCWSTR GetObjectClass() const override { return GetClassName(); }
  int GetObjectType() const override { return Skin; }
  bool IsClass(LPCWSTR cls) const override { return cls && _wcsicmp(cls, GetClassName()) == 0; }
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  LPCWSTR GetSkinName() const override { return name_.c_str(); }
  void SetSkinName(LPCWSTR name) override { name_ = name; }
  LPCWSTR GetName() const override { return name_.c_str(); }
  void Draw(IRenderTarget* rt, LPCRECT rc, DWORD state, BYTE alpha = 255) override;
  CSize GetSkinSize() const override { return CSize(); }
  int GetStates() const override { return 1; }

 protected:
  virtual void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) {}
  SStringW name_;
  BYTE alpha_ = 255;
};

// "imglist": the image cut into "states" equal cells (side by side, or
// stacked with "vertical"); "tile" tiles instead of stretching; "autoFit" 0
// draws the cell at its own size at the top-left corner.
class SSkinImgList : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CSize GetSkinSize() const override;
  int GetStates() const override { return states_; }
  // The image, decoded on this first call (and on the first draw or size).
  IBitmap* GetImage() const { return image_.Get(); }
  void SetImage(IBitmap* bmp) { image_.Set(bmp); }
  // Decodes the image ahead of use (see SDeferredBitmap::DecodeTask).
  std::function<void()> ImageDecodeTask() const { return image_.DecodeTask(); }
  bool IsVertical() const { return vertical_; }
  void SetStates(int n) { states_ = n > 0 ? n : 1; }
  // The image rectangle of a state index.
  CRect GetCellRect(int index) const;

 protected:
  void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) override;
  SDeferredBitmap image_;
  int states_ = 1;
  bool vertical_ = false;
  bool tile_ = false;
  bool autoFit_ = true;
};

// "imgframe": an image list drawn as a nine-grid around fixed margins
// ("margin" for all four, or "left", "top", "right", "bottom", or
// "margin-x"/"margin-y").
class SSkinImgFrame : public SSkinImgList {
  SOUI_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  CRect GetMargin() const { return margin_; }

 protected:
  void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) override;
  CRect margin_;
};

// "colorrect": plain colours per state: "normal", "hover", "pushdown", "disable".
class SSkinColorRect : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinColorRect, SSkinObjBase, L"colorrect")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  int GetStates() const override { return 4; }

 protected:
  void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) override;
  COLORREF colors_[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
};

}  // namespace SOUI
