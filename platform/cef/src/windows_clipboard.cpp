// The Windows clipboard: text read, text and "HTML Format" put.
#include "windows_clipboard.h"

#include <cstring>

#include "base/scoped_handle.h"
#include "base/string_util.h"

namespace cef_internal {

namespace {

// The clipboard is open and emptied by us.
bool PutBlock(UINT format, const void* data, size_t bytes) {
  base::ScopedGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!block) return false;
  {
    base::ScopedGlobalLock lock(block.get());
    if (!lock.get()) return false;
    memcpy(lock.get(), data, bytes);
  }
  if (!SetClipboardData(format, block.get())) return false;
  // The clipboard owns the block from now on.
  HGLOBAL given = block.release();
  (void)given;
  return true;
}

}  // namespace

bool TextOfBlock(const void* block, size_t bytes, size_t max_units, std::wstring* out) {
  out->clear();
  if (!block) return true;
  const char* p = static_cast<const char*>(block);
  const size_t units = bytes / sizeof(wchar_t);
  size_t n = 0;
  for (; n < units; ++n) {
    wchar_t unit;
    memcpy(&unit, p + n * sizeof unit, sizeof unit);
    if (!unit) break;
    if (n == max_units) return false;
  }
  out->resize(n);
  if (n) memcpy(&(*out)[0], p, n * sizeof(wchar_t));
  return true;
}

std::wstring WindowsLineEnds(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

bool PutWindowsClipboard(HWND owner, const std::wstring& text, const std::string& html) {
  base::ScopedClipboard clipboard(owner);
  if (!clipboard.opened() || !EmptyClipboard()) return false;
  bool put = true;
  if (!text.empty()) {
    const std::wstring windows_text = WindowsLineEnds(text);
    put =
        PutBlock(CF_UNICODETEXT, windows_text.c_str(), (windows_text.size() + 1) * sizeof(wchar_t));
  }
  if (!html.empty()) {
    static const UINT kHtmlFormat = RegisterClipboardFormatW(L"HTML Format");
    const std::string cf_html = base::WrapCfHtml(html, std::string());
    put = kHtmlFormat && PutBlock(kHtmlFormat, cf_html.c_str(), cf_html.size() + 1) && put;
  }
  return put;
}

bool ReadWindowsClipboard(HWND owner, std::wstring* text, bool* too_long) {
  text->clear();
  *too_long = false;
  base::ScopedClipboard clipboard(owner);
  if (!clipboard.opened()) return false;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return true;
  base::ScopedGlobalLock lock(static_cast<HGLOBAL>(data));
  *too_long = !TextOfBlock(lock.get(), lock.size(), kMaxClipboardUnits, text);
  return true;
}

}  // namespace cef_internal
