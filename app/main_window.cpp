/*
 * Builds the main window, which drives a side-panel animation from two timers and shows a map
 * overlay from a polled hot key. OnInitDialog finds the child controls, clamps the map size to the
 * monitor's work area and starts HotKeyPollProc on its own thread. That thread posts one
 * EventShowMap per tick through the notify center, and OnShowMap handles it on the UI thread.
 * PanelStep first resizes the window one step at a time, then slides it sideways, keeping its
 * state in current_width_, slide_steps_ and slide_started_. A URL change in the portal loads a
 * statistics page into the hidden webview, and that page's source is logged once it has loaded.
 */
#include "app/main_window.h"

#include <shellapi.h>

#include "app/named_ids.h"
#include "app/player_stats.h"
#include "base/process_util.h"
#include "base/string_util.h"
#include "optimize/optimize_mgr.h"
#include "soui/controls/image_controls.h"
#include "webview/cef_webview.h"

namespace quorvale {

namespace {

// The high bit of GetAsyncKeyState is set while the key is down at the moment of the call.
bool IsKeyDown(int vkey) { return (GetAsyncKeyState(vkey) & 0x8000) != 0; }

RECT MonitorWorkArea(HWND wnd) {
  MONITORINFO info = {sizeof(info)};
  // A window on no monitor falls back to the primary monitor, so rcWork is always filled from a
  // real monitor.
  GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

// Slide steps of the second phase: (full ÷ 2) ÷ 5, one more when the half
// isn't a multiple of 5.
int SlideSteps(int full_width) {
  const int half = full_width / 2;
  // For example, a width of 203 gives a half of 101, so 101 / 5 = 20, plus 1 for the remainder, is
  // 21.
  return half / kPanelStep + (half % kPanelStep ? 1 : 0);
}

}  // namespace

uint16_t GetModifierMask() {
  uint16_t mask = 0;
  // The bits are summed, so Ctrl+Shift gives 6. The poll compares against this mask exactly, so
  // holding Alt as well (7) does not match a hot key set as 6.
  if (IsKeyDown(VK_CONTROL)) mask += 2;
  if (IsKeyDown(VK_SHIFT)) mask += 4;
  if (IsKeyDown(VK_MENU)) mask += 1;
  return mask;
}

SMainWnd::SMainWnd(SMainWndDeps deps)
    : SOUI::SHostWnd(L"LAYOUT:XML_MAINWND"),
      deps_(std::move(deps)),
      optimize_(deps_.optimize ? deps_.optimize : SOptimizeMgr::Instance()),
      config_(deps_.config),
      stop_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // Registers the event type with the notify center so that the poll thread's FireEventAsync calls
  // have a registered type to deliver.
  SOUI::SNotifyCenter::getSingleton().AddEvent(EventShowMap::EventID, EventShowMap::GetClassName());
}

SMainWnd::~SMainWnd() {
  // The stop event wakes the poll thread's wait. It must be signalled and the thread joined before
  // stop_event_ is reset, because the thread is still waiting on that handle.
  if (stop_event_) SetEvent(stop_event_.get());
  if (poll_thread_) {
    if (poll_thread_->joinable()) poll_thread_->join();
    poll_thread_.reset();
  }
  stop_event_.reset();
}

BOOL SMainWnd::OnInitDialog(HWND, LPARAM) {
  main_web_ = FindChildByID2<SOUI::SCefWebView>(kIdMainWeb);
  main_data_proxy_ = FindChildByID2<SOUI::SCefWebView>(kIdMainDataProxy);
  panel_ = FindChildByID(kIdMainLeftPanel);
  show_panel_btn_ = FindChildByID2<SOUI::SImageButton>(kIdMainBtnShowPanel);
  hide_panel_btn_ = FindChildByID2<SOUI::SImageButton>(kIdMainBtnHidePanel);
  panel_icon_ = FindChildByID2<SOUI::SImageWnd>(kIdMainPubgIcon);

  if (panel_) full_width_ = current_width_ = panel_->GetWindowRect().Width();

  const RECT area = deps_.work_area ? deps_.work_area(m_hWnd) : MonitorWorkArea(m_hWnd);
  const int area_height = area.bottom - area.top;
  // For example, a work area 1040 pixels high gives a 1040 by 1040 map. Areas 1080 or higher keep
  // kMapSize.
  if (area_height < kMapSize) map_width_ = map_height_ = area_height;

  // A panel saved as hidden is collapsed at once, with no animation, so the first OnShowPanel
  // finds current_width_ at 0.
  if (!optimize_->GetPanelState()) {
    SetPanelWidth(0);
    SetPanelShown(false);
    current_width_ = 0;
    slide_steps_ = 0;
    slide_started_ = 0;
  }

  if (!poll_thread_ && stop_event_) {
    // Set before the thread starts, so IsPollRunning reads true from the moment the thread is
    // created.
    poll_running_ = true;
    poll_thread_ = std::make_unique<std::thread>(&SMainWnd::HotKeyPollProc, this);
  }
  return 0;
}

void SMainWnd::OnBtnMin() { ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0); }

void SMainWnd::OnClose() {
  closing_ = true;
  SOUI::SNotifyCenter::getSingleton().RemoveEvent(EventShowMap::EventID);
  if (stop_event_) SetEvent(stop_event_.get());
  // The child windows are destroyed before this one, after closing_ is set, so show-map events
  // still queued find closing_ and return.
  if (map_.IsWindow()) map_.DestroyWindow();
  if (config_.IsWindow()) config_.DestroyWindow();
  DestroyWindow();
}

void SMainWnd::OnBtnConfig() {
  if (!config_.IsWindow()) {
    // A failed Create leaves the button with no effect. Only a newly created window is sent
    // WM_INITDIALOG here; an existing one is just centred and raised.
    if (!config_.Create(m_hWnd, 0, 0, 0, 0)) return;
    config_.SendMessage(WM_INITDIALOG);
  }
  config_.CenterWindow(m_hWnd);
  config_.ShowWindow(SW_SHOWNORMAL);
  config_.BringWindowToTop();
}

void SMainWnd::OnBtnStartGame() {
  // deps_.shell_open takes the place of ShellExecuteW when it is set. Either way, the window then
  // minimises.
  if (deps_.shell_open)
    deps_.shell_open(kStartGameUrl);
  else
    ShellExecuteW(nullptr, nullptr, kStartGameUrl, nullptr, nullptr, SW_HIDE);
  ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

// --- side panel ---

void SMainWnd::OnShowPanel() {
  // A show starts only from a fully hidden panel, so a second click while sliding does not start a
  // second timer.
  if (current_width_ != 0) return;
  optimize_->SetPanelState(true);
  SetTimer(kTimerShowPanel, kPanelTimerMs);
}

void SMainWnd::OnHidePanel() {
  // A hide is refused while the width is partway through the animation.
  if (current_width_ != 0 && current_width_ != full_width_) return;
  optimize_->SetPanelState(false);
  SetTimer(kTimerHidePanel, kPanelTimerMs);
}

LRESULT SMainWnd::OnTimerMessage(UINT, WPARAM wp, LPARAM) {
  OnTimer(static_cast<UINT_PTR>(wp));
  SetMsgHandled(FALSE);  // the kit's own timers go on to the host window
  return 0;
}

void SMainWnd::OnTimer(UINT_PTR id) {
  if (id == kTimerHidePanel)
    PanelStep(true);
  else if (id == kTimerShowPanel)
    PanelStep(false);
}

void SMainWnd::PanelStep(bool hide) {
  RECT rc;
  ::GetWindowRect(m_hWnd, &rc);
  const int x = rc.left, y = rc.top, cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  // Phase one, per tick: the window grows or shrinks by kPanelStep while current_width_ has not
  // reached its target. The panel is given the width from before this step.
  const bool narrowing = hide ? current_width_ > 0 : current_width_ < full_width_;
  if (narrowing) {
    SetPanelWidth(current_width_);
    if (hide) {
      PlaceWindow(x, y, cx - kPanelStep, cy);
      current_width_ -= kPanelStep;
    } else {
      PlaceWindow(x, y, cx + kPanelStep, cy);
      current_width_ += kPanelStep;
    }
    return;
  }
  SetPanelWidth(current_width_);
  const int half = full_width_ / 2;
  // slide_started_ marks that phase two is under way, so the step count is computed only on its
  // first tick.
  if (!slide_started_) {
    slide_started_ = 1;
    slide_steps_ = SlideSteps(full_width_);
  }
  const int h = slide_steps_--;
  int dx = kPanelStep;
  // With an odd remainder, for example a full width of 203 giving 21 steps, the ticks with h from
  // 21 down to 3 each move 5 pixels. The tick with h equal to 2 moves 5 + 203 % 5 = 8 and ends the
  // slide.
  if (half % kPanelStep != 0 && h == 2) {
    dx = kPanelStep + full_width_ % kPanelStep;
    slide_steps_ = 0;
  }
  PlaceWindow(hide ? x + dx : x - dx, y, cx, cy);
  if (slide_steps_ > 0) return;
  // The timer is killed and all slide state is reset, so the next show or hide starts fresh. The
  // controls switch to their final visibility only at this point.
  KillTimer(hide ? kTimerHidePanel : kTimerShowPanel);
  current_width_ = hide ? 0 : full_width_;
  slide_steps_ = 0;
  slide_started_ = 0;
  SetPanelShown(!hide);
}

void SMainWnd::SetPanelWidth(int width) {
  if (!panel_) return;
  // The third argument is FALSE, meaning the attribute is not being set during loading. Invalidate
  // then repaints the panel.
  panel_->SetAttribute(L"width", base::FormatWString(L"%d", width).c_str(), FALSE);
  panel_->Invalidate();
}

void SMainWnd::SetPanelShown(bool shown) {
  if (panel_) panel_->SetVisible(shown, true);
  if (hide_panel_btn_) hide_panel_btn_->SetVisible(shown, true);
  if (show_panel_btn_) show_panel_btn_->SetVisible(!shown, true);
  if (panel_icon_) panel_icon_->SetVisible(shown, true);
}

void SMainWnd::PlaceWindow(int x, int y, int cx, int cy) {
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, x, y, cx, cy, SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
}

// --- hot key and map ---

void SMainWnd::HotKeyPollProc() {
  // Anything but a time-out (the stop event, or a wait that failed) ends
  // the thread, so it can never spin.
  while (WaitForSingleObject(stop_event_.get(), kHotKeyPollMs) == WAIT_TIMEOUT) {
    const uint16_t vkey = optimize_->GetHotKeyVKey();
    const uint16_t modifier = optimize_->GetHotKeyModifier();
    int32_t state = GetAsyncKeyState(vkey) & 0x8000;
    // A key held with other modifiers than the configured ones counts as released, so the map
    // hides.
    if (state != 0 && GetModifierMask() != modifier) state = 0;
    // A fresh event per tick: the UI thread reads each one's state while
    // this thread writes the next.
    SOUI::CAutoRefPtr<EventShowMap> evt;
    evt.Attach(new EventShowMap(this));
    evt->keyState = state;
    SOUI::SNotifyCenter::getSingleton().FireEventAsync(evt);
  }
  poll_running_ = false;
}

bool SMainWnd::IsGameBlockingOverlay() {
  // A nonzero cached fullscreen mode lets the map show whether or not the game runs. Otherwise the
  // map is blocked while the game process is found.
  if (optimize_->GetFullscreenModeCached() != 0) return false;
  return deps_.game_running ? deps_.game_running() : base::FindProcessByName(kGameProcessName, L"");
}

void SMainWnd::OnShowMap(SOUI::EventArgs* evt) {
  if (closing_ || !m_hWnd) return;
  // The map is not toggled while the configuration window is active.
  if (config_.IsWindow() && config_.m_hWnd == GetActiveWindow()) return;
  if (!optimize_->IsShowMapEnabled()) return;
  if (IsGameBlockingOverlay()) return;
  const EventShowMap* show = static_cast<EventShowMap*>(evt);
  if (show->keyState != 0) {
    // The map window is created on the first key press, at the clamped map size. If it is already
    // visible, it is not centred again on later ticks.
    if (!map_.IsWindow()) map_.Create(m_hWnd, 0, 0, map_width_, map_height_);
    if (!map_.IsWindow() || map_.IsWindowVisible()) return;
    map_.CenterWindow();
    map_.ShowWindow(SW_SHOWNORMAL);
    RECT rc;
    map_.GetWindowRect(&rc);
    // The same rectangle is passed again, only to raise the map into the topmost band.
    map_.SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                      SWP_SHOWWINDOW);
  } else if (map_.IsWindow() && map_.IsWindowVisible()) {
    map_.ShowWindow(SW_HIDE);
  }
}

// --- player statistics ---

void SMainWnd::OnUrlChange(SOUI::EventArgs* evt) {
  if (!main_data_proxy_) return;
  // Copies the URL before the event goes away. An empty result from StatisticsUrlFor means nothing
  // is loaded.
  const std::wstring url = static_cast<SOUI::EventURLChange*>(evt)->url.c_str();
  const std::wstring stats = StatisticsUrlFor(url);
  if (!stats.empty()) main_data_proxy_->LoadURL(stats.c_str());
}

void SMainWnd::OnWebLoadEnd(SOUI::EventArgs* evt) {
  SLOGFMTI("load end", "web load end%d",
           static_cast<SOUI::EventWebviewLoadEnd*>(evt)->httpStatusCode);
  SOUI::SCefWebView* view = main_data_proxy_;
  if (!view) return;
  // The control outlives the callback: it belongs to this window, whose
  // browser is closed before the runtime stops.
  const SOUI::SWND swnd = view->GetSwnd();
  // The lambda captures the control's handle rather than the pointer, and resolves it when the
  // source arrives. A handle that no longer resolves logs nothing.
  view->GetWebViewSource([swnd](const CefString& source) {
    auto* web = static_cast<SOUI::SCefWebView*>(SOUI::SwndFromHandle(swnd));
    if (!web) return;
    LogStatisticsResults(source.ToWString(), web->GetUrl().c_str());
  });
}

void SMainWnd::LogStatisticsResults(const std::wstring& page, const std::wstring& page_url) {
  // Each match is logged as it is found, with only what a line keeps of the
  // text: a page of many headings costs neither a copy per match nor the
  // memory to hold them all.
  FindStatisticsResults(page, page_url, [](std::wstring_view searched) {
    // Each match is cut by AnsiPrefix to the logger's maximum message length before it is
    // formatted.
    SLOGFMTI("result", "%s", AnsiPrefix(searched, SOUI::LOG4Z_MAX_MESSAGE).c_str());
  });
}

}  // namespace quorvale
