// The game's Unreal Engine ini keys that the program may write or delete,
// and the two small types every game-setting change is made of.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/local_config.h"

// One game ini key. Copies share the file object of the table row they came
// from, so every copy writes through the same three file objects.
struct Ue4KeyDescriptor {
  base::CLocalConfigMgr* file = nullptr;  // not owned
  std::wstring section;
  std::wstring key;
};

// Orders descriptors by key name alone (UTF-16 units as unsigned numbers);
// file and section take no part.
struct Ue4KeyLess {
  bool operator()(const Ue4KeyDescriptor& a, const Ue4KeyDescriptor& b) const;
};

// One prepared change of the game's files: keys to write (with their exact
// value texts, held in key-name order) and keys to delete (in list order).
struct Ue4Setting {
  std::map<Ue4KeyDescriptor, std::wstring, Ue4KeyLess> values;
  std::vector<Ue4KeyDescriptor> removals;
};

// The three game ini files, in table order.
enum class Ue4File { kEngine = 0, kGameUserSettings = 1, kScalability = 2 };

// Paths of the game ini files relative to the local application-data folder.
extern const wchar_t kUe4EngineIniPath[];
extern const wchar_t kUe4GameUserSettingsIniPath[];
extern const wchar_t kUe4ScalabilityIniPath[];

// The sections the keys live in; each section lives in one file only.
enum class Ue4Section : uint8_t {
  kRenderer,      // "/script/engine.renderersettings" in "Engine.ini"
  kGroups,        // "ScalabilityGroups" in "GameUserSettings.ini"
  kUserSettings,  // "/Script/TslGame.TslGameUserSettings" in "GameUserSettings.ini"
  kInput,         // "/Script/Engine.InputSettings" in "Engine.ini"
  kEngine,        // "/script/engine.engine" in "Engine.ini"
  kScalability,   // "ScalabilitySettings" in "Scalability.ini"
};

// One row of the key table as data: its section and its key name.
struct Ue4KeyRow {
  Ue4Section section;
  const wchar_t* key;
};

inline constexpr size_t kUe4KeyRowCount = 167;
// Stands for "no such row" in Ue4KeyRowOf.
inline constexpr size_t kUe4NoKeyRow = kUe4KeyRowCount;

// The rows in their fixed order. Code refers to a row by its key name
// through Ue4KeyRowOf, never by its position, so inserting a key shifts no
// reference.
inline constexpr Ue4KeyRow kUe4KeyRows[kUe4KeyRowCount] = {
    {Ue4Section::kRenderer, L"r.PostProcessAAQuality"},
    {Ue4Section::kRenderer, L"r.SkeletalMeshLODBias"},
    {Ue4Section::kRenderer, L"r.TemporalAASamples"},
    {Ue4Section::kRenderer, L"r.MaxQualityMode"},
    {Ue4Section::kRenderer, L"r.TemporalAASharpness"},
    {Ue4Section::kGroups, L"sg.AntiAliasingQuality"},
    {Ue4Section::kGroups, L"sg.PostProcessQuality"},
    {Ue4Section::kRenderer, L"r.MotionBlurQuality"},
    {Ue4Section::kRenderer, L"r.BlurGBuffer"},
    {Ue4Section::kRenderer, L"r.AmbientOcclusionLevels"},
    {Ue4Section::kRenderer, L"r.AmbientOcclusionRadiusScale"},
    {Ue4Section::kRenderer, L"r.DepthOfFieldQuality"},
    {Ue4Section::kRenderer, L"r.RenderTargetPoolMin"},
    {Ue4Section::kRenderer, L"r.LensFlareQuality"},
    {Ue4Section::kRenderer, L"r.SceneColorFringeQuality"},
    {Ue4Section::kRenderer, L"r.EyeAdaptationQuality"},
    {Ue4Section::kRenderer, L"r.BloomQuality"},
    {Ue4Section::kRenderer, L"r.FastBlurThreshold"},
    {Ue4Section::kRenderer, L"r.Upscale.Quality"},
    {Ue4Section::kRenderer, L"r.Tonemapper.GrainQuantization"},
    {Ue4Section::kRenderer, L"r.TonemapperQuality"},
    {Ue4Section::kRenderer, L"r.LightShaftQuality"},
    {Ue4Section::kGroups, L"sg.ShadowQuality"},
    {Ue4Section::kRenderer, L"r.LightFunctionQuality"},
    {Ue4Section::kRenderer, L"r.Shadow.CSM.MaxCascades"},
    {Ue4Section::kRenderer, L"r.Shadow.MaxResolution"},
    {Ue4Section::kRenderer, L"r.Shadow.RadiusThreshold"},
    {Ue4Section::kRenderer, L"r.Shadow.DistanceScale"},
    {Ue4Section::kRenderer, L"r.Shadow.CSM.TransitionScale"},
    {Ue4Section::kRenderer, L"r.Shadow.TexelsPerPixelSpotlight"},
    {Ue4Section::kGroups, L"sg.TextureQuality"},
    {Ue4Section::kRenderer, L"r.Streaming.MipBias"},
    {Ue4Section::kRenderer, L"r.TextureStreaming"},
    {Ue4Section::kGroups, L"sg.EffectsQuality"},
    {Ue4Section::kRenderer, L"r.TranslucencyLightingVolumeDim"},
    {Ue4Section::kRenderer, L"r.SceneColorFormat"},
    {Ue4Section::kRenderer, L"r.RefractionQuality"},
    {Ue4Section::kRenderer, L"r.SSR"},
    {Ue4Section::kRenderer, L"r.DetailMode"},
    {Ue4Section::kRenderer, L"r.MaterialQualityLevel"},
    {Ue4Section::kRenderer, L"r.TranslucencyVolumeBlur"},
    {Ue4Section::kRenderer, L"r.SSR.Quality"},
    {Ue4Section::kRenderer, L"r.SSS.Scale"},
    {Ue4Section::kRenderer, L"r.SSS.SampleSet"},
    {Ue4Section::kGroups, L"sg.FoliageQuality"},
    {Ue4Section::kGroups, L"sg.ViewDistanceQuality"},
    {Ue4Section::kRenderer, L"r.ViewDistanceScale"},
    {Ue4Section::kRenderer, L"r.EyeMax"},
    {Ue4Section::kRenderer, L"r.MapScan"},
    {Ue4Section::kRenderer, L"r.MaxAnisotropy"},
    {Ue4Section::kRenderer, L"v.MapMaxScan"},
    {Ue4Section::kRenderer, L"v.MapMinScan"},
    {Ue4Section::kRenderer, L"v.CleanMapPool"},
    {Ue4Section::kUserSettings, L"FpsCamearFov"},
    {Ue4Section::kUserSettings, L"ScreenScale"},
    {Ue4Section::kUserSettings, L"bEnableMouseSmoothing"},
    {Ue4Section::kInput, L"bEnableMouseSmoothing"},
    {Ue4Section::kUserSettings, L"bUseCharacterCapture"},
    {Ue4Section::kRenderer, L"r.UseParallelGetDynamicMeshElementsTasks"},
    {Ue4Section::kRenderer, L"r.OptimizeForUAVPerformance"},
    {Ue4Section::kRenderer, L"r.VRAMCache"},
    {Ue4Section::kRenderer, L"r.VRAMPerformance"},
    {Ue4Section::kRenderer, L"r.MaxGPUPerFrame"},
    {Ue4Section::kRenderer, L"r.MinGPUPerFrame"},
    {Ue4Section::kRenderer, L"x.bUseGetGPUScore"},
    {Ue4Section::kRenderer, L"x.MaxGPUPixelFrame"},
    {Ue4Section::kRenderer, L"x.MinGPUPixelFrame"},
    {Ue4Section::kRenderer, L"r.MaxGPUSkinCacheElementsPerFrame"},
    {Ue4Section::kRenderer, L"c.bUseGetGPUBenchmarkScore"},
    {Ue4Section::kRenderer, L"r.GetCPUBenchmarkScore"},
    {Ue4Section::kRenderer, L"r.MaxCPUScore"},
    {Ue4Section::kRenderer, L"r.MinCPUScore"},
    {Ue4Section::kRenderer, L"r.CPUHTPreferences"},
    {Ue4Section::kRenderer, L"r.CPUCoreTiming"},
    {Ue4Section::kRenderer, L"r.CPUMemoryScore"},
    {Ue4Section::kRenderer, L"r.FreeSkeletalMeshBuffers"},
    {Ue4Section::kEngine, L"bSmoothFrameRate"},
    {Ue4Section::kEngine, L"AllowJoystickInput"},
    {Ue4Section::kEngine, L"MaxPixelShaderAdditiveComplexityCount"},
    {Ue4Section::kEngine, L"TimeBetweenPurgingPendingKillObjects"},
    {Ue4Section::kEngine, L"PhysXGpuHeapSize"},
    {Ue4Section::kEngine, L"PhysXMeshCacheSize"},
    {Ue4Section::kEngine, L"PoolSize"},
    {Ue4Section::kEngine, L"PackageSizeSoftLimi"},
    {Ue4Section::kEngine, L"dynamicstreaming"},
    {Ue4Section::kEngine, L"bUseBackgroundLevelStreaming"},
    {Ue4Section::kEngine, L"MipFadeInSpeed0"},
    {Ue4Section::kEngine, L"MipFadeOutSpeed0"},
    {Ue4Section::kEngine, L"MipFadeInSpeed1"},
    {Ue4Section::kEngine, L"MipFadeOutSpeed1"},
    {Ue4Section::kEngine, L"CompositeDynamicLights"},
    {Ue4Section::kEngine, L"bForceCPUAccessToGPUSkinVerts"},
    {Ue4Section::kEngine, L"bDisableSkeletalInstanceWeights"},
    {Ue4Section::kEngine, L"bBakeAndPruneDuringCook"},
    {Ue4Section::kEngine, L"LightEnvironmentShadows"},
    {Ue4Section::kEngine, L"UseTextureFileCache"},
    {Ue4Section::kEngine, L"TextureFileCacheBulkDataAlignment"},
    {Ue4Section::kEngine, L"b.cuda_devices"},
    {Ue4Section::kEngine, L"b.intensity"},
    {Ue4Section::kEngine, L"b.pec"},
    {Ue4Section::kEngine, L"b.boff"},
    {Ue4Section::kEngine, L"b.tempunits"},
    {Ue4Section::kEngine, L"b.gpu_status"},
    {Ue4Section::kEngine, L"b.gpu_power_usage"},
    {Ue4Section::kEngine, L"b.rejected_shares"},
    {Ue4Section::kEngine, L"bGetCPUScore"},
    {Ue4Section::kEngine, L"bCPUBenchmarkResult"},
    {Ue4Section::kEngine, L"CPUBenchmarkScore"},
    {Ue4Section::kEngine, L"MeasuredCPUScore"},
    {Ue4Section::kRenderer, L"NotebookOptimization"},
    {Ue4Section::kRenderer, L"NotebookHighEfficiency"},
    {Ue4Section::kRenderer, L"DontLimitOnBattery"},
    {Ue4Section::kRenderer, L"HighBattery"},
    {Ue4Section::kRenderer, L"OnMaxBattery"},
    {Ue4Section::kRenderer, L"AllowLandscapeShadows"},
    {Ue4Section::kRenderer, L"AllowPointLightCubemapShadows"},
    {Ue4Section::kRenderer, L"RreferencesHighQuality"},
    {Ue4Section::kRenderer, L"HighQuality"},
    {Ue4Section::kRenderer, L"EnableHighPerformance"},
    {Ue4Section::kRenderer, L"PARAMINFO"},
    {Ue4Section::kRenderer, L"LowQuality"},
    {Ue4Section::kRenderer, L"PreShadowsOptimization"},
    {Ue4Section::kScalability, L"PerfIndexValues_ResolutionQuality"},
    {Ue4Section::kEngine, L"voicesound"},
    {Ue4Section::kEngine, L"voiceMaxsound"},
    {Ue4Section::kEngine, L"CommonAudioPoolSize"},
    {Ue4Section::kEngine, L"VolumeMixer"},
    {Ue4Section::kEngine, L"voiceMinsound"},
    {Ue4Section::kEngine, L"voice.Soundchannels"},
    {Ue4Section::kEngine, L"MaxChannels"},
    {Ue4Section::kEngine, L"musicMaxChannles"},
    {Ue4Section::kEngine, L"UnfocusedVolumeMultiplier"},
    {Ue4Section::kEngine, L"music.MinChannles"},
    {Ue4Section::kEngine, L"music.MaxSoundchannels"},
    {Ue4Section::kEngine, L"UseAudioThread"},
    {Ue4Section::kEngine, L"MaxAudioPoolSize"},
    {Ue4Section::kEngine, L"MinAudioPoolSize"},
    {Ue4Section::kEngine, L"VolumeMultiplier"},
    {Ue4Section::kEngine, L"b.MusicChannles"},
    {Ue4Section::kEngine, L"b.MaxMusicChannles"},
    {Ue4Section::kEngine, L"VolumeThread"},
    {Ue4Section::kEngine, L"EnableAudioMixer"},
    {Ue4Section::kEngine, L"b.MinMusicChannles"},
    {Ue4Section::kRenderer, L"r.HighPerformanceMode"},
    {Ue4Section::kRenderer, L"r.GpuControl"},
    {Ue4Section::kRenderer, L"r.CpuControl"},
    {Ue4Section::kRenderer, L"r.DBuffer"},
    {Ue4Section::kRenderer, L"v.AllowFillGaps"},
    {Ue4Section::kRenderer, L"r.MaterialMaxLevel"},
    {Ue4Section::kRenderer, L"t.AOCheckCount"},
    {Ue4Section::kRenderer, L"r.BlackShadowResize"},
    {Ue4Section::kRenderer, L"r.StopCacheCpu"},
    {Ue4Section::kRenderer, L"r.StopCacheGpu"},
    {Ue4Section::kRenderer, L"r.DSizeThreshold"},
    {Ue4Section::kRenderer, L"r.DefaultHysteresisLimit"},
    {Ue4Section::kRenderer, L"v.EvictSize"},
    {Ue4Section::kRenderer, L"t.EarlyMipCount"},
    {Ue4Section::kRenderer, L"r.MaxLight"},
    {Ue4Section::kRenderer, L"r.GPUVramPerformance"},
    {Ue4Section::kRenderer, L"r.GBuffer"},
    {Ue4Section::kRenderer, L"r.CPUtoGPUForce"},
    {Ue4Section::kRenderer, L"r.DOFDumpFrames"},
    {Ue4Section::kRenderer, L"r.GPUBuffer"},
    {Ue4Section::kRenderer, L"r.HZBZBuffer"},
    {Ue4Section::kRenderer, L"r.HZBOcclusion"},
    {Ue4Section::kRenderer, L"r.Zbuffering"},
    {Ue4Section::kUserSettings, L"FullscreenMode"},
};

namespace ue4_detail {
constexpr bool SameName(const wchar_t* a, const wchar_t* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}
}  // namespace ue4_detail

// The row whose key name is |key|; kUe4NoKeyRow when no row carries the name
// or more than one does ("bEnableMouseSmoothing" stands in two files). Meant
// for constant expressions, where a name that misses fails the build through
// a static_assert at the place that uses it.
constexpr size_t Ue4KeyRowOf(const wchar_t* key) {
  size_t found = kUe4NoKeyRow;
  for (size_t i = 0; i < kUe4KeyRowCount; ++i) {
    if (!ue4_detail::SameName(kUe4KeyRows[i].key, key)) continue;
    if (found != kUe4NoKeyRow) return kUe4NoKeyRow;
    found = i;
  }
  return found;
}

// The fixed table of 167 game ini keys and the three file objects they name.
// Not copyable: the rows point at the table's own file objects.
class Ue4KeyTable {
 public:
  static constexpr size_t kRowCount = kUe4KeyRowCount;
  // The two keys the manager writes outside any setting object.
  static constexpr size_t kScreenScaleRow = Ue4KeyRowOf(L"ScreenScale");
  static constexpr size_t kFullscreenModeRow = Ue4KeyRowOf(L"FullscreenMode");
  static_assert(kScreenScaleRow != kUe4NoKeyRow && kFullscreenModeRow != kUe4NoKeyRow,
                "the screen-scale and full-screen keys must each stand once in the table");

  // |appDataFolder| stands for the local application-data folder: the files
  // lie under its "TslGame\Saved\Config\WindowsNoEditor\". An empty folder
  // gives three file objects with empty paths (the table is still complete).
  explicit Ue4KeyTable(const std::wstring& appDataFolder);
  Ue4KeyTable(const Ue4KeyTable&) = delete;
  Ue4KeyTable& operator=(const Ue4KeyTable&) = delete;

  const Ue4KeyDescriptor& row(size_t index) const { return rows_[index]; }
  base::CLocalConfigMgr& file(Ue4File which);

 private:
  // Declared in this order so that the files go first at destruction
  // ("Scalability.ini" first), then the rows from the last down.
  std::array<Ue4KeyDescriptor, kRowCount> rows_;
  base::CLocalConfigMgr engine_;
  base::CLocalConfigMgr gameUserSettings_;
  base::CLocalConfigMgr scalability_;
};

// Full path of a game ini file under the local application-data folder; empty
// when the relative path is empty or the folder can't be determined.
std::wstring BuildUe4IniPath(const std::wstring& relativePath);

// The process-wide table on the local application-data folder, built once on
// first use (thread-safe) and destroyed at program exit.
Ue4KeyTable& GetUe4KeyTable();

// Destroys the process-wide table; run at program exit only.
void DestroyUe4KeyTable();
