// Resource providers: where the kit reads layouts, values and images.
#pragma once

#include <windows.h>

#include <string>

#include "soui/render.h"

namespace SOUI {

struct IResProvider : public IObjRef {
  virtual bool HasResource(LPCWSTR type, LPCWSTR name) = 0;
  // The raw bytes; false when the resource doesn't exist.
  virtual bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) = 0;
  // An icon of the given size from an icon resource; null when absent.
  virtual HICON LoadIcon(LPCWSTR name, int cx, int cy) = 0;
};

// Over a module's own PE resources ("TYPE:NAME" is FindResourceW(name, type)).
class SResProviderPE : public TObjRefImpl<IResProvider> {
 public:
  // False when inst is null.
  bool Init(HINSTANCE inst);
  bool HasResource(LPCWSTR type, LPCWSTR name) override;
  bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) override;
  HICON LoadIcon(LPCWSTR name, int cx, int cy) override;

 private:
  HINSTANCE inst_ = nullptr;
};

// Splits "TYPE:NAME" (either side may be empty); false without a colon.
bool SplitResId(const SStringW& id, SStringW* type, SStringW* name);

}  // namespace SOUI
