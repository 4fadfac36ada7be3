// The program's own settings: "config.ini" beside the program, every key in
// section "PUBG". The file is the state of record; nothing is cached.
#pragma once

#include <string>

#include "base/local_config.h"
#include "base/singleton.h"

namespace quorvale {

inline constexpr wchar_t kConfigFileName[] = L"config.ini";
inline constexpr wchar_t kConfigSection[] = L"PUBG";

// Keys of section "PUBG" with the value a reader gets when the key is missing.
namespace config_key {
// ReShade effects, in effect-index order 0..8 (bool, default false).
inline constexpr wchar_t kAdaptiveSharpening[] = L"adaptive_sharpening";
inline constexpr wchar_t kMagicBloom[] = L"magic_bloom";
inline constexpr wchar_t kAmbientLight[] = L"ambient_light";
inline constexpr wchar_t kClarity[] = L"clarity";
inline constexpr wchar_t kFxaa[] = L"fxaa";
inline constexpr wchar_t kSmaa[] = L"smaa";
inline constexpr wchar_t kLevels[] = L"levels";
inline constexpr wchar_t kHdr[] = L"hdr";
inline constexpr wchar_t kTechnicolor[] = L"technicolor";
// Base options 0..3 (bool, default false).
inline constexpr wchar_t kHardwareOpt[] = L"hardware_opt";
inline constexpr wchar_t kTone[] = L"tone";
inline constexpr wchar_t kPerformance[] = L"performance";
inline constexpr wchar_t kCloseItemTab[] = L"closeitemtab";
// Quality levels (int, default 0).
inline constexpr wchar_t kAntiAliasing[] = L"anti_aliasing";
inline constexpr wchar_t kPostProcessing[] = L"post_processing";
inline constexpr wchar_t kShadowLight[] = L"shadow_light";
inline constexpr wchar_t kTexture[] = L"texture";
inline constexpr wchar_t kEffects[] = L"effects";
inline constexpr wchar_t kTree[] = L"tree";
inline constexpr wchar_t kStadia[] = L"stadia";
// Screen percentage 70..140; absent or 0 means not set (int, default 0).
inline constexpr wchar_t kScreenScale[] = L"screenscale";
// Quality preset 0..4 (int, default 0).
inline constexpr wchar_t kTheme[] = L"theme";
// Main window's side panel open (bool, default true).
inline constexpr wchar_t kPanel[] = L"panel";
// Map-overlay hot key: virtual-key code (0 becomes 192) and modifier mask.
inline constexpr wchar_t kVKey[] = L"vkey";
inline constexpr wchar_t kModifier[] = L"modifier";
// Map overlay enabled (bool, default false).
inline constexpr wchar_t kShowMaterial[] = L"show_material";
}  // namespace config_key

class SConfigMgr : public base::CLocalConfigMgr, public base::singleton<SConfigMgr> {
 public:
  // The store on "config.ini" in the program's folder (never null).
  static SConfigMgr* Instance();

  // The store on the program's "config.ini".
  SConfigMgr();
  // The store on the file at |path|; for tests.
  explicit SConfigMgr(std::wstring path);
  ~SConfigMgr() override;

  // The program's folder followed by "config.ini".
  static std::wstring DefaultPath();

  // Whether the settings file exists.
  bool Exists() const;
};

}  // namespace quorvale
