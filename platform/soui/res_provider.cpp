// Resources from the module's own PE resource section.
#include "soui/res_provider.h"

namespace SOUI {

// Splits at the first colon: "PNG:logo" gives "PNG" and "logo", and "a:b:c" gives "a" and "b:c".
bool SplitResId(const SStringW& id, SStringW* type, SStringW* name) {
  int colon = id.Find(L":");
  if (colon < 0) return false;
  *type = id.Left(colon);
  *name = id.Mid(colon + 1);
  return true;
}

bool SResProviderPE::Init(HINSTANCE inst) {
  inst_ = inst;
  return inst != nullptr;
}

bool SResProviderPE::HasResource(LPCWSTR type, LPCWSTR name) {
  if (!inst_ || !type || !name) return false;
  // "ICON" in any case is looked up as a group icon resource, the kind LoadImageW reads.
  if (_wcsicmp(type, L"ICON") == 0) return FindResourceW(inst_, name, RT_GROUP_ICON) != nullptr;
  return FindResourceW(inst_, name, type) != nullptr;
}

bool SResProviderPE::GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) {
  // Empty type or name strings are refused, as are nulls.
  if (!inst_ || !type || !name || !*type || !*name) return false;
  HRSRC res = FindResourceW(inst_, name, type);
  if (!res) return false;
  HGLOBAL g = LoadResource(inst_, res);
  if (!g) return false;
  const void* p = LockResource(g);
  DWORD size = SizeofResource(inst_, res);
  // A zero-size resource with no data pointer still succeeds, giving an empty buffer.
  if (!p && size) return false;
  out->assign(static_cast<const char*>(p), size);
  return true;
}

// An icon found by name is loaded at the requested size with default colours.
HICON SResProviderPE::LoadIcon(LPCWSTR name, int cx, int cy) {
  if (!inst_ || !name) return nullptr;
  return static_cast<HICON>(LoadImageW(inst_, name, IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

}  // namespace SOUI
