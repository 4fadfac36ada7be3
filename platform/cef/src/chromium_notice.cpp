// The frame a Chromium page shows when no engine serves it: no engine frame
// can say so, so the system draws the text.
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "base/scoped_gdi.h"
#include "base/string_util.h"
#include "chromium_engine.h"

namespace cef_internal {

namespace {

// The text's height and the margin beside it, in view pixels.
const float kTextPx = 15.0f, kMarginPx = 12.0f;
const COLORREF kTextColour = RGB(0x40, 0x40, 0x40);

}  // namespace

bool NoticeFrame(const std::string& text, int width, int height, float scale, Frame* out) {
  if (width <= 0 || height <= 0 || !(scale > 0)) return false;
  const BITMAPINFO bmi = base::TopDownBitmapInfo(width, height);
  base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
  void* bits = nullptr;
  base::ScopedBitmap bitmap(dc ? CreateDIBSection(dc.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0)
                               : nullptr);
  if (!bitmap || !bits) return false;
  const size_t count = static_cast<size_t>(width) * height;
  uint32_t* pixels = static_cast<uint32_t*>(bits);
  std::fill(pixels, pixels + count, 0x00FFFFFFu);
  {
    base::ScopedSelectObject selected(dc.get(), bitmap.get());
    // The system's dialog face at the view's scale; grey levels only, so no
    // coloured fringes of sub-pixel smoothing land in the frame.
    LOGFONTW face = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    face.lfHeight = -static_cast<LONG>(std::lround(kTextPx * scale));
    face.lfWidth = 0;
    face.lfQuality = ANTIALIASED_QUALITY;
    base::ScopedFont font(CreateFontIndirectW(&face));
    base::ScopedSelectObject font_selected(dc.get(), font.get());
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), kTextColour);
    const std::wstring line = base::MultiByteToWide(text, CP_UTF8);
    const int margin = static_cast<int>(std::lround(kMarginPx * scale));
    RECT box = {margin, 0, std::max(margin + 1, width - margin), height};
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    RECT measured = box;
    DrawTextW(dc.get(), line.c_str(), static_cast<int>(line.size()), &measured,
              format | DT_CALCRECT);
    const int text_height = measured.bottom - measured.top;
    box.top = std::max(0, (height - text_height) / 2);
    box.bottom = box.top + text_height;
    DrawTextW(dc.get(), line.c_str(), static_cast<int>(line.size()), &box, format);
    GdiFlush();
  }
  out->width = width;
  out->height = height;
  out->pixels.assign(pixels, pixels + count);
  // GDI leaves alpha alone: the frame is opaque.
  for (uint32_t& p : out->pixels) p |= 0xFF000000u;
  return true;
}

}  // namespace cef_internal
