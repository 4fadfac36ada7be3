// The configuration window "高级配置": base options, map overlay and its hot
// key, quality presets and levels, screen percentage, ReShade effects and
// host acceleration with its ping worker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "app/ping_thread.h"
#include "optimize/host_groups.h"
#include "soui/soui.h"

namespace SOUI {
class SCheckBox;
class SComboBox;
class SEdit;
class SHotKeyCtrlEx;
class SImageButton;
class SRadioBoxEx;
class SScrollView;
class STabCtrl;
}  // namespace SOUI

namespace quorvale {

class SHostsMgr;
class SOptimizeMgr;

// The window's id: the sender id of its own events.
inline constexpr int kConfigWndId = 0x4000;
// The game's process, which must not run while its files are changed.
inline constexpr wchar_t kGameProcessName[] = L"TslGame.exe";

// One ping result, as the window would list it; nothing fires it.
class EventPingResult : public SOUI::TplEventArgs<EventPingResult> {
  SOUI_EVENT(EventPingResult, 10100001, L"on_ping_event")
  std::shared_ptr<tagProxyData> proxy;
  uint32_t data = 0;
};

// The results of one ping pass, in the order pinged.
class EventPingFinished : public SOUI::TplEventArgs<EventPingFinished> {
  SOUI_EVENT(EventPingFinished, 10100002, L"on_ping_finished")
  std::vector<std::shared_ptr<tagProxyData>> results;
  // The request this pass answers; an older one is dropped.
  uint32_t generation = 0;
};

// What the window works on; empty members take the program's own.
struct SConfigWndDeps {
  SOptimizeMgr* optimize = nullptr;    // SOptimizeMgr::Instance()
  SHostsMgr* hosts = nullptr;          // SHostsMgr::Instance()
  PingFunction ping;                   // base::PingHost
  std::function<bool()> game_running;  // whether "TslGame.exe" runs
  // Shows the game-running warning; MessageBoxW without owner when empty.
  std::function<void(const wchar_t* text, const wchar_t* caption)> warn;
};

class SConfigWnd : public SOUI::SHostWnd, public SOUI::TAutoEventMapReg<SConfigWnd> {
 public:
  explicit SConfigWnd(SConfigWndDeps deps = SConfigWndDeps());
  ~SConfigWnd() override;

  int GetID() const override { return kConfigWndId; }

  // The kit's two ways to make the window from its layout, each reading the
  // stored choices meanwhile (the process lookup and the settings file take
  // about as long as the native window and its controls); null when it
  // can't be made.
  HWND Create(HWND parent, int x = 0, int y = 0, int cx = 0, int cy = 0);
  HWND Create(HWND parent, DWORD style, DWORD ex_style, int x, int y, int cx, int cy);

  // The ping request: empties the proxy list and pings the current group.
  void StartPing();

  // How many ping passes were requested; for tests and the benchmark.
  uint32_t ping_generation() const { return generation_; }
  // Whether a ping pass is under way (its controls are disabled).
  bool IsPinging() const { return pinging_; }

  EVENT_MAP_BEGIN()
  EVENT_ID_COMMAND(kIdBtnClose, OnClose)
  EVENT_ID_COMMAND(kIdConfigAdvancedBtn, OnAdvanced)
  EVENT_ID_COMMAND(kIdConfigReturnBtn, OnReturn)
  EVENT_ID_COMMAND(kIdConfigCheckDelay, StartPing)
  EVENT_ID_COMMAND(kIdConfigRestore, OnRestore)
  EVENT_ID_COMMAND(kIdConfigShowMap, OnShowMapCheck)
  EVENT_ID_COMMAND_RANGE(kIdConfigHardwareOpt, kIdConfigCloseItemBarRender, OnBaseOption)
  EVENT_ID_COMMAND_RANGE(kIdConfigTabNormalHelp, kIdConfigTabHost, OnTabRadio)
  EVENT_ID_COMMAND_RANGE(kIdConfigTexture1, kIdConfigTexture4, OnPresetCheck)
  EVENT_ID_COMMAND_RANGE(kIdConfigAdaptiveSharpening, kIdConfigLevels, OnReshadeCheck)
  EVENT_ID_HANDLER(kIdConfigScreenScale, SOUI::EVT_RE_NOTIFY, OnScreenScale)
  EVENT_ID_HANDLER(kIdConfigScrollView, SOUI::EVT_SCROLL, OnScrollPos)
  EVENT_ID_HANDLER(kIdConfigHostType, SOUI::EVT_CB_SELCHANGE, OnHostGroupChosen)
  EVENT_ID_HANDLER(kIdConfigHostProxy, SOUI::EVT_CB_SELCHANGE, OnProxyChosen)
  EVENT_ID_RANGE_HANDLER(kIdConfigAntiAliasingCbb, kIdConfigStadiaCbb, SOUI::EVT_CB_SELCHANGE,
                         OnQualityLevel)
  EVENT_ID_HANDLER(kConfigWndId, EventPingResult::EventID, OnPingResult)
  EVENT_ID_HANDLER(kConfigWndId, EventPingFinished::EventID, OnPingFinished)
  EVENT_ID_HANDLER(kIdConfigShowMapHotKey, EventSetKey::EventID, OnSetHotKey)
  EVENT_MAP_END()

  BEGIN_MSG_MAP_EX(SConfigWnd)
  MSG_WM_INITDIALOG(OnInitDialog)
  MSG_WM_DESTROY(OnDestroy)
  CHAIN_MSG_MAP(SOUI::SHostWnd)
  END_MSG_MAP()

 private:
  // What the initialisation reads before it shows anything: whether the
  // game runs and the stored choices.
  struct StoredChoices {
    bool game_running = false;
    bool base[4] = {};
    bool reshade[9] = {};
    int quality[7] = {};
    int theme = 0;
    int screen_scale = 0;
  };
  StoredChoices ReadStoredChoices();
  HWND CreateReadingStored(const std::function<HWND()>& make);

  BOOL OnInitDialog(HWND focus, LPARAM param);
  void OnDestroy();

  void LookUpControls();
  void FillHostGroupList();
  // Shows the stored choices without writing anything.
  void ShowStoredChoices(const StoredChoices& stored);
  bool IsGameRunning();
  void ShowGameRunningWarning();
  void SetOptionsEnabled(bool enable);

  void OnClose();
  void OnAdvanced();
  void OnReturn();
  void OnRestore();
  void OnShowMapCheck();
  void OnBaseOption(int id);
  void OnTabRadio(int id);
  void OnPresetCheck(int id);
  void OnReshadeCheck(int id);
  void OnScreenScale(SOUI::EventArgs* evt);
  void OnScrollPos(SOUI::EventArgs* evt);
  void OnHostGroupChosen(SOUI::EventArgs* evt);
  void OnProxyChosen(SOUI::EventArgs* evt);
  void OnQualityLevel(SOUI::EventArgs* evt);
  void OnPingResult(SOUI::EventArgs* evt);
  void OnPingFinished(SOUI::EventArgs* evt);
  void OnSetHotKey(SOUI::EventArgs* evt);

  // Checks the box of |theme| (none for 0) and applies it.
  void ApplyPreset(int theme);
  // Before a manual change: when a preset is checked, unchecks and disables
  // the presets, resets the game to theme 0 with every effect off, and shows
  // that in the other lists, checks and the edit (|changed_id| keeps its new
  // value).
  void ResetPresetIfChecked(int changed_id);
  bool AnyPresetChecked() const;
  // Selects an entry without running the selection handlers.
  void SelectQuietly(SOUI::SComboBox* list, int index);
  void SetHostControlsEnabled(bool enable);
  // Stops and joins the ping worker and forgets the notify-center ids.
  void StopPing();
  // On the worker thread: one finished pass to the UI thread.
  void PostPingResults(uint32_t generation, std::vector<std::shared_ptr<tagProxyData>> results);
  std::string ReadHostsText() const;

  SOptimizeMgr* optimize_;
  SHostsMgr* hosts_;
  SConfigWndDeps deps_;

  SOUI::SCheckBox* base_checks_[4] = {};
  SOUI::SCheckBox* reshade_checks_[9] = {};
  SOUI::STabCtrl* tab_ = nullptr;
  SOUI::SImageButton* check_delay_ = nullptr;
  SOUI::SImageButton* restore_ = nullptr;
  SOUI::SCheckBox* preset_checks_[4] = {};
  SOUI::SRadioBoxEx* tab_radios_[3] = {};
  SOUI::SScrollView* scroll_ = nullptr;
  SOUI::SComboBox* quality_lists_[7] = {};
  SOUI::SComboBox* host_types_ = nullptr;
  SOUI::SComboBox* host_proxies_ = nullptr;
  SOUI::SHotKeyCtrlEx* hot_key_ = nullptr;
  SOUI::SCheckBox* show_map_ = nullptr;
  SOUI::SEdit* screen_scale_ = nullptr;

  // Read on a worker while the window is made and built from its layout;
  // nothing the initialisation does before it uses them writes them.
  std::future<StoredChoices> stored_;
  std::unique_ptr<SPingThread> ping_;
  std::shared_ptr<tagHostItem> host_group_;
  int32_t host_group_index_ = -1;
  // Counts requests over every opening; a result of an older one is dropped.
  uint32_t generation_ = 0;
  bool pinging_ = false;
  int32_t ready_ = 0;
  // Set while the window fills its controls, so no handler writes.
  bool loading_ = false;
  // Set while the code selects list entries itself.
  bool quiet_ = false;
  // The last screen percentage the edit applied; 0 for none.
  int last_screen_scale_ = 0;
};

}  // namespace quorvale
