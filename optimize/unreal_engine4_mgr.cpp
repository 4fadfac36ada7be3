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

constexpr size_t kGameFileCount = 3;

template <size_t N>
std::wstring JoinLines(const wchar_t* const (&lines)[N]) {
  std::wstring text;
  for (const wchar_t* line : lines) {
    text += line;
    text += L"\r\n";
  }
  return text;
}

// One game file as a change sees it, looked at once per change rather than
// once per key: each look costs a trip to the file system, as a key does.
struct GameFile {
  std::wstring path;
  // False without a path (the profile functions would take an empty path as
  // a file in the Windows folder) and for a read-only file: a read-only game
  // file is the player's choice, and the profile functions don't refuse it
  // for every account on every system.
  bool writable = false;
};

// What |path| holds now; |exists| says whether anything is there.
GameFile LookAt(const std::wstring& path, bool* exists) {
  GameFile file;
  file.path = path;
  const DWORD attributes =
      path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  *exists = attributes != INVALID_FILE_ATTRIBUTES;
  file.writable = !path.empty() && (!*exists || !(attributes & FILE_ATTRIBUTE_READONLY));
  return file;
}

// Writes (or with an empty value deletes) one key of |file|. False when the
// file wasn't changed as asked.
bool WriteKey(const Ue4KeyDescriptor& key, const std::wstring& value, const GameFile& file) {
  if (!file.writable || key.section.empty() || key.key.empty()) return false;
  return WritePrivateProfileStringW(key.section.c_str(), key.key.c_str(),
                                    value.empty() ? nullptr : value.c_str(),
                                    file.path.c_str()) != FALSE;
}

struct DefaultFile {
  Ue4File file;
  std::wstring contents;
};

// In the order they are created.
const DefaultFile* DefaultFiles() {
  static const DefaultFile files[kGameFileCount] = {
      {Ue4File::kEngine, JoinLines(kEngineDefaults)},
      {Ue4File::kScalability, JoinLines(kScalabilityDefaults)},
      {Ue4File::kGameUserSettings, JoinLines(kGameUserSettingsDefaults)},
  };
  return files;
}

// Looks at the three game files once, in their order of creation, and
// creates each missing one with its default contents; an existing file is
// never touched. False when a path is unknown or a missing file couldn't be
// created.
bool PrepareFiles(Ue4KeyTable& table, GameFile* files) {
  bool ok = true;
  for (size_t i = 0; i < kGameFileCount; ++i) {
    const DefaultFile& d = DefaultFiles()[i];
    bool exists = false;
    files[i] = LookAt(table.file(d.file).GetPath(), &exists);
    if (files[i].path.empty()) {
      ok = false;
      continue;
    }
    if (exists) continue;
    if (!base::WriteFileText(files[i].path, d.contents, base::kWriteAnsi)) ok = false;
  }
  return ok;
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
  const Ue4KeyDescriptor& key = table_->row(Ue4KeyTable::kFullscreenModeRow);
  bool exists = false;
  return key.file && WriteKey(key, base::IntToWString(value), LookAt(key.file->GetPath(), &exists));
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
  GameFile files[kGameFileCount];
  bool ok = PrepareFiles(*table_, files);
  auto write = [&](const Ue4KeyDescriptor& key, const std::wstring& value) {
    for (size_t i = 0; i < kGameFileCount; ++i)
      if (key.file == &table_->file(DefaultFiles()[i].file)) return WriteKey(key, value, files[i]);
    // A key of some other file object is looked at on its own.
    bool exists = false;
    return key.file && WriteKey(key, value, LookAt(key.file->GetPath(), &exists));
  };
  for (const auto& entry : setting.values) {
    if (!write(entry.first, entry.second)) ok = false;
  }
  for (const Ue4KeyDescriptor& key : setting.removals) {
    if (!write(key, std::wstring())) ok = false;
  }
  return ok;
}

bool CUnrealEngine4Mgr::EnsureDefaultFiles() {
  GameFile files[kGameFileCount];
  return PrepareFiles(*table_, files);
}
