// Developer tools: a windowed browser of its own, in a plain top-level
// window owned by the inspected browser's window. With the Chromium engine
// its page is the engine's own front end, attached to the inspected page;
// its frames are painted into the window and the window's mouse, wheel,
// keys and focus go to it. The scripted engine has no such front end: the
// window says so.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "base/cef_logging.h"
#include "base/scoped_gdi.h"
#include "browser_internal.h"
#include "chromium_devtools.h"

namespace cef_internal {
namespace {

const wchar_t kWindowClass[] = L"CefDevToolsWindow";
const char kEngineNeeded[] = "The developer tools need the Chromium page engine.";

// What the tools' page paints and asks about its view: the window. A
// windowed browser's own client renders nothing, but hears of title changes.
class ToolsView : public CefClient, public CefRenderHandler, public CefDisplayHandler {
 public:
  ToolsView(HWND window, CefRefPtr<CefClient> client) : window_(window), client_(client) {}

  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    RECT client = {};
    GetClientRect(window_, &client);
    rect = CefRect(0, 0, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
    return true;
  }
  bool GetScreenPoint(CefRefPtr<CefBrowser>, int x, int y, int& sx, int& sy) override {
    POINT pt = {x, y};
    ClientToScreen(window_, &pt);
    sx = pt.x;
    sy = pt.y;
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList& dirty,
               const void* buffer, int width, int height) override {
    if (type != PET_VIEW || width <= 0 || height <= 0) return;
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    pixels_.assign(pixels, pixels + static_cast<size_t>(width) * height);
    width_ = width;
    height_ = height;
    for (const CefRect& r : dirty) {
      RECT rect = {r.x, r.y, r.x + r.width, r.y + r.height};
      InvalidateRect(window_, &rect, FALSE);
    }
  }
  void OnCursorChange(CefRefPtr<CefBrowser>, HCURSOR cursor, CursorType,
                      const CefCursorInfo&) override {
    cursor_ = cursor;
    POINT pt = {};
    if (GetCursorPos(&pt) && WindowFromPoint(pt) == window_) SetCursor(cursor_);
  }
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override {
    CefRefPtr<CefDisplayHandler> dh = client_ ? client_->GetDisplayHandler() : nullptr;
    if (dh) dh->OnTitleChange(browser, title);
  }

  bool has_frame() const { return !pixels_.empty(); }
  HCURSOR cursor() const { return cursor_; }

  // The last frame at the top left; the window's colour where it ends.
  void Paint(HDC dc) {
    RECT client = {};
    GetClientRect(window_, &client);
    HBRUSH background = GetSysColorBrush(COLOR_WINDOW);
    if (pixels_.empty()) {
      FillRect(dc, &client, background);
      return;
    }
    const BITMAPINFO bmi = base::TopDownBitmapInfo(width_, height_);
    SetDIBitsToDevice(dc, 0, 0, width_, height_, 0, 0, 0, height_, pixels_.data(), &bmi,
                      DIB_RGB_COLORS);
    RECT right = {width_, 0, client.right, client.bottom};
    RECT below = {0, height_, width_, client.bottom};
    if (right.left < right.right) FillRect(dc, &right, background);
    if (below.top < below.bottom) FillRect(dc, &below, background);
  }

 private:
  HWND window_;
  CefRefPtr<CefClient> client_;
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  HCURSOR cursor_ = nullptr;
  IMPLEMENT_REFCOUNTING(ToolsView);
};

// The tools page's host: the tools browser, with the window as its view.
// Nothing of the front end goes to the program's handlers but its title.
class ToolsHost : public PageHost {
 public:
  ToolsHost(BrowserImpl* browser, CefRefPtr<ToolsView> view) : browser_(browser), view_(view) {}
  CefRefPtr<CefBrowser> Browser() override { return browser_; }
  CefRefPtr<CefFrame> MainFrame() override { return browser_->GetMainFrame(); }
  CefRefPtr<CefClient> Client() override { return view_.get(); }
  // The engine loads the front end's resources itself; nothing asks.
  void Fetch(CefRefPtr<CefRequest> request, std::function<void(const FetchResult&)> done) override {
    FetchResult r;
    r.error = ERR_INTERNET_DISCONNECTED;
    r.url = request->GetURL().ToString();
    done(r);
  }
  void ToRenderer(uint32_t, const std::string&) override {}
  bool IsClosing() override { return browser_->IsClosing(); }
  bool Transparent() override { return false; }
  bool ProgramLoading() override { return false; }
  void OpenPopup(const std::string&, cef_window_open_disposition_t, bool) override {}
  void Download(const std::string&, const std::string&, const std::string&) override {}
  void CertificateError(const std::string&, cef_errorcode_t, CefRefPtr<CefSSLInfo>) override {}

 private:
  BrowserImpl* browser_;
  CefRefPtr<ToolsView> view_;
};

// The parts of one open tools browser, by its id. UI thread only.
struct Tools {
  CefRefPtr<ToolsView> view;
  std::unique_ptr<ToolsHost> host;
  std::unique_ptr<EngineDevTools> engine;
  HWND notice = nullptr;
  // Mouse state of the window.
  bool tracking = false;
  LPARAM last_move = 0;
  cef_mouse_button_type_t last_button = MBT_LEFT;
  DWORD last_click_time = 0;
  POINT last_click = {};
  int click_count = 0;
};

std::map<int, std::unique_ptr<Tools>>& AllTools() {
  static std::map<int, std::unique_ptr<Tools>> tools;
  return tools;
}

Tools* FindTools(int id) {
  auto it = AllTools().find(id);
  return it == AllTools().end() ? nullptr : it->second.get();
}

CefRefPtr<BrowserImpl> FindBrowser(int id) {
  if (!g_rt) return nullptr;
  auto it = g_rt->browsers.find(id);
  return it == g_rt->browsers.end() ? nullptr : it->second;
}

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

uint32_t KeyModifiers() {
  uint32_t m = 0;
  if (KeyDown(VK_SHIFT)) m |= EVENTFLAG_SHIFT_DOWN;
  if (KeyDown(VK_CONTROL)) m |= EVENTFLAG_CONTROL_DOWN;
  if (KeyDown(VK_MENU)) m |= EVENTFLAG_ALT_DOWN;
  if (GetKeyState(VK_CAPITAL) & 1) m |= EVENTFLAG_CAPS_LOCK_ON;
  if (GetKeyState(VK_NUMLOCK) & 1) m |= EVENTFLAG_NUM_LOCK_ON;
  return m;
}

// A mouse message's position and buttons as the page takes them.
CefMouseEvent MouseEvent(LPARAM lp, WPARAM wp) {
  CefMouseEvent e;
  e.x = static_cast<short>(LOWORD(lp));
  e.y = static_cast<short>(HIWORD(lp));
  const WPARAM keys = LOWORD(wp);
  e.modifiers = KeyDown(VK_MENU) ? EVENTFLAG_ALT_DOWN : 0;
  if (keys & MK_SHIFT) e.modifiers |= EVENTFLAG_SHIFT_DOWN;
  if (keys & MK_CONTROL) e.modifiers |= EVENTFLAG_CONTROL_DOWN;
  if (keys & MK_LBUTTON) e.modifiers |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (keys & MK_MBUTTON) e.modifiers |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (keys & MK_RBUTTON) e.modifiers |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  return e;
}

CefKeyEvent KeyEvent(UINT msg, WPARAM wp, LPARAM lp) {
  CefKeyEvent e;
  e.windows_key_code = static_cast<int>(wp);
  e.native_key_code = static_cast<int>(lp);
  e.is_system_key = msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR;
  e.modifiers = KeyModifiers();
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
    e.type = KEYEVENT_RAWKEYDOWN;
  } else if (msg == WM_KEYUP || msg == WM_SYSKEYUP) {
    e.type = KEYEVENT_KEYUP;
  } else {
    e.type = KEYEVENT_CHAR;
    e.character = e.unmodified_character = static_cast<wchar_t>(wp);
  }
  return e;
}

// Double and triple clicks, counted here: the window class asks for no
// double-click messages.
int ClickCount(Tools* tools, cef_mouse_button_type_t button, LPARAM lp) {
  POINT at = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  DWORD now = GetTickCount();
  bool again = tools->click_count > 0 && button == tools->last_button &&
               now - tools->last_click_time <= GetDoubleClickTime() &&
               abs(at.x - tools->last_click.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               abs(at.y - tools->last_click.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  tools->click_count = again ? std::min(tools->click_count + 1, 3) : 1;
  tools->last_button = button;
  tools->last_click_time = now;
  tools->last_click = at;
  return tools->click_count;
}

// Input to the tools' page. Keys pass the keyboard handler as any key does;
// the front end draws its own context menu.
bool Input(HWND hwnd, Tools* tools, CefRefPtr<BrowserImpl> browser, UINT msg, WPARAM wp,
           LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (!tools->tracking) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
        tools->tracking = TrackMouseEvent(&track) != FALSE;
      }
      tools->last_move = lp;
      const CefMouseEvent e = MouseEvent(lp, wp);
      browser->OnPage([e](Page* p) { p->MouseMove(e, false); });
      return true;
    }
    case WM_MOUSELEAVE: {
      tools->tracking = false;
      const CefMouseEvent e = MouseEvent(tools->last_move, 0);
      browser->OnPage([e](Page* p) { p->MouseMove(e, true); });
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
      const bool up = msg == WM_LBUTTONUP || msg == WM_MBUTTONUP || msg == WM_RBUTTONUP;
      const cef_mouse_button_type_t button = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ? MBT_LEFT
                                             : msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP
                                                 ? MBT_MIDDLE
                                                 : MBT_RIGHT;
      int count;
      if (up) {
        if (GetCapture() == hwnd) ReleaseCapture();
        count = tools->click_count > 0 ? tools->click_count : 1;
      } else {
        SetFocus(hwnd);
        SetCapture(hwnd);
        count = ClickCount(tools, button, lp);
      }
      const CefMouseEvent e = MouseEvent(lp, wp);
      browser->OnPage([e, button, up, count](Page* p) { p->MouseClick(e, button, up, count); });
      return true;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // The wheel's position comes in screen coordinates.
      POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      ScreenToClient(hwnd, &pt);
      const int delta = GET_WHEEL_DELTA_WPARAM(wp);
      const int dx = msg == WM_MOUSEHWHEEL ? delta : 0, dy = msg == WM_MOUSEWHEEL ? delta : 0;
      const CefMouseEvent e = MouseEvent(MAKELPARAM(pt.x, pt.y), wp);
      browser->OnPage([e, dx, dy](Page* p) { p->MouseWheel(e, dx, dy); });
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      browser->GetHost()->SendKeyEvent(KeyEvent(msg, wp, lp));
      return true;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // The page sees them, and the window still gets its own (Alt+F4).
      browser->GetHost()->SendKeyEvent(KeyEvent(msg, wp, lp));
      return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const bool focused = msg == WM_SETFOCUS;
      browser->OnPage([focused](Page* p) { p->Focus(focused); });
      return true;
    }
    case WM_CAPTURECHANGED:
      browser->OnPage([](Page* p) { p->CaptureLost(); });
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK DevToolsWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  CefRefPtr<BrowserImpl> browser = FindBrowser(id);
  Tools* tools = FindTools(id);
  switch (msg) {
    case WM_CLOSE:
      // Closing the window closes the browser, which then destroys the window.
      if (browser) {
        browser->RequestClose();
        return 0;
      }
      break;
    case WM_SIZE:
      if (tools && tools->notice) MoveWindow(tools->notice, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      if (browser) browser->OnPage([](Page* p) { p->Resized(); });
      return 0;
    case WM_ERASEBKGND:
      if (tools && tools->view->has_frame()) return 1;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc && tools) tools->view->Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      if (tools) tools->view->Paint(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT && tools && tools->view->cursor()) {
        SetCursor(tools->view->cursor());
        return TRUE;
      }
      break;
    default:
      if (browser && tools && !browser->IsClosing() && Input(hwnd, tools, browser, msg, wp, lp)) {
        return 0;
      }
      break;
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
  // Created hidden and shown once it knows its browser, so its first
  // messages find it.
  HWND hwnd = CreateWindowExW(info.ex_style, kWindowClass, title.c_str(),
                              (style & ~(WS_CHILD | WS_VISIBLE)) | WS_CLIPCHILDREN, x, y, w, h,
                              info.parent_window, nullptr, instance, nullptr);
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, id);
  return hwnd;
}

// The one line the window shows when there is no front end to show.
HWND CreateNotice(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  HWND notice =
      CreateWindowExW(0, L"STATIC", CefString(kEngineNeeded).ToWString().c_str(),
                      WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, 0, 0, client.right,
                      client.bottom, window, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (notice)
    SendMessageW(notice, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 TRUE);
  return notice;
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
  const bool chromium = ChromiumChosen();
  std::unique_ptr<Tools> parts(new Tools());
  parts->view = new ToolsView(tools->window, client);
  parts->host.reset(new ToolsHost(tools.get(), parts->view));
  std::unique_ptr<Page> page =
      chromium ? CreateChromiumPage(parts->host.get()) : CreateScriptedPage(parts->host.get());
  if (!chromium) parts->notice = CreateNotice(tools->window);
  AllTools()[id] = std::move(parts);
  tools->inspected_id = inspected->GetIdentifier();
  inspected->dev_tools = tools;
  g_rt->browsers[id] = tools;
  if (!(windowed.style & WS_CHILD) && (!windowed.style || (windowed.style & WS_VISIBLE)))
    ShowWindow(tools->window, SW_SHOW);
  tools->Create(CefString(), std::move(page));
  // Its life span handler may have closed it already.
  Tools* parts_left = FindTools(id);
  if (!parts_left || tools->IsClosing() || !tools->page()) return;
  if (!chromium) {
    tools->page()->LoadString("<html><body><p>" + std::string(kEngineNeeded) + "</p></body></html>",
                              "about:blank");
    return;
  }
  // The front end is the engine's: when the inspected page moves to a new
  // target it loads again, and connects to that one.
  parts_left->engine = StartEngineDevTools(inspected.get(), [id]() {
    CefRefPtr<BrowserImpl> browser = FindBrowser(id);
    if (browser && !browser->IsClosing() && browser->page()) browser->page()->Reload();
  });
  if (!parts_left->engine) {
    LOG(ERROR) << "developer tools: the front end could not be connected";
    return;
  }
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(parts_left->engine->FrontEndUrl());
  tools->page()->Navigate(request);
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
  // The relay and the engine's session go with the tools' parts.
  AllTools().erase(browser->GetIdentifier());
  if (browser->inspected_id && g_rt) {
    auto it = g_rt->browsers.find(browser->inspected_id);
    if (it != g_rt->browsers.end() && it->second->dev_tools.get() == browser)
      it->second->dev_tools = nullptr;
  }
  browser->inspected_id = 0;
}

}  // namespace cef_internal
