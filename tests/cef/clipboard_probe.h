// The Windows clipboard as the tests set and read it, with the system's own
// calls, and a strict reading of "HTML Format".
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"

namespace testutil {

inline UINT HtmlFormat() { return RegisterClipboardFormatW(L"HTML Format"); }

// A format no other program puts: shows whether the clipboard was emptied.
inline UINT MarkerFormat() { return RegisterClipboardFormatW(L"Quorvale Test Marker"); }

// A hidden window of the test's own that owns what it puts on the clipboard.
class ClipboardWindow {
 public:
  ClipboardWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr)) {}
  ~ClipboardWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  ClipboardWindow(const ClipboardWindow&) = delete;
  ClipboardWindow& operator=(const ClipboardWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// Holds the clipboard open from a thread of its own, as another program (a
// clipboard manager, a remote desktop) does right after each change, until
// Release or its end.
class ClipboardHolder {
 public:
  ClipboardHolder()
      : opened_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!opened_ || !release_) return;
    thread_ = std::thread([this]() {
      ClipboardWindow window;
      base::ScopedClipboard clipboard(window.get());
      held_ = clipboard.opened();
      SetEvent(opened_.get());
      WaitForSingleObject(release_.get(), INFINITE);
    });
    WaitForSingleObject(opened_.get(), INFINITE);
  }
  ~ClipboardHolder() { Release(); }
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  // Whether it holds the clipboard open (until Release).
  bool held() const { return held_; }
  void Release() {
    if (!thread_.joinable()) return;
    SetEvent(release_.get());
    thread_.join();
  }

 private:
  base::ScopedHandle opened_, release_;
  bool held_ = false;
  std::thread thread_;
};

// One format's bytes to put.
struct ClipboardItem {
  UINT format;
  std::string bytes;
};

inline std::string WideBytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + 1) * sizeof(wchar_t));
}

// Empties the clipboard and puts the items; false when any step failed.
inline bool SetClipboard(HWND owner, const std::vector<ClipboardItem>& items) {
  base::ScopedClipboard clipboard(owner);
  if (!clipboard.opened() || !EmptyClipboard()) return false;
  for (const ClipboardItem& item : items) {
    base::ScopedGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, item.bytes.size()));
    if (!block) return false;
    {
      base::ScopedGlobalLock lock(block.get());
      if (!lock.get()) return false;
      memcpy(lock.get(), item.bytes.data(), item.bytes.size());
    }
    if (!SetClipboardData(item.format, block.get())) return false;
    HGLOBAL given = block.release();
    (void)given;
  }
  return true;
}

inline bool SetClipboardText(HWND owner, const std::wstring& text) {
  return SetClipboard(owner, {{CF_UNICODETEXT, WideBytes(text)}});
}

// A format's bytes as the clipboard holds them (its whole block); empty
// when it has none.
inline std::string ClipboardBytes(UINT format) {
  base::ScopedClipboard clipboard(nullptr);
  if (!clipboard.opened()) return std::string();
  HANDLE data = GetClipboardData(format);
  base::ScopedGlobalLock lock(static_cast<HGLOBAL>(data));
  if (!lock.get()) return std::string();
  return std::string(static_cast<const char*>(lock.get()), lock.size());
}

// The clipboard's text up to its NUL; "<none>" when it has none.
inline std::wstring ClipboardText() {
  std::string bytes = ClipboardBytes(CF_UNICODETEXT);
  if (bytes.size() < sizeof(wchar_t)) return L"<none>";
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

inline bool ClipboardHas(UINT format) {
  base::ScopedClipboard clipboard(nullptr);
  return clipboard.opened() && IsClipboardFormatAvailable(format);
}

// "HTML Format" read strictly: the header's fields in order with ten-digit
// offsets, StartHTML where the header ends, the document from there to
// EndHTML (then a NUL, or the block's end), and the fragment between the
// two comments that StartFragment and EndFragment point past and at.
struct CfHtml {
  bool ok = false;
  std::string fragment, why;
};

inline CfHtml ParseCfHtml(const std::string& block) {
  CfHtml out;
  const char* const kFields[] = {"Version:0.9",
                                 "StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:"};
  size_t at = 0;
  size_t values[5] = {};
  for (int i = 0; i < 5; ++i) {
    const size_t name = strlen(kFields[i]);
    if (block.compare(at, name, kFields[i]) != 0) {
      out.why = std::string("no ") + kFields[i] + " at " + std::to_string(at);
      return out;
    }
    at += name;
    if (i > 0) {
      const std::string digits = block.substr(at, 10);
      if (digits.size() != 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        out.why = std::string("not ten digits after ") + kFields[i];
        return out;
      }
      values[i] = strtoul(digits.c_str(), nullptr, 10);
      at += 10;
    }
    if (block.compare(at, 2, "\r\n") != 0) {
      out.why = std::string("no line end after ") + kFields[i];
      return out;
    }
    at += 2;
  }
  const size_t start_html = values[1], end_html = values[2], start_fragment = values[3],
               end_fragment = values[4];
  const std::string kStart = "<!--StartFragment-->", kEnd = "<!--EndFragment-->";
  if (start_html != at) {
    out.why = "StartHTML " + std::to_string(start_html) + " is not where the header ends, " +
              std::to_string(at);
  } else if (end_html > block.size() || (end_html < block.size() && block[end_html] != '\0')) {
    out.why = "EndHTML " + std::to_string(end_html) + " is not the end of " +
              std::to_string(block.size()) + " bytes";
  } else if (!(start_html + kStart.size() <= start_fragment && start_fragment <= end_fragment &&
               end_fragment + kEnd.size() <= end_html)) {
    out.why = "the offsets are out of order";
  } else if (block.compare(start_fragment - kStart.size(), kStart.size(), kStart) != 0 ||
             block.compare(end_fragment, kEnd.size(), kEnd) != 0) {
    out.why = "the fragment is not between its comments";
  } else if (block.compare(start_html, 6, "<html>") != 0) {
    out.why = "the document does not start at StartHTML";
  } else {
    out.ok = true;
    out.fragment = block.substr(start_fragment, end_fragment - start_fragment);
  }
  return out;
}

}  // namespace testutil
