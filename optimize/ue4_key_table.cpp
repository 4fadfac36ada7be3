#include "optimize/ue4_key_table.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <mutex>

#include "base/file_util.h"

const wchar_t kUe4EngineIniPath[] = L"TslGame\\Saved\\Config\\WindowsNoEditor\\Engine.ini";
const wchar_t kUe4GameUserSettingsIniPath[] =
    L"TslGame\\Saved\\Config\\WindowsNoEditor\\GameUserSettings.ini";
const wchar_t kUe4ScalabilityIniPath[] =
    L"TslGame\\Saved\\Config\\WindowsNoEditor\\Scalability.ini";

namespace {

enum Section {
  kRenderer,      // "Engine.ini"
  kGroups,        // "GameUserSettings.ini"
  kUserSettings,  // "GameUserSettings.ini"
  kInput,         // "Engine.ini"
  kEngine,        // "Engine.ini"
  kScalability,   // "Scalability.ini"
};

const wchar_t* const kSectionNames[] = {
    L"/script/engine.renderersettings",
    L"ScalabilityGroups",
    L"/Script/TslGame.TslGameUserSettings",
    L"/Script/Engine.InputSettings",
    L"/script/engine.engine",
    L"ScalabilitySettings",
};

// A section lives in one file only.
Ue4File FileOfSection(Section s) {
  switch (s) {
    case kGroups:
    case kUserSettings:
      return Ue4File::kGameUserSettings;
    case kScalability:
      return Ue4File::kScalability;
    default:
      return Ue4File::kEngine;
  }
}

struct RowSpec {
  Section section;
  const wchar_t* key;
};

// Row order is load-bearing: levels and switches address keys by row.
const RowSpec kRows[Ue4KeyTable::kRowCount] = {
    // 0-4
    {kRenderer, L"r.PostProcessAAQuality"},
    {kRenderer, L"r.SkeletalMeshLODBias"},
    {kRenderer, L"r.TemporalAASamples"},
    {kRenderer, L"r.MaxQualityMode"},
    {kRenderer, L"r.TemporalAASharpness"},
    // 5-6
    {kGroups, L"sg.AntiAliasingQuality"},
    {kGroups, L"sg.PostProcessQuality"},
    // 7-21
    {kRenderer, L"r.MotionBlurQuality"},
    {kRenderer, L"r.BlurGBuffer"},
    {kRenderer, L"r.AmbientOcclusionLevels"},
    {kRenderer, L"r.AmbientOcclusionRadiusScale"},
    {kRenderer, L"r.DepthOfFieldQuality"},
    {kRenderer, L"r.RenderTargetPoolMin"},
    {kRenderer, L"r.LensFlareQuality"},
    {kRenderer, L"r.SceneColorFringeQuality"},
    {kRenderer, L"r.EyeAdaptationQuality"},
    {kRenderer, L"r.BloomQuality"},
    {kRenderer, L"r.FastBlurThreshold"},
    {kRenderer, L"r.Upscale.Quality"},
    {kRenderer, L"r.Tonemapper.GrainQuantization"},
    {kRenderer, L"r.TonemapperQuality"},
    {kRenderer, L"r.LightShaftQuality"},
    // 22
    {kGroups, L"sg.ShadowQuality"},
    // 23-29
    {kRenderer, L"r.LightFunctionQuality"},
    {kRenderer, L"r.Shadow.CSM.MaxCascades"},
    {kRenderer, L"r.Shadow.MaxResolution"},
    {kRenderer, L"r.Shadow.RadiusThreshold"},
    {kRenderer, L"r.Shadow.DistanceScale"},
    {kRenderer, L"r.Shadow.CSM.TransitionScale"},
    {kRenderer, L"r.Shadow.TexelsPerPixelSpotlight"},
    // 30
    {kGroups, L"sg.TextureQuality"},
    // 31-32
    {kRenderer, L"r.Streaming.MipBias"},
    {kRenderer, L"r.TextureStreaming"},
    // 33
    {kGroups, L"sg.EffectsQuality"},
    // 34-43
    {kRenderer, L"r.TranslucencyLightingVolumeDim"},
    {kRenderer, L"r.SceneColorFormat"},
    {kRenderer, L"r.RefractionQuality"},
    {kRenderer, L"r.SSR"},
    {kRenderer, L"r.DetailMode"},
    {kRenderer, L"r.MaterialQualityLevel"},
    {kRenderer, L"r.TranslucencyVolumeBlur"},
    {kRenderer, L"r.SSR.Quality"},
    {kRenderer, L"r.SSS.Scale"},
    {kRenderer, L"r.SSS.SampleSet"},
    // 44-45
    {kGroups, L"sg.FoliageQuality"},
    {kGroups, L"sg.ViewDistanceQuality"},
    // 46-52
    {kRenderer, L"r.ViewDistanceScale"},
    {kRenderer, L"r.EyeMax"},
    {kRenderer, L"r.MapScan"},
    {kRenderer, L"r.MaxAnisotropy"},
    {kRenderer, L"v.MapMaxScan"},
    {kRenderer, L"v.MapMinScan"},
    {kRenderer, L"v.CleanMapPool"},
    // 53-55
    {kUserSettings, L"FpsCamearFov"},
    {kUserSettings, L"ScreenScale"},
    {kUserSettings, L"bEnableMouseSmoothing"},
    // 56
    {kInput, L"bEnableMouseSmoothing"},
    // 57
    {kUserSettings, L"bUseCharacterCapture"},
    // 58-75
    {kRenderer, L"r.UseParallelGetDynamicMeshElementsTasks"},
    {kRenderer, L"r.OptimizeForUAVPerformance"},
    {kRenderer, L"r.VRAMCache"},
    {kRenderer, L"r.VRAMPerformance"},
    {kRenderer, L"r.MaxGPUPerFrame"},
    {kRenderer, L"r.MinGPUPerFrame"},
    {kRenderer, L"x.bUseGetGPUScore"},
    {kRenderer, L"x.MaxGPUPixelFrame"},
    {kRenderer, L"x.MinGPUPixelFrame"},
    {kRenderer, L"r.MaxGPUSkinCacheElementsPerFrame"},
    {kRenderer, L"c.bUseGetGPUBenchmarkScore"},
    {kRenderer, L"r.GetCPUBenchmarkScore"},
    {kRenderer, L"r.MaxCPUScore"},
    {kRenderer, L"r.MinCPUScore"},
    {kRenderer, L"r.CPUHTPreferences"},
    {kRenderer, L"r.CPUCoreTiming"},
    {kRenderer, L"r.CPUMemoryScore"},
    {kRenderer, L"r.FreeSkeletalMeshBuffers"},
    // 76-108
    {kEngine, L"bSmoothFrameRate"},
    {kEngine, L"AllowJoystickInput"},
    {kEngine, L"MaxPixelShaderAdditiveComplexityCount"},
    {kEngine, L"TimeBetweenPurgingPendingKillObjects"},
    {kEngine, L"PhysXGpuHeapSize"},
    {kEngine, L"PhysXMeshCacheSize"},
    {kEngine, L"PoolSize"},
    {kEngine, L"PackageSizeSoftLimi"},
    {kEngine, L"dynamicstreaming"},
    {kEngine, L"bUseBackgroundLevelStreaming"},
    {kEngine, L"MipFadeInSpeed0"},
    {kEngine, L"MipFadeOutSpeed0"},
    {kEngine, L"MipFadeInSpeed1"},
    {kEngine, L"MipFadeOutSpeed1"},
    {kEngine, L"CompositeDynamicLights"},
    {kEngine, L"bForceCPUAccessToGPUSkinVerts"},
    {kEngine, L"bDisableSkeletalInstanceWeights"},
    {kEngine, L"bBakeAndPruneDuringCook"},
    {kEngine, L"LightEnvironmentShadows"},
    {kEngine, L"UseTextureFileCache"},
    {kEngine, L"TextureFileCacheBulkDataAlignment"},
    {kEngine, L"b.cuda_devices"},
    {kEngine, L"b.intensity"},
    {kEngine, L"b.pec"},
    {kEngine, L"b.boff"},
    {kEngine, L"b.tempunits"},
    {kEngine, L"b.gpu_status"},
    {kEngine, L"b.gpu_power_usage"},
    {kEngine, L"b.rejected_shares"},
    {kEngine, L"bGetCPUScore"},
    {kEngine, L"bCPUBenchmarkResult"},
    {kEngine, L"CPUBenchmarkScore"},
    {kEngine, L"MeasuredCPUScore"},
    // 109-121
    {kRenderer, L"NotebookOptimization"},
    {kRenderer, L"NotebookHighEfficiency"},
    {kRenderer, L"DontLimitOnBattery"},
    {kRenderer, L"HighBattery"},
    {kRenderer, L"OnMaxBattery"},
    {kRenderer, L"AllowLandscapeShadows"},
    {kRenderer, L"AllowPointLightCubemapShadows"},
    {kRenderer, L"RreferencesHighQuality"},
    {kRenderer, L"HighQuality"},
    {kRenderer, L"EnableHighPerformance"},
    {kRenderer, L"PARAMINFO"},
    {kRenderer, L"LowQuality"},
    {kRenderer, L"PreShadowsOptimization"},
    // 122
    {kScalability, L"PerfIndexValues_ResolutionQuality"},
    // 123-142
    {kEngine, L"voicesound"},
    {kEngine, L"voiceMaxsound"},
    {kEngine, L"CommonAudioPoolSize"},
    {kEngine, L"VolumeMixer"},
    {kEngine, L"voiceMinsound"},
    {kEngine, L"voice.Soundchannels"},
    {kEngine, L"MaxChannels"},
    {kEngine, L"musicMaxChannles"},
    {kEngine, L"UnfocusedVolumeMultiplier"},
    {kEngine, L"music.MinChannles"},
    {kEngine, L"music.MaxSoundchannels"},
    {kEngine, L"UseAudioThread"},
    {kEngine, L"MaxAudioPoolSize"},
    {kEngine, L"MinAudioPoolSize"},
    {kEngine, L"VolumeMultiplier"},
    {kEngine, L"b.MusicChannles"},
    {kEngine, L"b.MaxMusicChannles"},
    {kEngine, L"VolumeThread"},
    {kEngine, L"EnableAudioMixer"},
    {kEngine, L"b.MinMusicChannles"},
    // 143-165
    {kRenderer, L"r.HighPerformanceMode"},
    {kRenderer, L"r.GpuControl"},
    {kRenderer, L"r.CpuControl"},
    {kRenderer, L"r.DBuffer"},
    {kRenderer, L"v.AllowFillGaps"},
    {kRenderer, L"r.MaterialMaxLevel"},
    {kRenderer, L"t.AOCheckCount"},
    {kRenderer, L"r.BlackShadowResize"},
    {kRenderer, L"r.StopCacheCpu"},
    {kRenderer, L"r.StopCacheGpu"},
    {kRenderer, L"r.DSizeThreshold"},
    {kRenderer, L"r.DefaultHysteresisLimit"},
    {kRenderer, L"v.EvictSize"},
    {kRenderer, L"t.EarlyMipCount"},
    {kRenderer, L"r.MaxLight"},
    {kRenderer, L"r.GPUVramPerformance"},
    {kRenderer, L"r.GBuffer"},
    {kRenderer, L"r.CPUtoGPUForce"},
    {kRenderer, L"r.DOFDumpFrames"},
    {kRenderer, L"r.GPUBuffer"},
    {kRenderer, L"r.HZBZBuffer"},
    {kRenderer, L"r.HZBOcclusion"},
    {kRenderer, L"r.Zbuffering"},
    // 166
    {kUserSettings, L"FullscreenMode"},
};

// Path of a game file under a folder standing for the local application-data
// folder; empty when either part is empty.
std::wstring IniPathUnder(const std::wstring& folder, const std::wstring& relative) {
  if (relative.empty() || folder.empty()) return std::wstring();
  std::wstring path = folder;
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + relative;
}

Ue4KeyTable* g_table = nullptr;
std::once_flag g_tableOnce;

void AtExitDestroyUe4KeyTable() { DestroyUe4KeyTable(); }

}  // namespace

bool Ue4KeyLess::operator()(const Ue4KeyDescriptor& a, const Ue4KeyDescriptor& b) const {
  const std::wstring& x = a.key;
  const std::wstring& y = b.key;
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned cx = static_cast<uint16_t>(x[i]);
    const unsigned cy = static_cast<uint16_t>(y[i]);
    if (cx != cy) return cx < cy;
  }
  return x.size() < y.size();
}

Ue4KeyTable::Ue4KeyTable(const std::wstring& appDataFolder)
    : engine_(IniPathUnder(appDataFolder, kUe4EngineIniPath)),
      gameUserSettings_(IniPathUnder(appDataFolder, kUe4GameUserSettingsIniPath)),
      scalability_(IniPathUnder(appDataFolder, kUe4ScalabilityIniPath)) {
  for (size_t i = 0; i < kRowCount; ++i) {
    rows_[i].file = &file(FileOfSection(kRows[i].section));
    rows_[i].section = kSectionNames[kRows[i].section];
    rows_[i].key = kRows[i].key;
  }
}

base::CLocalConfigMgr& Ue4KeyTable::file(Ue4File which) {
  switch (which) {
    case Ue4File::kGameUserSettings:
      return gameUserSettings_;
    case Ue4File::kScalability:
      return scalability_;
    default:
      return engine_;
  }
}

std::wstring BuildUe4IniPath(const std::wstring& relativePath) {
  if (relativePath.empty()) return std::wstring();
  return IniPathUnder(base::GetSpecialFolder(CSIDL_LOCAL_APPDATA), relativePath);
}

Ue4KeyTable& GetUe4KeyTable() {
  std::call_once(g_tableOnce, [] {
    g_table = new Ue4KeyTable(base::GetSpecialFolder(CSIDL_LOCAL_APPDATA));
    std::atexit(AtExitDestroyUe4KeyTable);
  });
  return *g_table;
}

void DestroyUe4KeyTable() {
  delete g_table;
  g_table = nullptr;
}
