#include "app/config_window.h"

#include <utility>

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/file_util.h"
#include "base/process_util.h"
#include "base/run_beside.h"
#include "base/string_util.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "soui/controls/check_radio.h"
#include "soui/controls/combobox.h"
#include "soui/controls/edit.h"
#include "soui/controls/image_controls.h"
#include "soui/controls/scrollview.h"
#include "soui/controls/tabctrl.h"

namespace quorvale {

namespace {

const wchar_t kLayout[] = L"LAYOUT:XML_CONFIGWND";
const wchar_t kGameRunningText[] = L"盒子检测到你的游戏正在运行中，请关闭游戏后再调整优化配置";
const wchar_t kGameRunningCaption[] = L"警告";

const int kBaseCheckIds[4] = {kIdConfigHardwareOpt, kIdConfigSoundQuality, kIdConfigGeneralOpt,
                              kIdConfigCloseItemBarRender};
// In effect-index order.
const int kReshadeCheckIds[9] = {kIdConfigAdaptiveSharpening,
                                 kIdConfigMagicBloom,
                                 kIdConfigAmbientLight,
                                 kIdConfigClarity,
                                 kIdConfigFxaa,
                                 kIdConfigSmaa,
                                 kIdConfigLevels,
                                 kIdConfigHdr,
                                 kIdConfigTechnicolor};
const int kPresetCheckIds[4] = {kIdConfigTexture1, kIdConfigTexture2, kIdConfigTexture3,
                                kIdConfigTexture4};
const int kTabRadioIds[3] = {kIdConfigTabNormalHelp, kIdConfigTabTexture, kIdConfigTabHost};
const int kQualityListIds[7] = {kIdConfigAntiAliasingCbb, kIdConfigPostProcessingCbb,
                                kIdConfigShadowLightCbb,  kIdConfigTextureCbb,
                                kIdConfigEffectsCbb,      kIdConfigTreeCbb,
                                kIdConfigStadiaCbb};

// Scroll positions of the first page's three sections.
const int kTextureSectionPos = 120;
const int kHostSectionPos = 445;

int ReshadeIndexOf(int id) {
  for (int i = 0; i < 9; ++i)
    if (kReshadeCheckIds[i] == id) return i;
  return -1;
}

}  // namespace

SConfigWnd::SConfigWnd(SConfigWndDeps deps)
    : SOUI::SHostWnd(kLayout),
      optimize_(deps.optimize ? deps.optimize : SOptimizeMgr::Instance()),
      hosts_(deps.hosts ? deps.hosts : SHostsMgr::Instance()),
      deps_(std::move(deps)) {}

SConfigWnd::~SConfigWnd() {
  if (IsWindow()) DestroyWindow();
  StopPing();
  host_group_.reset();
}

SConfigWnd::StoredChoices SConfigWnd::ReadStoredChoices() {
  StoredChoices stored;
  stored.game_running = IsGameRunning();
  for (int i = 0; i < 4; ++i) stored.base[i] = optimize_->GetBaseOption(i);
  for (int i = 0; i < 9; ++i) stored.reshade[i] = optimize_->GetReshadeEffect(i);
  for (int i = 0; i < 7; ++i) stored.quality[i] = optimize_->GetQualityLevel(kQualityListIds[i]);
  stored.theme = optimize_->GetTheme();
  stored.screen_scale = optimize_->GetScreenScale();
  return stored;
}

HWND SConfigWnd::Create(HWND parent, int x, int y, int cx, int cy) {
  return CreateReadingStored([&] { return SHostWnd::Create(parent, x, y, cx, cy); });
}

HWND SConfigWnd::Create(HWND parent, DWORD style, DWORD ex_style, int x, int y, int cx, int cy) {
  return CreateReadingStored(
      [&] { return SHostWnd::Create(parent, style, ex_style, x, y, cx, cy); });
}

HWND SConfigWnd::CreateReadingStored(const std::function<HWND()>& make) {
  if (!IsWindow() && !stored_.valid())
    stored_ = base::RunBeside([this] { return ReadStoredChoices(); });  // else read at init
  HWND made = make();
  if (!made && stored_.valid()) {
    stored_.wait();
    stored_ = {};
  }
  return made;
}

BOOL SConfigWnd::OnInitDialog(HWND focus, LPARAM param) {
  loading_ = true;
  ready_ = 1;

  ping_ = std::make_unique<SPingThread>(
      deps_.ping, [this](uint32_t generation, std::vector<std::shared_ptr<tagProxyData>> results) {
        PostPingResults(generation, std::move(results));
      });
  ping_->Open();
  if (SOUI::SNotifyCenter* nc = SOUI::SNotifyCenter::getSingletonPtr()) {
    nc->AddEvent(EventPingResult::EventID, EventPingResult::GetClassName());
    nc->AddEvent(EventPingFinished::EventID, EventPingFinished::GetClassName());
  }

  LookUpControls();
  if (tab_) tab_->SetCurSel(0);

  optimize_->LoadHostProxyConfig();
  FillHostGroupList();

  optimize_->InitHotKeyCtrl(show_map_, hot_key_);
  if (hot_key_ && show_map_) hot_key_->EnableWindow(show_map_->IsChecked(), true);

  const StoredChoices stored = stored_.valid() ? stored_.get() : ReadStoredChoices();
  if (stored.game_running) {
    // Locked before the warning: the box has no owner, so this window
    // stays usable while it is shown.
    SetOptionsEnabled(false);
    ShowGameRunningWarning();
    loading_ = false;
    return 0;
  }

  ShowStoredChoices(stored);
  loading_ = false;
  return 1;
}

void SConfigWnd::OnDestroy() {
  ready_ = 0;
  if (stored_.valid()) stored_.wait();  // closed before its initialisation
  stored_ = {};
  StopPing();
  // The controls go with the native window.
  for (auto*& c : base_checks_) c = nullptr;
  for (auto*& c : reshade_checks_) c = nullptr;
  for (auto*& c : preset_checks_) c = nullptr;
  for (auto*& c : tab_radios_) c = nullptr;
  for (auto*& c : quality_lists_) c = nullptr;
  tab_ = nullptr;
  check_delay_ = restore_ = nullptr;
  scroll_ = nullptr;
  host_types_ = host_proxies_ = nullptr;
  hot_key_ = nullptr;
  show_map_ = nullptr;
  screen_scale_ = nullptr;
  // The kit tears the controls down after this.
  SetMsgHandled(FALSE);
}

void SConfigWnd::LookUpControls() {
  hot_key_ = FindChildByID2<SOUI::SHotKeyCtrlEx>(kIdConfigShowMapHotKey);
  show_map_ = FindChildByID2<SOUI::SCheckBox>(kIdConfigShowMap);
  host_types_ = FindChildByID2<SOUI::SComboBox>(kIdConfigHostType);
  host_proxies_ = FindChildByID2<SOUI::SComboBox>(kIdConfigHostProxy);
  check_delay_ = FindChildByID2<SOUI::SImageButton>(kIdConfigCheckDelay);
  restore_ = FindChildByID2<SOUI::SImageButton>(kIdConfigRestore);
  for (int i = 0; i < 3; ++i) tab_radios_[i] = FindChildByID2<SOUI::SRadioBoxEx>(kTabRadioIds[i]);
  for (int i = 0; i < 4; ++i) base_checks_[i] = FindChildByID2<SOUI::SCheckBox>(kBaseCheckIds[i]);
  for (int i = 0; i < 9; ++i)
    reshade_checks_[i] = FindChildByID2<SOUI::SCheckBox>(kReshadeCheckIds[i]);
  for (int i = 0; i < 7; ++i)
    quality_lists_[i] = FindChildByID2<SOUI::SComboBox>(kQualityListIds[i]);
  scroll_ = FindChildByID2<SOUI::SScrollView>(kIdConfigScrollView);
  screen_scale_ = FindChildByID2<SOUI::SEdit>(kIdConfigScreenScale);
  tab_ = FindChildByID2<SOUI::STabCtrl>(kIdConfigTabCtrl);
  for (int i = 0; i < 4; ++i)
    preset_checks_[i] = FindChildByID2<SOUI::SCheckBox>(kPresetCheckIds[i]);
}

void SConfigWnd::FillHostGroupList() {
  if (!host_types_) return;
  const int32_t count = optimize_->GetHostGroupCount();
  if (count < 1) return;
  for (int32_t i = 0; i < count; ++i) {
    std::shared_ptr<tagHostItem> group = optimize_->GetHostGroup(i);
    if (group) host_types_->AddString(group->text.c_str(), -1, static_cast<LPARAM>(i));
  }
  // From none to entry 0: the group handler pings group 0 at once.
  host_types_->SetCurSel(0);
}

void SConfigWnd::ShowStoredChoices(const StoredChoices& stored) {
  for (int i = 0; i < 4; ++i)
    if (base_checks_[i]) base_checks_[i]->SetCheck(stored.base[i]);
  for (int i = 0; i < 9; ++i)
    if (reshade_checks_[i]) reshade_checks_[i]->SetCheck(stored.reshade[i]);
  for (int i = 0; i < 7; ++i) {
    if (!quality_lists_[i]) continue;
    const int level = stored.quality[i];
    if (level >= 0 && level < quality_lists_[i]->GetCount())
      SelectQuietly(quality_lists_[i], level);
  }
  const int theme = stored.theme;
  for (int i = 0; i < 4; ++i) {
    if (!preset_checks_[i]) continue;
    preset_checks_[i]->EnableWindow(true, true);
    preset_checks_[i]->SetCheck(theme == i + 1);
  }
  const int scale = stored.screen_scale;
  if (scale != 0 && screen_scale_) screen_scale_->SetWindowText(base::IntToWString(scale).c_str());
}

bool SConfigWnd::IsGameRunning() {
  if (deps_.game_running) return deps_.game_running();
  return base::FindProcessByName(kGameProcessName, L"");
}

void SConfigWnd::ShowGameRunningWarning() {
  if (deps_.warn) {
    deps_.warn(kGameRunningText, kGameRunningCaption);
    return;
  }
  MessageBoxW(nullptr, kGameRunningText, kGameRunningCaption, MB_OK);
}

void SConfigWnd::SetOptionsEnabled(bool enable) {
  for (auto* c : base_checks_)
    if (c) c->EnableWindow(enable, true);
  for (auto* c : reshade_checks_)
    if (c) c->EnableWindow(enable, true);
  for (auto* c : quality_lists_)
    if (c) c->EnableWindow(enable, true);
  for (auto* c : preset_checks_)
    if (c) c->EnableWindow(enable, true);
  if (screen_scale_) screen_scale_->EnableWindow(enable, true);
  // Restoring writes the game's files just as the options do.
  if (restore_) restore_->EnableWindow(enable, true);
}

void SConfigWnd::OnClose() { DestroyWindow(); }

void SConfigWnd::OnAdvanced() {
  if (tab_) tab_->SetCurSel(1);
}

void SConfigWnd::OnReturn() {
  if (tab_) tab_->SetCurSel(0);
}

void SConfigWnd::OnRestore() {
  optimize_->RestoreDefaults();
  for (auto* c : preset_checks_) {
    if (!c) continue;
    c->SetCheck(false);
    c->EnableWindow(true, true);
  }
  // Each list that moves runs the level handler, which stores and applies 0.
  for (auto* list : quality_lists_)
    if (list) list->SetCurSel(0);
  if (screen_scale_) screen_scale_->SetWindowText(L"");
  optimize_->ClearScreenScale();
  // Forgotten, so typing the same number again applies it.
  last_screen_scale_ = 0;
  // The command runs the effect handler, which switches the effect off.
  for (auto* check : reshade_checks_) {
    if (!check || !check->IsChecked()) continue;
    check->SetCheck(false);
    check->FireCommand();
  }
}

void SConfigWnd::OnShowMapCheck() {
  if (!show_map_) return;
  const bool on = show_map_->IsChecked();
  if (hot_key_) hot_key_->EnableWindow(on, true);
  optimize_->SetShowMap(on);
}

void SConfigWnd::OnBaseOption(int id) {
  SOUI::SCheckBox* check = FindChildByID2<SOUI::SCheckBox>(id);
  if (!check) return;
  optimize_->SetBaseOption(id - kIdConfigHardwareOpt, check->IsChecked());
}

void SConfigWnd::OnTabRadio(int id) {
  if (tab_) tab_->SetCurSel(0);
  if (!scroll_) return;
  WPARAM code = SB_TOP;
  if (id == kIdConfigTabTexture) code = MAKEWPARAM(SB_THUMBPOSITION, kTextureSectionPos);
  if (id == kIdConfigTabHost) code = SB_BOTTOM;
  scroll_->SendSwndMessage(WM_VSCROLL, code, 0);
}

void SConfigWnd::OnPresetCheck(int id) { ApplyPreset(id - kIdConfigTexture1 + 1); }

void SConfigWnd::ApplyPreset(int theme) {
  for (int i = 0; i < 4; ++i)
    if (preset_checks_[i]) preset_checks_[i]->SetCheck(theme == i + 1);
  optimize_->SetTheme(theme);
}

bool SConfigWnd::AnyPresetChecked() const {
  for (auto* c : preset_checks_)
    if (c && c->IsChecked()) return true;
  return false;
}

void SConfigWnd::ResetPresetIfChecked(int changed_id) {
  if (!AnyPresetChecked()) return;
  for (auto* c : preset_checks_) {
    if (!c) continue;
    c->SetCheck(false);
    c->EnableWindow(false, true);
  }
  optimize_->RestoreDefaults();
  // The game now holds level 0 and no effect; so must the other controls.
  for (int i = 0; i < 7; ++i) {
    SOUI::SComboBox* list = quality_lists_[i];
    if (!list || kQualityListIds[i] == changed_id || list->GetCurSel() == 0) continue;
    SelectQuietly(list, 0);
    optimize_->SetQualityLevel(kQualityListIds[i], 0);
  }
  for (int i = 0; i < 9; ++i)
    if (reshade_checks_[i] && kReshadeCheckIds[i] != changed_id)
      reshade_checks_[i]->SetCheck(false);
  // Theme 0 gave the game its default screen percentage.
  if (screen_scale_ && !screen_scale_->GetWindowText().empty()) {
    screen_scale_->SetWindowText(L"");
    optimize_->ClearScreenScale();
    last_screen_scale_ = 0;
  }
}

void SConfigWnd::OnReshadeCheck(int id) {
  const int index = ReshadeIndexOf(id);
  SOUI::SCheckBox* check = FindChildByID2<SOUI::SCheckBox>(id);
  if (index < 0 || !check) return;
  ResetPresetIfChecked(id);
  optimize_->SetReshadeEffect(index, check->IsChecked());
}

void SConfigWnd::OnQualityLevel(SOUI::EventArgs* evt) {
  if (!ready_ || loading_ || quiet_ || !evt->IsClass(SOUI::EventCBSelChange::GetClassName()))
    return;
  const int index = static_cast<SOUI::EventCBSelChange*>(evt)->nCurSel;
  if (index < 0) return;
  const int id = evt->idFrom;
  ResetPresetIfChecked(id);
  optimize_->SetQualityLevel(id, index);
}

void SConfigWnd::OnScreenScale(SOUI::EventArgs* evt) {
  if (!ready_ || loading_ || !screen_scale_) return;
  const std::wstring text = screen_scale_->GetWindowText().c_str();
  int value = 0;
  // Pasted text that isn't a number is ignored.
  if (text.empty() || !base::IsAllDigits(text) || !base::TryStringToInt(text, &value)) return;
  if (value == last_screen_scale_) return;
  last_screen_scale_ = value;
  optimize_->SetScreenScale(value);
}

void SConfigWnd::OnScrollPos(SOUI::EventArgs* evt) {
  if (!evt->IsClass(SOUI::EventScroll::GetClassName())) return;
  const int pos = static_cast<SOUI::EventScroll*>(evt)->nPos;
  int radio = 0;
  if (pos > kHostSectionPos)
    radio = 2;
  else if (pos >= kTextureSectionPos)
    radio = 1;
  if (tab_radios_[radio]) {
    tab_radios_[radio]->SetCheck(true);
    tab_radios_[radio]->Invalidate();
  }
}

void SConfigWnd::OnSetHotKey(SOUI::EventArgs* evt) {
  if (!evt->IsClass(EventSetKey::GetClassName())) return;
  auto* key = static_cast<EventSetKey*>(evt);
  optimize_->SetHotKey(key->vKey, key->wModifiers);
}

// ---------------------------------------------------------------------------
// Host acceleration

void SConfigWnd::SelectQuietly(SOUI::SComboBox* list, int index) {
  const bool was = quiet_;
  quiet_ = true;
  list->SetCurSel(index);
  quiet_ = was;
}

void SConfigWnd::SetHostControlsEnabled(bool enable) {
  if (check_delay_) check_delay_->EnableWindow(enable, true);
  if (host_types_) host_types_->EnableWindow(enable, true);
  if (host_proxies_) host_proxies_->EnableWindow(enable, true);
}

void SConfigWnd::OnHostGroupChosen(SOUI::EventArgs* evt) {
  if (!evt->IsClass(SOUI::EventCBSelChange::GetClassName()) || !host_types_) return;
  const int index = static_cast<SOUI::EventCBSelChange*>(evt)->nCurSel;
  if (index < 0) return;
  host_group_index_ = static_cast<int32_t>(host_types_->GetItemData(index));
  StartPing();
}

void SConfigWnd::StartPing() {
  if (!ping_ || !host_proxies_) return;
  SelectQuietly(host_proxies_, -1);
  host_proxies_->ResetContent();
  host_group_ = optimize_->GetHostGroup(host_group_index_);
  if (!host_group_) return;
  ++generation_;
  SetHostControlsEnabled(false);
  pinging_ = true;
  if (!ping_->Request(*host_group_, generation_)) {
    pinging_ = false;
    SetHostControlsEnabled(true);
  }
}

void SConfigWnd::PostPingResults(uint32_t generation,
                                 std::vector<std::shared_ptr<tagProxyData>> results) {
  SOUI::LogWrite(SOUI::LOG4Z_MAIN_LOGGER_ID, SOUI::LOG_LEVEL_INFO, "ping", __FILE__, __LINE__,
                 "quorvale::SConfigWnd::PingProc", "ping finished");
  SOUI::SNotifyCenter* nc = SOUI::SNotifyCenter::getSingletonPtr();
  if (!nc) return;
  SOUI::CAutoRefPtr<EventPingFinished> evt;
  evt.Attach(new EventPingFinished(this));
  evt->results = std::move(results);
  evt->generation = generation;
  nc->FireEventAsync(evt);
}

void SConfigWnd::OnPingFinished(SOUI::EventArgs* evt) {
  if (!evt->IsClass(EventPingFinished::GetClassName())) return;
  auto* finished = static_cast<EventPingFinished*>(evt);
  // A pass of an earlier request, or one that reaches a closed window.
  if (!ready_ || !pinging_ || finished->generation != generation_ || !host_proxies_) return;
  pinging_ = false;
  // The group keeps the last delays, taken over here on the UI thread.
  if (host_group_) {
    const auto& proxies = host_group_->proxies;
    for (size_t i = 0; i < finished->results.size() && i < proxies.size(); ++i)
      if (proxies[i] && proxies[i]->address == finished->results[i]->address)
        proxies[i]->delay = finished->results[i]->delay;
  }
  const std::vector<ProxyListEntry> entries = BuildProxyList(finished->results);
  SelectQuietly(host_proxies_, -1);
  host_proxies_->ResetContent();
  for (const ProxyListEntry& entry : entries)
    host_proxies_->AddString(entry.text.c_str(), -1, static_cast<LPARAM>(entry.data));
  // Show what the hosts file holds; choosing is the user's.
  int choice = 0;
  if (host_group_) choice = FindHostsChoice(entries, ReadHostsText(), host_group_->origin_hosts);
  SelectQuietly(host_proxies_, choice);
  SetHostControlsEnabled(true);
}

void SConfigWnd::OnPingResult(SOUI::EventArgs* evt) {
  if (!ready_ || !evt->IsClass(EventPingResult::GetClassName()) || !host_proxies_) return;
  auto* one = static_cast<EventPingResult*>(evt);
  if (!one->proxy) return;
  host_proxies_->AddString(ProxyListText(*one->proxy).c_str(), -1, static_cast<LPARAM>(one->data));
  if (host_proxies_->GetCurSel() < 0) SelectQuietly(host_proxies_, 0);
}

void SConfigWnd::OnProxyChosen(SOUI::EventArgs* evt) {
  if (quiet_ || !evt->IsClass(SOUI::EventCBSelChange::GetClassName()) || !host_proxies_) return;
  const int index = static_cast<SOUI::EventCBSelChange*>(evt)->nCurSel;
  if (index < 0) return;
  const uint32_t data = static_cast<uint32_t>(host_proxies_->GetItemData(index));
  const std::wstring address = FormatPackedAddress(data);
  std::shared_ptr<tagHostItem> group = optimize_->GetHostGroup(host_group_index_);
  if (!group) return;
  for (const std::wstring& host : group->origin_hosts) {
    if (data == kProxyOffData)
      hosts_->RemoveHostEntry(host);
    else
      hosts_->SetHostEntry(address, host);
  }
}

std::string SConfigWnd::ReadHostsText() const {
  std::string bytes;
  if (!base::ReadFileBytes(hosts_->GetHostsPath(), bytes)) bytes.clear();
  return bytes;
}

void SConfigWnd::StopPing() {
  if (SOUI::SNotifyCenter* nc = SOUI::SNotifyCenter::getSingletonPtr()) {
    nc->RemoveEvent(EventPingResult::EventID);
    nc->RemoveEvent(EventPingFinished::EventID);
  }
  if (ping_) {
    ping_->Stop();
    ping_.reset();
  }
  pinging_ = false;
}

}  // namespace quorvale
