/*
 * Maps option indexes and control ids through constant tables to a config key and a
 * member-function pointer on the game or ReShade manager. Most setters write the store first and
 * then call the matching pointer on ue4_ or reshade_, while getters only read the store. The store
 * is the process-wide config manager or one the controller owns when built from a place. ReShade
 * effect switches count the switched-on keys before and after each write, so the base is installed
 * with the first effect and removed with the last. Hot key values are mirrored into atomics, and
 * the full-screen mode is cached by tick count.
 */
#include "optimize/optimize_mgr.h"

#include <algorithm>
#include <utility>

#include "soui/app.h"

namespace quorvale {

namespace {

using Ue4LevelSetter = bool (CUnrealEngine4Mgr::*)(uint32_t);
using Ue4Switch = bool (CUnrealEngine4Mgr::*)(int32_t);
using ReshadeToggle = void (CReshadeMgr::*)(bool);

// Its position in kBaseOptions is the base option index; the switch gets 1 for on and 0 for off.
struct BaseOption {
  const wchar_t* key;
  Ue4Switch apply;
};

// Rows follow the header's order: hardware, sound, performance, item bar. Rows left out would be
// zero, with a null key and a null member pointer.
constexpr BaseOption kBaseOptions[kBaseOptionCount] = {
    {config_key::kHardwareOpt, &CUnrealEngine4Mgr::EnableEngineOptimization},
    {config_key::kTone, &CUnrealEngine4Mgr::EnableAudioOptimization},
    {config_key::kPerformance, &CUnrealEngine4Mgr::EnableHighPerformanceMode},
    {config_key::kCloseItemTab, &CUnrealEngine4Mgr::DisableCharacterCapture},
};

// Ties a configuration-window control id to its stored key and the game setter for its level.
struct QualityList {
  int id;
  const wchar_t* key;
  Ue4LevelSetter apply;
};

constexpr QualityList kQualityLists[] = {
    {kQualityAntiAliasing, config_key::kAntiAliasing, &CUnrealEngine4Mgr::SetAntiAliasingLevel},
    {kQualityPostProcessing, config_key::kPostProcessing, &CUnrealEngine4Mgr::SetPostProcessLevel},
    {kQualityShadowLight, config_key::kShadowLight, &CUnrealEngine4Mgr::SetShadowLevel},
    {kQualityTexture, config_key::kTexture, &CUnrealEngine4Mgr::SetTextureLevel},
    {kQualityEffects, config_key::kEffects, &CUnrealEngine4Mgr::SetEffectsLevel},
    {kQualityTree, config_key::kTree, &CUnrealEngine4Mgr::SetFoliageLevel},
    {kQualityStadia, config_key::kStadia, &CUnrealEngine4Mgr::SetViewDistanceLevel},
};

// Linear scan over seven rows. The first row with a matching id wins, so the ids must be distinct.
const QualityList* FindQualityList(int id) {
  for (const QualityList& list : kQualityLists)
    if (list.id == id) return &list;
  return nullptr;
}

struct ReshadeKey {
  const wchar_t* key;
  ReshadeToggle apply;
};

// Index order is the header's effect order 0..8. EnableTechnicolor switches both Technicolor
// records at once.
constexpr ReshadeKey kReshadeKeys[kReshadeEffectKeyCount] = {
    {config_key::kAdaptiveSharpening, &CReshadeMgr::EnableAdaptiveSharpen},
    {config_key::kMagicBloom, &CReshadeMgr::EnableMagicBloom},
    {config_key::kAmbientLight, &CReshadeMgr::EnableAmbientLight},
    {config_key::kClarity, &CReshadeMgr::EnableClarity},
    {config_key::kFxaa, &CReshadeMgr::EnableFXAA},
    {config_key::kSmaa, &CReshadeMgr::EnableSMAA},
    {config_key::kLevels, &CReshadeMgr::EnableLevels},
    {config_key::kHdr, &CReshadeMgr::EnableHDR},
    {config_key::kTechnicolor, &CReshadeMgr::EnableTechnicolor},
};

// Game values of the quality presets, in setter order.
struct Theme {
  // Sent to the game setters in this order by SetTheme.
  uint32_t anti_aliasing, post_processing, shadow, texture, effects, foliage, view_distance;
  uint32_t screen_scale;           // 0: the game's default
  void (CReshadeMgr::*reshade)();  // null: remove ReShade
};

// Indexed by theme 0..kThemeMax. Row 0 sends every level and the screen scale as 0 and removes
// ReShade. Row 1 sets scale 90 and also removes ReShade. Rows 2 to 4 each apply one ReShade
// preset, and row 4 raises shadow and texture to 2.
constexpr Theme kThemes[kThemeMax + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {1, 1, 1, 1, 1, 1, 1, 90, nullptr},
    {1, 1, 1, 1, 1, 1, 1, 100, &CReshadeMgr::ApplyPresetLow},
    {1, 1, 1, 1, 1, 1, 1, 100, &CReshadeMgr::ApplyPresetMedium},
    {1, 1, 2, 2, 1, 1, 1, 100, &CReshadeMgr::ApplyPresetHigh},
};

// Leaves tick_ always callable. The unsigned tick value wraps, which the cache check handles by
// unsigned subtraction.
std::function<uint32_t()> TickOrDefault(std::function<uint32_t()> tick) {
  if (tick) return tick;
  return [] { return static_cast<uint32_t>(GetTickCount()); };
}

}  // namespace

// A function-local static, built once on first call with the default constructor.
SOptimizeMgr* SOptimizeMgr::Instance() {
  static SOptimizeMgr instance;
  return &instance;
}

// store_ borrows the shared config manager; own_store_ stays null.
SOptimizeMgr::SOptimizeMgr() : store_(SConfigMgr::Instance()), tick_(TickOrDefault(nullptr)) {}

// Members start in declaration order, and own_store_ is declared before store_, so get() already
// yields the new store. place.reshade_table is dereferenced here and must not be null.
SOptimizeMgr::SOptimizeMgr(const SOptimizeMgrPlace& place)
    : own_store_(std::make_unique<SConfigMgr>(place.config_path)),
      store_(own_store_.get()),
      tick_(TickOrDefault(place.tick)),
      resource_module_(place.resource_module),
      host_proxy_name_(place.host_proxy_name),
      ue4_(place.game_appdata_folder),
      reshade_(*place.reshade_table) {}

SOptimizeMgr::~SOptimizeMgr() = default;

void SOptimizeMgr::LoadHostProxyConfig() {
  if (host_groups_loaded_) return;
  // Set first: a failed load isn't retried.
  host_groups_loaded_ = true;
  pugi::xml_document doc;
  // In the running program the window kit's loader finds the document through
  // the resource providers registered at start-up; without an application
  // object (tools, or a module given for tests) read the module directly.
  SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
  // The application loader is used only when an application object exists and no module was given.
  bool loaded =
      app && !resource_module_
          ? app->LoadXmlDocument(doc, host_proxy_name_.c_str(), kHostProxyResType)
          : LoadXmlResource(&doc, kHostProxyResType, host_proxy_name_.c_str(), resource_module_);
  // The flag is already set, so after a failed load the group map stays empty for good.
  if (!loaded) return;
  ReadHostGroups(doc, &host_groups_);
}

int32_t SOptimizeMgr::GetHostGroupCount() const {
  return static_cast<int32_t>(host_groups_.size());
}

// Indexes are map keys, not positions, so a missing key gives null even below GetHostGroupCount.
std::shared_ptr<tagHostItem> SOptimizeMgr::GetHostGroup(int32_t index) const {
  auto it = host_groups_.find(index);
  return it == host_groups_.end() ? nullptr : it->second;
}

// An index outside 0..3 never reaches the table.
bool SOptimizeMgr::GetBaseOption(int index) const {
  if (index < 0 || index >= kBaseOptionCount) return false;
  return store_->GetBool(kConfigSection, kBaseOptions[index].key, false);
}

// The value is stored before the game is changed, so the stored value is kept even if applying has
// no effect.
void SOptimizeMgr::SetBaseOption(int index, bool on) {
  if (index < 0 || index >= kBaseOptionCount) return;
  store_->SetBool(kConfigSection, kBaseOptions[index].key, on);
  (ue4_.*kBaseOptions[index].apply)(on ? 1 : 0);
}

// A missing key reads as level 0.
int SOptimizeMgr::GetQualityLevel(int list_id) const {
  const QualityList* list = FindQualityList(list_id);
  if (!list) return -1;
  return store_->GetInt(kConfigSection, list->key, 0);
}

void SOptimizeMgr::SetQualityLevel(int list_id, int index) {
  const QualityList* list = FindQualityList(list_id);
  if (!list) return;
  store_->SetInt(kConfigSection, list->key, index);
  (ue4_.*list->apply)(static_cast<uint32_t>(index));
}

bool SOptimizeMgr::GetReshadeEffect(int index) const {
  if (index < 0 || index >= kReshadeEffectKeyCount) return false;
  return store_->GetBool(kConfigSection, kReshadeKeys[index].key, false);
}

// Reads all nine keys from the store on each call, so the result is 0..9.
int SOptimizeMgr::CountReshadeEffects() const {
  int count = 0;
  for (const ReshadeKey& effect : kReshadeKeys)
    if (store_->GetBool(kConfigSection, effect.key, false)) ++count;
  return count;
}

void SOptimizeMgr::SetReshadeEffect(int index, bool on) {
  if (index < 0 || index >= kReshadeEffectKeyCount) return;
  // Must be counted before the write. Example: all keys off, then turning on index 2 gives before
  // 0 and now 1, so InstallBase runs and then EnableAmbientLight(true). Turning on a key that is
  // already on gives 1 and 1, so nothing is installed.
  int before = CountReshadeEffects();
  store_->SetBool(kConfigSection, kReshadeKeys[index].key, on);
  SyncReshadeInstall(before);
  (reshade_.*kReshadeKeys[index].apply)(on);
}

void SOptimizeMgr::SyncReshadeInstall(int effects_before) {
  // A fresh base wipes the preset, so only the first effect may bring it and
  // only the last one may take ReShade away.
  int now = CountReshadeEffects();
  // SetTheme installs ReShade presets without writing these keys, so this count doesn't see a
  // theme's ReShade.
  if (effects_before == 0 && now > 0)
    reshade_.InstallBase();
  else if (effects_before > 0 && now == 0)
    reshade_.Uninstall();
}

// A missing key reads 0, meaning unset. Other stored values are clamped, so 50 reads 70 and 200
// reads 140.
int SOptimizeMgr::GetScreenScale() const {
  int percent = store_->GetInt(kConfigSection, config_key::kScreenScale, 0);
  if (percent == 0) return 0;
  return std::clamp(percent, kScreenScaleMin, kScreenScaleMax);
}

// A request of 0 becomes 70 here, so only ClearScreenScale leaves the value unset.
void SOptimizeMgr::SetScreenScale(int percent) {
  percent = std::clamp(percent, kScreenScaleMin, kScreenScaleMax);
  store_->SetInt(kConfigSection, config_key::kScreenScale, percent);
  ue4_.SetScreenScale(static_cast<uint32_t>(percent));
}

// Only the store changes; ue4_ isn't called.
void SOptimizeMgr::ClearScreenScale() {
  store_->SetString(kConfigSection, config_key::kScreenScale, L"");
}

// Clamps an out-of-range stored theme to 0..4.
int SOptimizeMgr::GetTheme() const {
  return std::clamp(store_->GetInt(kConfigSection, config_key::kTheme, 0), 0, kThemeMax);
}

void SOptimizeMgr::SetTheme(int theme) {
  theme = std::clamp(theme, 0, kThemeMax);
  store_->SetInt(kConfigSection, config_key::kTheme, theme);
  const Theme& t = kThemes[theme];
  // Only the game is changed, so GetQualityLevel keeps returning the levels stored before the
  // theme.
  ue4_.SetAntiAliasingLevel(t.anti_aliasing);
  ue4_.SetPostProcessLevel(t.post_processing);
  ue4_.SetShadowLevel(t.shadow);
  ue4_.SetTextureLevel(t.texture);
  ue4_.SetEffectsLevel(t.effects);
  ue4_.SetFoliageLevel(t.foliage);
  ue4_.SetViewDistanceLevel(t.view_distance);
  ue4_.SetScreenScale(t.screen_scale);
  // A null preset pointer means the theme removes ReShade.
  if (t.reshade)
    (reshade_.*t.reshade)();
  else
    reshade_.Uninstall();
}

void SOptimizeMgr::RestoreDefaults() {
  // The keys are cleared directly, without SyncReshadeInstall; theme 0 then uninstalls ReShade.
  for (const ReshadeKey& effect : kReshadeKeys) store_->SetBool(kConfigSection, effect.key, false);
  SetTheme(0);
}

// A missing key counts as an open panel.
bool SOptimizeMgr::GetPanelState() const {
  return store_->GetBool(kConfigSection, config_key::kPanel, true);
}

void SOptimizeMgr::SetPanelState(bool open) {
  store_->SetBool(kConfigSection, config_key::kPanel, open);
}

void SOptimizeMgr::LoadHotKeySettings() {
  show_map_.store(store_->GetBool(kConfigSection, config_key::kShowMaterial, false));
  int vkey = store_->GetInt(kConfigSection, config_key::kVKey, 0);
  int modifier = store_->GetInt(kConfigSection, config_key::kModifier, 0);
  // A missing or zero key code becomes kDefaultHotKey and is written back. A zero modifier is kept
  // as no modifier.
  if (vkey == 0) {
    vkey = kDefaultHotKey;
    store_->SetInt(kConfigSection, config_key::kVKey, vkey);
  }
  vkey_.store(static_cast<uint16_t>(vkey));
  modifier_.store(static_cast<uint16_t>(modifier));
}

// The atomics change before the file writes, so other threads read the new key at once. A vkey of
// 0 is stored as given and becomes 192 at the next load.
void SOptimizeMgr::SetHotKey(uint16_t vkey, uint16_t modifier) {
  vkey_.store(vkey);
  modifier_.store(modifier);
  store_->SetInt(kConfigSection, config_key::kVKey, vkey);
  store_->SetInt(kConfigSection, config_key::kModifier, modifier);
}

void SOptimizeMgr::SetShowMap(bool on) {
  store_->SetBool(kConfigSection, config_key::kShowMaterial, on);
  show_map_.store(on);
}

int32_t SOptimizeMgr::GetFullscreenModeCached() {
  uint32_t now = tick_();
  // The first call always reads. Unsigned subtraction survives tick wraparound: with a cached tick
  // of 4294967000 and now 500, the difference is 796, so the cached value is used.
  if (fullscreen_read_ && now - fullscreen_tick_ <= kFullscreenCacheMs) return fullscreen_mode_;
  fullscreen_read_ = true;
  fullscreen_tick_ = now;
  fullscreen_mode_ = ue4_.GetFullscreenMode(0);
  return fullscreen_mode_;
}

}  // namespace quorvale
