// The settings controller: the one object through which the windows read and
// change the program's settings. Setters store the value in "config.ini"
// first and then apply game settings through the game managers.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "optimize/config_mgr.h"
#include "optimize/host_groups.h"
#include "optimize/reshade_mgr.h"
#include "optimize/unreal_engine4_mgr.h"
#include "res/named_id_list.h"

namespace quorvale {

// The configuration window's seven quality lists, by their control ids.
enum QualityListId : int {
  kQualityAntiAliasing = kIdConfigAntiAliasingCbb,
  kQualityPostProcessing = kIdConfigPostProcessingCbb,
  kQualityShadowLight = kIdConfigShadowLightCbb,
  kQualityTexture = kIdConfigTextureCbb,
  kQualityEffects = kIdConfigEffectsCbb,
  kQualityTree = kIdConfigTreeCbb,
  kQualityStadia = kIdConfigStadiaCbb,
};

inline constexpr int kBaseOptionCount = 4;
inline constexpr int kReshadeEffectKeyCount = 9;
inline constexpr int kThemeMax = 4;
inline constexpr int kScreenScaleMin = 70;
inline constexpr int kScreenScaleMax = 140;
// Hot key when none is stored: the key left of "1" (VK_OEM_3).
inline constexpr uint16_t kDefaultHotKey = 192;
// How long the game's full-screen mode is taken from the cache.
inline constexpr uint32_t kFullscreenCacheMs = 7000;

// Where a controller keeps its files, for a controller that must not touch
// the program's own ones.
struct SOptimizeMgrPlace {
  std::wstring config_path;                     // stands for "config.ini" beside the program
  std::wstring game_appdata_folder;             // stands for the local application-data folder
  ReshadeEffectTable* reshade_table = nullptr;  // must outlive the controller
  std::function<uint32_t()> tick;               // GetTickCount when empty
  HMODULE resource_module = nullptr;            // module holding the host-proxy list
  std::wstring host_proxy_name = kHostProxyResName;
};

class SOptimizeMgr {
 public:
  // The program's controller (never null).
  static SOptimizeMgr* Instance();

  // On the program's "config.ini", the game's files and the ReShade table.
  SOptimizeMgr();
  // On the files |place| names; |place.reshade_table| must not be null.
  explicit SOptimizeMgr(const SOptimizeMgrPlace& place);
  ~SOptimizeMgr();
  SOptimizeMgr(const SOptimizeMgr&) = delete;
  SOptimizeMgr& operator=(const SOptimizeMgr&) = delete;

  // Host groups: loaded from the built-in list on the first call only, also
  // when that load fails.
  void LoadHostProxyConfig();
  int32_t GetHostGroupCount() const;
  // Null when there is no group with that index.
  std::shared_ptr<tagHostItem> GetHostGroup(int32_t index) const;

  // Base options 0..3: hardware, sound, performance, no character in the
  // item bar. Other indexes read false and write nothing.
  bool GetBaseOption(int index) const;
  void SetBaseOption(int index, bool on);

  // The stored level of a quality list (unclamped); -1 for an unknown id.
  int GetQualityLevel(int list_id) const;
  // Stores |index| for the list |list_id| and applies it; unknown ids do nothing.
  void SetQualityLevel(int list_id, int index);

  // ReShade effects 0..8 (sharpening, bloom, ambient light, clarity, FXAA,
  // SMAA, levels, HDR, Technicolor). Other indexes read false and do nothing.
  bool GetReshadeEffect(int index) const;
  // Stores the switch, installs ReShade when this is the first effect on or
  // removes it when the last goes off, then switches the effect.
  void SetReshadeEffect(int index, bool on);
  // Installs the base when effects are on now but none were before
  // |effects_before|, removes ReShade when none is on now but some were.
  void SyncReshadeInstall(int effects_before);
  // How many of the nine effect keys are on.
  int CountReshadeEffects() const;

  // 0 when not set, else 70..140.
  int GetScreenScale() const;
  // Clamps to 70..140, stores and applies.
  void SetScreenScale(int percent);
  // Forgets the stored percentage; the game keeps its value.
  void ClearScreenScale();

  // 0 none .. 4 cinematic.
  int GetTheme() const;
  // Clamps to 0..4, stores, and applies the preset's levels, screen
  // percentage and ReShade preset. Writes no other key.
  void SetTheme(int theme);
  // Switches every effect key off and applies theme 0.
  void RestoreDefaults();

  bool GetPanelState() const;
  void SetPanelState(bool open);

  // Loads the overlay switch and hot key into memory (a missing or zero key
  // code becomes 192 and is stored).
  void LoadHotKeySettings();
  // LoadHotKeySettings, then shows the values: |show_map_check| needs
  // SetCheck(bool), |hot_key_control| SetHotKey(WORD vkey, WORD modifiers).
  template <typename CheckT, typename HotKeyT>
  void InitHotKeyCtrl(CheckT* show_map_check, HotKeyT* hot_key_control) {
    LoadHotKeySettings();
    if (show_map_check) show_map_check->SetCheck(IsShowMapEnabled());
    if (hot_key_control) hot_key_control->SetHotKey(GetHotKeyVKey(), GetHotKeyModifier());
  }
  // Takes a new hot key (modifier mask: Alt 1, Ctrl 2, Shift 4) and stores it.
  void SetHotKey(uint16_t vkey, uint16_t modifier);
  void SetShowMap(bool on);

  // In-memory copies; safe from any thread, no file access.
  uint16_t GetHotKeyVKey() const { return vkey_.load(std::memory_order_relaxed); }
  uint16_t GetHotKeyModifier() const { return modifier_.load(std::memory_order_relaxed); }
  bool IsShowMapEnabled() const { return show_map_.load(std::memory_order_relaxed); }

  // The game's "FullscreenMode", read from its file at most once per 7000 ms.
  int32_t GetFullscreenModeCached();

  SConfigMgr& store() { return *store_; }
  CUnrealEngine4Mgr& ue4() { return ue4_; }
  CReshadeMgr& reshade() { return reshade_; }

 private:
  HostGroupMap host_groups_;
  bool host_groups_loaded_ = false;
  std::atomic<bool> show_map_{false};
  std::atomic<uint16_t> vkey_{0};
  std::atomic<uint16_t> modifier_{0};

  std::unique_ptr<SConfigMgr> own_store_;
  SConfigMgr* store_;
  std::function<uint32_t()> tick_;
  HMODULE resource_module_ = nullptr;
  std::wstring host_proxy_name_ = kHostProxyResName;
  bool fullscreen_read_ = false;
  uint32_t fullscreen_tick_ = 0;
  int32_t fullscreen_mode_ = 0;

  CUnrealEngine4Mgr ue4_;
  CReshadeMgr reshade_;
};

}  // namespace quorvale
