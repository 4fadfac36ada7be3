// The main window: the portal in the webview "main_web", the hidden
// statistics webview, minimise and close, the configuration window, the
// start-game button, the sliding side panel, and the hot-key poll thread
// that drives the map overlay.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/config_window.h"
#include "app/map_window.h"
#include "app/named_ids.h"
#include "base/scoped_handle.h"
#include "soui/soui.h"
#include "webview/cef_webview.h"

namespace SOUI {
class SCefWebView;
class SImageButton;
class SImageWnd;
}  // namespace SOUI

namespace quorvale {

class SOptimizeMgr;

// The main window's id: the sender id of its show-map events.
inline constexpr int kMainWndId = 0x8000;
// Steam's address that starts the game.
inline constexpr wchar_t kStartGameUrl[] = L"steam://rungameid/578080";
// Side-panel timers: one animation step every 10 ms.
inline constexpr UINT_PTR kTimerHidePanel = 101;
inline constexpr UINT_PTR kTimerShowPanel = 102;
inline constexpr UINT kPanelTimerMs = 10;
inline constexpr int kPanelStep = 5;
// The map picture's size; smaller when the work area is lower.
inline constexpr int kMapSize = 1080;
inline constexpr DWORD kHotKeyPollMs = 50;

// The current modifier mask from the keyboard: Alt 1, Ctrl 2, Shift 4.
uint16_t GetModifierMask();

// What the window works on; empty members take the program's own.
struct SMainWndDeps {
  SOptimizeMgr* optimize = nullptr;    // SOptimizeMgr::Instance()
  SConfigWndDeps config;               // the configuration window's
  std::function<bool()> game_running;  // whether "TslGame.exe" runs
  // Opens an address with the shell; ShellExecuteW(..., SW_HIDE) when empty.
  std::function<void(const wchar_t* url)> shell_open;
  // The work area of the window's monitor; the real one when empty.
  std::function<RECT(HWND)> work_area;
};

class SMainWnd : public SOUI::SHostWnd, public SOUI::TAutoEventMapReg<SMainWnd> {
 public:
  explicit SMainWnd(SMainWndDeps deps = SMainWndDeps());
  ~SMainWnd() override;

  int GetID() const override { return kMainWndId; }

  // For tests and the tools.
  SConfigWnd& config_window() { return config_; }
  SMapWindow& map_window() { return map_; }
  int full_width() const { return full_width_; }
  int current_width() const { return current_width_; }
  int map_width() const { return map_width_; }
  int map_height() const { return map_height_; }
  // True from the poll's start until its thread body has returned.
  bool IsPollRunning() const { return poll_running_; }
  SOUI::SCefWebView* main_web() const { return main_web_; }
  SOUI::SCefWebView* main_data_proxy() const { return main_data_proxy_; }

  // Show-or-hide of the map window for one hot-key state.
  void OnShowMap(SOUI::EventArgs* evt);
  // The portal's new address: loads the statistics page of the player it
  // names into the hidden webview.
  void OnUrlChange(SOUI::EventArgs* evt);
  // The statistics page has loaded: asks for its source and logs what the
  // player's heading finds in it.
  void OnWebLoadEnd(SOUI::EventArgs* evt);
  // Logs one "result" line per heading of the page's own address in |page|.
  static void LogStatisticsResults(const std::wstring& page, const std::wstring& page_url);

  EVENT_MAP_BEGIN()
  EVENT_ID_COMMAND(kIdBtnMin, OnBtnMin)
  EVENT_ID_COMMAND(kIdBtnClose, OnClose)
  EVENT_ID_COMMAND(kIdMainBtnConfig, OnBtnConfig)
  EVENT_ID_COMMAND(kIdMainBtnStartGame, OnBtnStartGame)
  EVENT_ID_COMMAND(kIdMainBtnShowPanel, OnShowPanel)
  EVENT_ID_COMMAND(kIdMainBtnHidePanel, OnHidePanel)
  EVENT_ID_HANDLER(kMainWndId, EventShowMap::EventID, OnShowMap)
  EVENT_ID_HANDLER(kIdMainWeb, SOUI::EventURLChange::EventID, OnUrlChange)
  EVENT_ID_HANDLER(kIdMainDataProxy, SOUI::EventWebviewLoadEnd::EventID, OnWebLoadEnd)
  EVENT_MAP_END()

  BEGIN_MSG_MAP_EX(SMainWnd)
  MSG_WM_CLOSE(OnClose)
  MSG_WM_INITDIALOG(OnInitDialog)
  MESSAGE_HANDLER_EX(WM_TIMER, OnTimerMessage)
  CHAIN_MSG_MAP(SOUI::SHostWnd)
  END_MSG_MAP()

 private:
  BOOL OnInitDialog(HWND focus, LPARAM param);
  LRESULT OnTimerMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnTimer(UINT_PTR id);

  void OnBtnMin();
  void OnClose();
  void OnBtnConfig();
  void OnBtnStartGame();
  void OnShowPanel();
  void OnHidePanel();

  // One hide (timer 101) or show (timer 102) step of the side panel.
  void PanelStep(bool hide);
  // Sets the panel's laid-out width and repaints it.
  void SetPanelWidth(int width);
  // The end state of a hide (false) or show (true).
  void SetPanelShown(bool shown);
  // Moves or sizes the main window, keeping it out of the topmost band.
  void PlaceWindow(int x, int y, int cx, int cy);

  // Thread body: polls the hot key every 50 ms until the stop event.
  void HotKeyPollProc();
  bool IsGameBlockingOverlay();

  SMainWndDeps deps_;
  SOptimizeMgr* optimize_;

  SOUI::SCefWebView* main_web_ = nullptr;
  SOUI::SCefWebView* main_data_proxy_ = nullptr;

  std::unique_ptr<std::thread> poll_thread_;
  std::atomic<bool> poll_running_{false};
  SMapWindow map_;
  SConfigWnd config_;
  base::ScopedHandle stop_event_;

  SOUI::SWindow* panel_ = nullptr;
  int full_width_ = 0;
  int current_width_ = 0;
  int slide_steps_ = 0;
  int32_t slide_started_ = 0;
  int map_width_ = kMapSize;
  int map_height_ = kMapSize;
  SOUI::SImageButton* show_panel_btn_ = nullptr;
  SOUI::SImageButton* hide_panel_btn_ = nullptr;
  SOUI::SImageWnd* panel_icon_ = nullptr;
  // Set once the close has begun: show-map events still queued then are
  // dropped rather than acting on closed windows.
  bool closing_ = false;
};

}  // namespace quorvale
