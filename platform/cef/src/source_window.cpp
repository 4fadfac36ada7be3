// The page source window: a top-level window with a read-only edit control.
#include "source_window.h"

#include <map>

#include "internal/cef_string.h"
#include "base/window_class.h"

namespace cef_internal {
namespace {

const wchar_t kWindowClass[] = L"CefSourceWindow";

// Open source windows by browser id. UI thread only.
std::map<int, HWND>& Windows() {
  // A function-local static, created on the first call. SourceWndProc removes entries, so the map
  // lists only live windows.
  static std::map<int, HWND> windows;
  return windows;
}

// An edit control breaks lines only at CR LF.
std::wstring WithCrLf(const std::wstring& text) {
  // Reserves room for about one added CR per sixteen characters. For example, "a\nb\r\nc\rd"
  // becomes "a\r\nb\r\nc\r\nd", and an existing CR LF pair stays a single pair.
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

LRESULT CALLBACK SourceWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE: {
      HWND edit = GetWindow(hwnd, GW_CHILD);
      // For WM_SIZE, lp carries the new client width and height, so the edit control always fills
      // the window.
      if (edit) MoveWindow(edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    }
    case WM_NCDESTROY: {
      // Closed by the user or with its owner: forget it.
      int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      auto it = Windows().find(id);
      // The handle check keeps this from removing a newer window recorded for the same browser id.
      if (it != Windows().end() && it->second == hwnd) Windows().erase(it);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND CreateSourceWindow(int browser_id, HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterPlainWindowClass(kWindowClass, SourceWndProc);
  HWND hwnd =
      CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
  if (!hwnd) return nullptr;
  // The browser id is stored on the window so that WM_NCDESTROY can find its map entry.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, browser_id);
  RECT client = {};
  GetClientRect(hwnd, &client);
  HWND edit = CreateWindowExW(0, L"EDIT", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                  ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                              0, 0, client.right, client.bottom, hwnd, nullptr, instance, nullptr);
  if (!edit) {
    // The map entry is not made yet, so the WM_NCDESTROY this triggers finds nothing to erase.
    DestroyWindow(hwnd);
    return nullptr;
  }
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  // The default limit would cut a long page short.
  SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
  Windows()[browser_id] = hwnd;
  return hwnd;
}

}  // namespace

// Arrow cursor, with the system window colour as the background; Win32 takes a system colour as a
// brush when it is given as the colour index plus one.
void RegisterPlainWindowClass(const wchar_t* name, WNDPROC proc) {
  base::WindowClassOptions options;
  options.cursor = IDC_ARROW;
  options.background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  base::RegisterWindowClass(name, proc, options);
}

bool ShowSourceWindow(int browser_id, HWND owner, const std::string& url,
                      const std::string& source) {
  auto it = Windows().find(browser_id);
  // Each browser has at most one source window; it is reused and only refilled. |owner| matters
  // only when the window is created.
  HWND hwnd = it != Windows().end() ? it->second : CreateSourceWindow(browser_id, owner);
  if (!hwnd) return false;
  SetWindowTextW(hwnd, CefString("view-source:" + url).ToWString().c_str());
  // The text goes into the edit control, the window's only child.
  SetWindowTextW(GetWindow(hwnd, GW_CHILD), WithCrLf(CefString(source).ToWString()).c_str());
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  return true;
}

void CloseSourceWindow(int browser_id) {
  auto it = Windows().find(browser_id);
  // DestroyWindow sends WM_NCDESTROY, which erases the map entry; the iterator is not used after
  // that.
  if (it != Windows().end()) DestroyWindow(it->second);
}

}  // namespace cef_internal
