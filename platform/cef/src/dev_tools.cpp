// Developer tools: a windowed browser of its own, in a plain top-level
// window owned by the inspected browser's window.
#include <windows.h>

#include "browser_internal.h"

namespace cef_internal {
namespace {

const wchar_t kWindowClass[] = L"CefDevToolsWindow";

LRESULT CALLBACK DevToolsWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    // Closing the window closes the browser, which then destroys the window.
    int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (g_rt) {
      auto it = g_rt->browsers.find(id);
      if (it != g_rt->browsers.end()) {
        it->second->RequestClose();
        return 0;
      }
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND CreateDevToolsWindow(const CefWindowInfo& info, int id) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterPlainWindowClass(kWindowClass, DevToolsWndProc);
  std::wstring title = info.window_name;
  if (title.empty()) title = L"DevTools";
  DWORD style = info.style ? info.style : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  int x = info.x, y = info.y, w = info.width, h = info.height;
  if (w <= 0 || h <= 0 || w == CW_USEDEFAULT) x = y = w = h = CW_USEDEFAULT;
  HWND hwnd = CreateWindowExW(info.ex_style, kWindowClass, title.c_str(), style & ~WS_CHILD, x, y,
                              w, h, info.parent_window, nullptr, instance, nullptr);
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, id);
  return hwnd;
}

}  // namespace

void ShowDevTools(CefRefPtr<BrowserImpl> inspected, const CefWindowInfo& info,
                  CefRefPtr<CefClient> client, const CefBrowserSettings& settings) {
  if (!g_rt || inspected->IsClosing()) return;
  if (inspected->dev_tools) {
    if (inspected->dev_tools->window) SetForegroundWindow(inspected->dev_tools->window);
    return;
  }
  // Like Chromium, the tools browser's client defaults to the inspected one's.
  if (!client) client = inspected->Client();
  CefWindowInfo windowed = info;
  windowed.windowless_rendering_enabled = 0;
  int id = g_rt->next_id++;
  CefRefPtr<BrowserImpl> tools = new BrowserImpl(id, client, windowed, settings, false);
  tools->window = CreateDevToolsWindow(windowed, id);
  if (!tools->window) return;
  tools->inspected_id = inspected->GetIdentifier();
  inspected->dev_tools = tools;
  g_rt->browsers[id] = tools;
  tools->Create(CefString());
}

void CloseDevTools(CefRefPtr<BrowserImpl> inspected) {
  if (inspected->dev_tools) inspected->dev_tools->RequestClose();
}

void DevToolsClosing(BrowserImpl* browser) {
  CefRefPtr<BrowserImpl> tools = browser->dev_tools;
  if (tools) tools->CloseNow();
}

void DevToolsClosed(BrowserImpl* browser) {
  if (browser->window) {
    DestroyWindow(browser->window);
    browser->window = nullptr;
  }
  if (browser->inspected_id && g_rt) {
    auto it = g_rt->browsers.find(browser->inspected_id);
    if (it != g_rt->browsers.end() && it->second->dev_tools.get() == browser)
      it->second->dev_tools = nullptr;
  }
  browser->inspected_id = 0;
}

}  // namespace cef_internal
