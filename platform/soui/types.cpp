// String and rectangle helpers.
#include "soui/types.h"

#include <cwctype>
#include <cwchar>

namespace SOUI {

// A null argument is compared as the empty string, so it matches only an empty SStringW; the sign
// of the result follows _wcsicmp.
int SStringW::CompareNoCase(const wchar_t* other) const {
  return _wcsicmp(c_str(), other ? other : L"");
}

SStringW& SStringW::MakeLower() {
  for (auto& c : *this) c = static_cast<wchar_t>(towlower(c));
  return *this;
}

SStringW SStringW::Left(int n) const {
  if (n < 0) n = 0;
  return SStringW(substr(0, static_cast<size_t>(n)));
}

// A count that covers the whole string returns a full copy; otherwise substr(size() - n) keeps the
// last n characters, e.g. "abcdef".Right(2) gives "ef".
SStringW SStringW::Right(int n) const {
  if (n <= 0) return SStringW();
  if (static_cast<size_t>(n) >= size()) return *this;
  return SStringW(substr(size() - n));
}

SStringW SStringW::Mid(int start, int n) const {
  if (start < 0) start = 0;
  // A start past the end returns empty before substr could throw; a negative n becomes npos,
  // meaning "to the end".
  if (static_cast<size_t>(start) >= size()) return SStringW();
  return SStringW(substr(start, n < 0 ? npos : static_cast<size_t>(n)));
}

int SStringW::Find(const wchar_t* text, int start) const {
  if (start < 0) start = 0;
  // Null text is searched as the empty string, which matches at start whenever start is within the
  // string.
  size_t pos = find(text ? text : L"", static_cast<size_t>(start));
  return pos == npos ? -1 : static_cast<int>(pos);
}

SStringW& SStringW::Trim() {
  // b and e close in from both ends; for all-space text they meet and the string becomes empty.
  size_t b = 0, e = size();
  while (b < e && iswspace((*this)[b])) ++b;
  while (e > b && iswspace((*this)[e - 1])) --e;
  *this = SStringW(substr(b, e - b));
  return *this;
}

int SStringW::ToInt() const {
  const wchar_t* p = c_str();
  while (iswspace(*p)) ++p;
  bool neg = false;
  // The sign is taken off here and applied after wcstol, so "-0x10" gives -16; text wcstol cannot
  // read gives 0.
  if (*p == L'-' || *p == L'+') neg = (*p++ == L'-');
  long v = 0;
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
    v = wcstol(p + 2, nullptr, 16);
  } else {
    v = wcstol(p, nullptr, 10);
  }
  return static_cast<int>(neg ? -v : v);
}

bool CRect::IntersectRect(const RECT& a, const RECT& b) {
  left = a.left > b.left ? a.left : b.left;
  top = a.top > b.top ? a.top : b.top;
  right = a.right < b.right ? a.right : b.right;
  bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  // Operands that do not overlap leave right <= left or bottom <= top, and that inverted result is
  // reset to (0,0,0,0).
  if (IsRectEmpty()) {
    SetRectEmpty();
    return false;
  }
  return true;
}

bool CRect::UnionRect(const RECT& a, const RECT& b) {
  CRect ra(a), rb(b);
  // An empty operand adds nothing: (0,0,10,10) with (5,5,5,20) gives (0,0,10,10); two empty
  // operands give (0,0,0,0).
  if (ra.IsRectEmpty()) {
    *this = rb.IsRectEmpty() ? CRect() : rb;
  } else if (rb.IsRectEmpty()) {
    *this = ra;
  } else {
    left = ra.left < rb.left ? ra.left : rb.left;
    top = ra.top < rb.top ? ra.top : rb.top;
    right = ra.right > rb.right ? ra.right : rb.right;
    bottom = ra.bottom > rb.bottom ? ra.bottom : rb.bottom;
  }
  return !IsRectEmpty();
}

}  // namespace SOUI
