// Kit skins: image lists, image frames and colour rectangles.
#include "soui/skin.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "soui/app.h"

namespace SOUI {

struct SDeferredBitmap::Pending {
  std::mutex lock;
  std::string encoded;
  CAutoRefPtr<IRenderFactory> factory;
  CAutoRefPtr<IBitmap> bmp;
  bool done = false;

  // The decoded image, decoding it on the first call.
  CAutoRefPtr<IBitmap> Take() {
    // The lock means a background DecodeTask and a UI-thread Get never decode twice; a second
    // caller waits and gets the first one's result.
    std::lock_guard<std::mutex> hold(lock);
    if (!done) {
      bmp.Attach(DecodeBitmap(factory, encoded.data(), encoded.size()));
      // Swapping with an empty string releases the encoded bytes' memory, not just their length.
      std::string().swap(encoded);
      factory = nullptr;
      // Set even when decoding failed, so bad bytes are not tried again and later calls return
      // null.
      done = true;
    }
    return bmp;
  }
};

void SDeferredBitmap::SetEncoded(std::string encoded, IRenderFactory* factory) {
  // Clearing bmp_ makes the next Get decode the new bytes instead of returning an older image.
  bmp_ = nullptr;
  pending_ = std::make_shared<Pending>();
  pending_->encoded = std::move(encoded);
  pending_->factory = factory;
}

void SDeferredBitmap::Set(IBitmap* bmp) {
  pending_.reset();
  bmp_ = bmp;
}

IBitmap* SDeferredBitmap::Get() const {
  if (pending_) {
    // After Take the pending state is dropped, so later calls return bmp_ without taking the lock.
    bmp_ = pending_->Take();
    pending_.reset();
  }
  return bmp_;
}

std::function<void()> SDeferredBitmap::DecodeTask() const {
  if (!pending_) return {};
  // The task shares ownership of the pending state, so it stays valid even if the skin later calls
  // Set or SetEncoded.
  std::shared_ptr<Pending> pending = pending_;
  return [pending] { pending->Take(); };
}

// On failure the new bitmap is released before returning null, so no reference leaks.
IBitmap* DecodeBitmap(IRenderFactory* factory, const void* data, size_t size) {
  IBitmap* bmp = nullptr;
  if (!factory || !factory->CreateBitmap(&bmp) || !bmp) return nullptr;
  if (!bmp->LoadFromMemory(data, size)) {
    bmp->Release();
    return nullptr;
  }
  return bmp;
}

// Bits are checked in priority order: disabled wins over pushed or checked, which win over hover;
// e.g. Hover|PushDown gives 2.
int SkinStateIndex(DWORD state) {
  if (state & WndState_Disable) return 3;
  if (state & (WndState_PushDown | WndState_Check)) return 2;
  if (state & WndState_Hover) return 1;
  return 0;
}

HRESULT SSkinObjBase::SetAttribute(const SStringW& name, const SStringW& value, BOOL) {
  if (name == L"name") {
    name_ = value;
    return S_OK;
  }
  if (name == L"alpha") {
    alpha_ = static_cast<BYTE>(value.ToInt());
    return S_OK;
  }
  return E_FAIL;
}

void SSkinObjBase::Draw(IRenderTarget* rt, LPCRECT rc, DWORD state, BYTE alpha) {
  int states = GetStates();
  // The state is used as an index as it stands, not as WndState bits.
  int index = static_cast<int>(state);
  if (index < 0 || index >= states) index = 0;
  // Skin and call alpha multiply: 200 with a skin alpha of 128 gives 200*128/255 = 100.
  DrawByIndex(rt, rc, index, static_cast<BYTE>(alpha * alpha_ / 255));
}

HRESULT SSkinImgList::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name == L"src") {
    // Only the bytes now; decoding waits for the first draw or size.
    SApplication* app = SApplication::getSingletonPtr();
    // When the bytes can't be read or there is no render factory, the skin ends up with no image
    // yet still reports success.
    std::string encoded;
    if (app && app->GetRenderFactory() && app->GetRawBuffer(value, &encoded))
      image_.SetEncoded(std::move(encoded), app->GetRenderFactory());
    else
      image_.Set(nullptr);
    return S_OK;
  }
  if (name == L"states") {
    SetStates(value.ToInt());
    return S_OK;
  }
  if (name == L"vertical") {
    vertical_ = value.ToInt() != 0;
    return S_OK;
  }
  if (name == L"tile") {
    tile_ = value.ToInt() != 0;
    return S_OK;
  }
  if (name == L"autoFit") {
    autoFit_ = value.ToInt() != 0;
    return S_OK;
  }
  return SSkinObjBase::SetAttribute(name, value, bLoading);
}

CSize SSkinImgList::GetSkinSize() const {
  if (!image_) return CSize();
  // Integer division by the state count: a 100-wide image with 4 states gives 25-wide cells;
  // states_ is at least 1, so this never divides by zero.
  if (vertical_) return CSize(image_->Width(), image_->Height() / states_);
  return CSize(image_->Width() / states_, image_->Height());
}

// Cell index 2 of 25-wide cells spans x 50 to 75.
CRect SSkinImgList::GetCellRect(int index) const {
  CSize sz = GetSkinSize();
  if (vertical_) return CRect(0, index * sz.cy, sz.cx, (index + 1) * sz.cy);
  return CRect(index * sz.cx, 0, (index + 1) * sz.cx, sz.cy);
}

void SSkinImgList::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) {
  if (!image_) return;
  CRect src = GetCellRect(index);
  // Without autoFit the cell keeps its own size, trimmed to rc, at rc's top-left.
  if (!autoFit_) {
    CRect dst(*rc);
    dst.right = std::min<LONG>(dst.right, dst.left + src.Width());
    dst.bottom = std::min<LONG>(dst.bottom, dst.top + src.Height());
    rt->DrawBitmap(dst, image_, src.left, src.top, alpha);
    return;
  }
  rt->DrawBitmapEx(rc, image_, src, tile_ ? EM_TILE : EM_STRETCH, alpha);
}

// Margin attributes apply in order, so a later "left" overrides the left side set by an earlier
// "margin".
HRESULT SSkinImgFrame::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name == L"margin") {
    margin_ = ParseRect4(value);
    return S_OK;
  }
  if (name == L"margin-x") {
    margin_.left = margin_.right = value.ToInt();
    return S_OK;
  }
  if (name == L"margin-y") {
    margin_.top = margin_.bottom = value.ToInt();
    return S_OK;
  }
  if (name == L"left") return margin_.left = value.ToInt(), S_OK;
  if (name == L"top") return margin_.top = value.ToInt(), S_OK;
  if (name == L"right") return margin_.right = value.ToInt(), S_OK;
  if (name == L"bottom") return margin_.bottom = value.ToInt(), S_OK;
  return SSkinImgList::SetAttribute(name, value, bLoading);
}

// The tile setting picks the mode for the nine-grid's edges and centre.
void SSkinImgFrame::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) {
  if (!image_) return;
  CRect src = GetCellRect(index);
  rt->DrawBitmap9Patch(rc, image_, src, margin_, tile_ ? EM_TILE : EM_STRETCH, alpha);
}

HRESULT SSkinColorRect::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  static const wchar_t* names[4] = {L"normal", L"hover", L"pushdown", L"disable"};
  for (int i = 0; i < 4; ++i) {
    if (name == names[i]) {
      COLORREF cr;
      // An unparsable colour leaves the previous one and still returns S_OK.
      if (ParseColor(value, &cr)) colors_[i] = cr;
      return S_OK;
    }
  }
  return SSkinObjBase::SetAttribute(name, value, bLoading);
}

void SSkinColorRect::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha) {
  // A state without its own colour falls back to the normal colour; with neither set nothing is
  // drawn.
  COLORREF cr = colors_[index] != CR_INVALID ? colors_[index] : colors_[0];
  if (cr == CR_INVALID) return;
  // The draw alpha scales the colour's own alpha before the blended fill.
  BYTE a = static_cast<BYTE>(GetAValue(cr) * alpha / 255);
  rt->FillRect(rc, RGBA(GetRValue(cr), GetGValue(cr), GetBValue(cr), a));
}

}  // namespace SOUI
