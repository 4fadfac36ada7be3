// Parsers of the layout language's values.
#include <cwchar>
#include <cwctype>

#include "soui/app.h"
#include "soui/window.h"

namespace SOUI {

namespace {

// Always returns at least one trimmed part: empty text gives one empty part, and "a,,b" gives "a",
// "", "b".
std::vector<SStringW> SplitComma(const SStringW& text) {
  std::vector<SStringW> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(L',', start);
    SStringW part(
        text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    part.Trim();
    out.push_back(part);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return out;
}

// A number with an optional fraction; false when there are no digits or
// stray characters follow.
bool ParseNumber(const wchar_t* p, float* out) {
  if (!*p) return false;
  wchar_t* end = nullptr;
  double v = wcstod(p, &end);
  if (end == p) return false;
  while (*end && iswspace(*end)) ++end;
  if (*end) return false;
  *out = static_cast<float>(v);
  return true;
}

}  // namespace

// Example: "10,%50,@100,-5" gives Abs 10, Percent 50, Size 100 and FromEnd 5, with count 4. On
// failure, count stays 0, but items already parsed stay written in items.
bool ParsePos(const SStringW& text, PosItem items[4], int* count) {
  *count = 0;
  SStringW t = text;
  t.Trim();
  if (t.empty()) return false;
  std::vector<SStringW> parts = SplitComma(t);
  if (parts.size() != 2 && parts.size() != 4) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const SStringW& s = parts[i];
    if (s.empty()) return false;
    PosItem item;
    const wchar_t* p = s.c_str();
    switch (*p) {
      case L'|':
        item.type = PosItem::Center, ++p;
        break;
      case L'%':
        item.type = PosItem::Percent, ++p;
        break;
      case L'[':
        item.type = PosItem::PrevFar, ++p;
        break;
      case L'{':
        item.type = PosItem::PrevNear, ++p;
        break;
      case L']':
        item.type = PosItem::NextNear, ++p;
        break;
      case L'}':
        item.type = PosItem::NextFar, ++p;
        break;
      case L'@':
        item.type = PosItem::Size, ++p;
        break;
      case L'-':
        item.type = PosItem::FromEnd, ++p;
        break;
      default:
        item.type = PosItem::Abs;
        break;
    }
    // A size may only be given in the third or fourth place, never for the first two.
    if (item.type == PosItem::Size && i < 2) return false;
    if (!ParseNumber(p, &item.value)) return false;
    // The prefix is consumed before the number, so "-5" is FromEnd 5; only an unprefixed value is
    // checked for a negative sign.
    if (item.type == PosItem::Abs && item.value < 0) return false;
    items[i] = item;
  }
  *count = static_cast<int>(parts.size());
  return true;
}

bool ParseColor(const SStringW& text, COLORREF* out) {
  SStringW t = text;
  t.Trim();
  if (t.empty()) return false;
  // The prefix is case-sensitive; without an application the lookup fails.
  if (t.compare(0, 7, L"@color/") == 0) {
    SApplication* app = SApplication::getSingletonPtr();
    return app && app->GetColor(t.Mid(7), out);
  }
  if (t[0] == L'#') {
    SStringW hex = t.Mid(1);
    // Every character is checked first, so wcstoul cannot stop early and silently produce a
    // partial value.
    for (wchar_t c : hex)
      if (!iswxdigit(c)) return false;
    unsigned long v = wcstoul(hex.c_str(), nullptr, 16);
    BYTE r, g, b, a = 255;
    if (hex.size() == 3) {
      // Each short digit is multiplied by 17, so "#f80" gives r 255, g 136 and b 0.
      r = static_cast<BYTE>(((v >> 8) & 0xF) * 17);
      g = static_cast<BYTE>(((v >> 4) & 0xF) * 17);
      b = static_cast<BYTE>((v & 0xF) * 17);
    } else if (hex.size() == 6) {
      r = static_cast<BYTE>(v >> 16), g = static_cast<BYTE>(v >> 8), b = static_cast<BYTE>(v);
    } else if (hex.size() == 8) {
      // Eight digits are read as RRGGBBAA, with alpha last. Lengths other than 3, 6 or 8,
      // including a bare "#", are rejected.
      r = static_cast<BYTE>(v >> 24), g = static_cast<BYTE>(v >> 16), b = static_cast<BYTE>(v >> 8);
      a = static_cast<BYTE>(v);
    } else {
      return false;
    }
    *out = RGBA(r, g, b, a);
    return true;
  }
  SStringW lower = t;
  lower.MakeLower();
  // The text is lowercased first, so "RGB(" matches too.
  bool rgba = lower.compare(0, 5, L"rgba(") == 0;
  bool rgb = !rgba && lower.compare(0, 4, L"rgb(") == 0;
  if ((rgba || rgb) && lower.back() == L')') {
    size_t open = lower.find(L'(');
    // Takes the text between the first '(' and the final ')': "rgb(1,2,3)" gives "1,2,3".
    std::vector<SStringW> parts = SplitComma(lower.substr(open + 1, lower.size() - open - 2));
    if (parts.size() != (rgba ? 4u : 3u)) return false;
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i) {
      float f;
      // Every component, alpha included, must be within 0..255; fractions are truncated, so
      // "rgba(10,20.7,30,128)" gives 10, 20, 30, 128.
      if (!ParseNumber(parts[i].c_str(), &f) || f < 0 || f > 255) return false;
      v[i] = static_cast<int>(f);
    }
    *out = RGBA(static_cast<BYTE>(v[0]), static_cast<BYTE>(v[1]), static_cast<BYTE>(v[2]),
                static_cast<BYTE>(v[3]));
    return true;
  }
  return false;
}

void ParseFontDesc(const SStringW& desc, const LOGFONTW& base, LOGFONTW* lf) {
  *lf = base;
  // The magnitude of the base height: both -12 and 12 become 12.
  int baseHeight = base.lfHeight < 0 ? -base.lfHeight : base.lfHeight;
  // Parts without a colon and unknown keys are skipped, and a later key overrides an earlier one.
  for (const SStringW& part : SplitComma(desc)) {
    int colon = part.Find(L":");
    if (colon < 0) continue;
    SStringW key = part.Left(colon), value = part.Mid(colon + 1);
    key.Trim();
    value.Trim();
    key.MakeLower();
    if (key == L"face") {
      wcsncpy(lf->lfFaceName, value.c_str(), LF_FACESIZE - 1);
      lf->lfFaceName[LF_FACESIZE - 1] = 0;
    } else if (key == L"size") {
      // A negative height asks GDI for a character height, not a cell height.
      lf->lfHeight = -value.ToInt();
    } else if (key == L"adding") {
      // Relative to the base font, not to a size set earlier in the same text: with base -12,
      // "adding:2" gives -14.
      lf->lfHeight = -(baseHeight + value.ToInt());
    } else if (key == L"bold") {
      // Any nonzero value means bold, and 0 resets the weight to normal, even if the base font was
      // heavier.
      lf->lfWeight = value.ToInt() ? FW_BOLD : FW_NORMAL;
    } else if (key == L"italic") {
      lf->lfItalic = value.ToInt() ? 1 : 0;
    } else if (key == L"underline") {
      lf->lfUnderline = value.ToInt() ? 1 : 0;
    } else if (key == L"strike") {
      lf->lfStrikeOut = value.ToInt() ? 1 : 0;
    }
  }
}

SStringW ResolveText(const SStringW& text) {
  SStringW t = text;
  // The looked-up string is returned as is, with no escape processing.
  if (t.compare(0, 8, L"@string/") == 0) {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetString(t.Mid(8)) : SStringW();
  }
  SStringW out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == L'\\' && i + 1 < t.size()) {
      wchar_t n = t[i + 1];
      if (n == L'n') {
        out += L'\n', ++i;
        continue;
      }
      if (n == L't') {
        out += L'\t', ++i;
        continue;
      }
      if (n == L'\\') {
        out += L'\\', ++i;
        continue;
      }
    }
    out += t[i];
  }
  return out;
}

CRect ParseRect4(const SStringW& text) {
  std::vector<SStringW> parts = SplitComma(text);
  // With four parts they are left, top, right, bottom. Otherwise the first part fills all four, so
  // "5" and "1,2" give (5,5,5,5) and (1,1,1,1).
  if (parts.size() == 4)
    return CRect(parts[0].ToInt(), parts[1].ToInt(), parts[2].ToInt(), parts[3].ToInt());
  int v = parts.empty() ? 0 : parts[0].ToInt();
  return CRect(v, v, v, v);
}

}  // namespace SOUI
