#include "optimize/unreal_engine4_mgr.h"

#include <windows.h>

#include "base/file_util.h"
#include "base/string_util.h"

namespace {

// The files the game would write itself on its first start; lines end CR LF.
const wchar_t* const kEngineDefaults[] = {
    L"[Core.System]",
    L"Paths=../../../Engine/Content",
    L"Paths=%GAMEDIR%Content",
    L"Paths=../../../Engine/Plugins/OceanPlugin/Content",
    L"Paths=../../../Engine/Plugins/Mutable/Content",
    L"Paths=../../../Engine/Plugins/Runtime/Coherent/CoherentUIGTPlugin/Content",
    L"Paths=../../../Engine/Plugins/RoadEditor/Content",
    L"Paths=../../../Engine/Plugins/2D/Paper2D/Content",
    L"Paths=../../../Engine/Plugins/Wwise/Content",
    L"",
    L"[/Script/Engine.InputSettings]",
    L"",
    L"[/script/engine.player]",
    L"",
    L"[/script/onlinesubsystemutils.ipnetdriver]",
    L"",
};

const wchar_t* const kScalabilityDefaults[] = {
    L"[ScalabilitySettings]",
};

const wchar_t* const kGameUserSettingsDefaults[] = {
    L"[/Script/Engine.GameUserSettings]",
    L"bUseDesiredScreenHeight=False",
    L"",
    L"[ScalabilityGroups]",
    L"sg.ResolutionQuality=100.000000",
    L"sg.AntiAliasingQuality=2",
    L"sg.ViewDistanceQuality=2",
    L"sg.ShadowQuality=2",
    L"sg.PostProcessQuality=2",
    L"sg.TextureQuality=2",
    L"sg.EffectsQuality=2",
    L"sg.FoliageQuality=2",
    L"",
    L"[/Script/TslGame.TslGameUserSettings]",
    L"ScreenScale=100.000000",
    L"Gamma=50.000000",
    L"bIsLanMatch=True",
    L"bIsMasterSoundMute=False",
    L"MasterSoundVolume=100.000000",
    L"bIsEffectSoundMute=False",
    L"EffectSoundVolume=100.000000",
    L"bIsUISoundMute=False",
    L"UISoundVolume=100.000000",
    L"bIsBGMSoundMute=False",
    L"BGMSoundVolume=100.000000",
    L"bIsVoiceInputMute=False",
    L"bIsVoiceOutputMute=False",
    L"VoiceInputVolume=100",
    L"VoiceOutputVolume=100",
    L"bUsePushToTalk=True",
    L"bUseGlobalVoice=True",
    L"bUseTeamVoice=True",
    L"bSavedGraphicOption=True",
    L"bMotionBlur=False",
    L"CultureName=zh-CN",
    L"CustomInputSettins=(ActionKeyList=,AxisKeyList=,MouseSensitiveList=,bInvertMouse=False)",
    L"SelectMiniMapIndex=1",
    L"FpsCamearFov=90.000000",
    L"bUseForceFeedback=False",
    L"ColorBlindType=0",
    L"bUseVSync=False",
    L"ResolutionSizeX=0",
    L"ResolutionSizeY=0",
    L"LastUserConfirmedResolutionSizeX=0",
    L"LastUserConfirmedResolutionSizeY=0",
    L"WindowPosX=-1",
    L"WindowPosY=-1",
    L"FullscreenMode=0",
    L"LastConfirmedFullscreenMode=1",
    L"PreferredFullscreenMode=0",
    L"Version=1001",
    L"AudioQualityLevel=0",
    L"FrameRateLimit=1000.000000",
    L"DesiredScreenWidth=0",
    L"DesiredScreenHeight=0",
    L"LastRecommendedScreenWidth=-1.000000",
    L"LastRecommendedScreenHeight=-1.000000",
    L"LastGPUBenchmarkMultiplier=1.000000",
};

template <size_t N>
std::wstring JoinLines(const wchar_t* const (&lines)[N]) {
  std::wstring text;
  for (const wchar_t* line : lines) {
    text += line;
    text += L"\r\n";
  }
  return text;
}

// Writes (or with an empty value deletes) one key. The profile functions
// would take an empty path as a file in the Windows folder, so a key whose
// file has no path is refused. False when the file wasn't changed as asked.
bool WriteKey(const Ue4KeyDescriptor& key, const std::wstring& value) {
  if (!key.file || key.section.empty() || key.key.empty()) return false;
  const std::wstring path = key.file->GetPath();
  if (path.empty()) return false;
  // A read-only game file is the player's choice; don't rely on the profile
  // functions to refuse it (they don't for every account on every system).
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  return WritePrivateProfileStringW(key.section.c_str(), key.key.c_str(),
                                    value.empty() ? nullptr : value.c_str(), path.c_str()) != FALSE;
}

}  // namespace

CUnrealEngine4Mgr::CUnrealEngine4Mgr() : table_(&GetUe4KeyTable()) { Build(); }

CUnrealEngine4Mgr::CUnrealEngine4Mgr(const std::wstring& appDataFolder)
    : ownTable_(new Ue4KeyTable(appDataFolder)), table_(ownTable_.get()) {
  Build();
}

CUnrealEngine4Mgr::~CUnrealEngine4Mgr() = default;

void CUnrealEngine4Mgr::Build() {
  auto fill = [this](auto& levels, Ue4Group group) {
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = BuildUe4LevelSetting(*table_, group, i);
  };
  fill(antiAliasing_, Ue4Group::kAntiAliasing);
  fill(postProcess_, Ue4Group::kPostProcess);
  fill(shadow_, Ue4Group::kShadow);
  fill(texture_, Ue4Group::kTexture);
  fill(effects_, Ue4Group::kEffects);
  fill(foliage_, Ue4Group::kFoliage);
  fill(viewDistance_, Ue4Group::kViewDistance);
  for (size_t i = 0; i < kUe4SwitchCount; ++i) {
    switches_[i][0] = BuildUe4SwitchSetting(*table_, static_cast<Ue4Switch>(i), false);
    switches_[i][1] = BuildUe4SwitchSetting(*table_, static_cast<Ue4Switch>(i), true);
  }
}

bool CUnrealEngine4Mgr::ApplyLevel(Ue4Setting* levels, size_t count, uint32_t index) {
  const size_t level = index < count ? index : count - 1;
  return Apply(levels[level]);
}

bool CUnrealEngine4Mgr::ApplySwitch(Ue4Switch which, int32_t enable) {
  return Apply(switches_[static_cast<size_t>(which)][enable != 0 ? 1 : 0]);
}

bool CUnrealEngine4Mgr::SetAntiAliasingLevel(uint32_t index) {
  return ApplyLevel(antiAliasing_.data(), antiAliasing_.size(), index);
}
bool CUnrealEngine4Mgr::SetPostProcessLevel(uint32_t index) {
  return ApplyLevel(postProcess_.data(), postProcess_.size(), index);
}
bool CUnrealEngine4Mgr::SetShadowLevel(uint32_t index) {
  return ApplyLevel(shadow_.data(), shadow_.size(), index);
}
bool CUnrealEngine4Mgr::SetTextureLevel(uint32_t index) {
  return ApplyLevel(texture_.data(), texture_.size(), index);
}
bool CUnrealEngine4Mgr::SetEffectsLevel(uint32_t index) {
  return ApplyLevel(effects_.data(), effects_.size(), index);
}
bool CUnrealEngine4Mgr::SetFoliageLevel(uint32_t index) {
  return ApplyLevel(foliage_.data(), foliage_.size(), index);
}
bool CUnrealEngine4Mgr::SetViewDistanceLevel(uint32_t index) {
  return ApplyLevel(viewDistance_.data(), viewDistance_.size(), index);
}

bool CUnrealEngine4Mgr::SetScreenScale(uint32_t percent) {
  uint32_t value = percent;
  if (value == 0)
    value = 100;
  else if (value < 50)
    value = 50;
  else if (value > 200)
    value = 200;
  Ue4Setting& on = switches_[static_cast<size_t>(Ue4Switch::kScreenScale)][1];
  on.values[table_->row(Ue4KeyTable::kScreenScaleRow)] =
      base::FloatToWString(static_cast<float>(value), 5);
  return Apply(on);
}

bool CUnrealEngine4Mgr::EnableParallelMeshTasks(int32_t enable) {
  return ApplySwitch(Ue4Switch::kParallelMeshTasks, enable);
}
bool CUnrealEngine4Mgr::EnableGpuOptimization(int32_t enable) {
  return ApplySwitch(Ue4Switch::kGpuOptimization, enable);
}
bool CUnrealEngine4Mgr::EnableBenchmarkScoreTuning(int32_t enable) {
  return ApplySwitch(Ue4Switch::kBenchmarkScoreTuning, enable);
}
bool CUnrealEngine4Mgr::EnableCpuOptimization(int32_t enable) {
  return ApplySwitch(Ue4Switch::kCpuOptimization, enable);
}
bool CUnrealEngine4Mgr::EnableEngineOptimization(int32_t enable) {
  return ApplySwitch(Ue4Switch::kEngineOptimization, enable);
}
bool CUnrealEngine4Mgr::EnableAudioOptimization(int32_t enable) {
  return ApplySwitch(Ue4Switch::kAudioOptimization, enable);
}
bool CUnrealEngine4Mgr::EnableHighPerformanceMode(int32_t enable) {
  return ApplySwitch(Ue4Switch::kHighPerformanceMode, enable);
}
bool CUnrealEngine4Mgr::EnableOcclusionOptimization(int32_t enable) {
  return ApplySwitch(Ue4Switch::kOcclusionOptimization, enable);
}
bool CUnrealEngine4Mgr::DisableCharacterCapture(int32_t enable) {
  return ApplySwitch(Ue4Switch::kCharacterCapture, enable);
}

bool CUnrealEngine4Mgr::SetFullscreenMode(uint32_t mode) {
  const uint32_t value = mode <= 2 ? mode : 1;
  return WriteKey(table_->row(Ue4KeyTable::kFullscreenModeRow), base::IntToWString(value));
}

int32_t CUnrealEngine4Mgr::GetFullscreenMode(int32_t defaultMode) {
  const Ue4KeyDescriptor& key = table_->row(Ue4KeyTable::kFullscreenModeRow);
  if (key.file->GetPath().empty()) return defaultMode;
  const std::wstring text =
      key.file->GetString(key.section, key.key, base::IntToWString(defaultMode));
  if (text.empty()) return 0;
  // A hand-edited value that holds no number reads as the default.
  int value = 0;
  return base::TryStringToInt(text, &value) ? value : defaultMode;
}

bool CUnrealEngine4Mgr::Apply(const Ue4Setting& setting) {
  // Key writes go ahead even when a default file couldn't be created; the
  // result still says that not everything reached the disk.
  bool ok = EnsureDefaultFiles();
  for (const auto& entry : setting.values) {
    if (!WriteKey(entry.first, entry.second)) ok = false;
  }
  for (const Ue4KeyDescriptor& key : setting.removals) {
    if (!WriteKey(key, std::wstring())) ok = false;
  }
  return ok;
}

bool CUnrealEngine4Mgr::EnsureDefaultFiles() {
  struct DefaultFile {
    Ue4File file;
    std::wstring contents;
  };
  static const DefaultFile files[] = {
      {Ue4File::kEngine, JoinLines(kEngineDefaults)},
      {Ue4File::kScalability, JoinLines(kScalabilityDefaults)},
      {Ue4File::kGameUserSettings, JoinLines(kGameUserSettingsDefaults)},
  };
  bool ok = true;
  for (const DefaultFile& f : files) {
    const std::wstring path = table_->file(f.file).GetPath();
    if (path.empty()) {
      ok = false;
      continue;
    }
    if (base::FindFileExists(path)) continue;
    if (!base::WriteFileText(path, f.contents, 0)) ok = false;
  }
  return ok;
}
