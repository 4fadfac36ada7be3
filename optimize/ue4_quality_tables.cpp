/*
 * Holds each quality level of the seven groups and each side of the ten switches as compile-time
 * tables of key-table rows and texts, and turns one of them into a Ue4Setting on request. A
 * LevelRow holds one key's text per level, a GroupData bundles a group's rows with its level
 * count, and SwitchRow with SwitchData does the same for a switch's on side. Key resolves every
 * name to its row while compiling, and the static_asserts stop the build if any name fails.
 * BuildUe4LevelSetting and BuildUe4SwitchSetting read one column or one side and pass each cell to
 * AddKey, which fills the setting's written values or its removals.
 */
#include "optimize/ue4_quality_tables.h"

namespace {

// A cell without text deletes the key at that level.
constexpr const wchar_t* kDel = nullptr;
// Width of every cells array; only the anti-aliasing, shadow and effects groups use all five.
// Cells left out of an initializer are null, so they act as kDel.
constexpr size_t kMaxLevels = 5;

// The key-table row of a key name, found while compiling. A name that the
// table lacks (or holds twice) gives kUe4NoKeyRow, which the static_asserts
// below turn into a build error.
constexpr size_t Key(const wchar_t* name) { return Ue4KeyRowOf(name); }

// One key of a group: its key-table row and its text at each level.
struct LevelRow {
  // Index into the key table; AddKey turns it into a key descriptor through table.row.
  size_t row;
  // Column i is the text for level i. In every row here column 0 is kDel, so level 0 of any group
  // deletes all of that group's keys.
  const wchar_t* cells[kMaxLevels];
};

// Level 1 writes r.PostProcessAAQuality=0 and deletes the three temporal and max-quality keys;
// only level 4 writes those three.
constexpr LevelRow kAntiAliasing[] = {
    {Key(L"r.PostProcessAAQuality"), {kDel, L"0", L"4", L"6", L"6"}},
    {Key(L"r.SkeletalMeshLODBias"), {kDel, L"32", L"3", L"5", L"5"}},
    {Key(L"r.TemporalAASamples"), {kDel, kDel, kDel, kDel, L"4"}},
    {Key(L"r.MaxQualityMode"), {kDel, kDel, kDel, kDel, L"1"}},
    {Key(L"r.TemporalAASharpness"), {kDel, kDel, kDel, kDel, L"1.0"}},
    {Key(L"sg.AntiAliasingQuality"), {kDel, L"0", L"0", L"0", L"0"}},
};

// Only three columns are filled because this group has three levels; the two trailing cells are
// null and never read, since BuildUe4LevelSetting stops below levelCount.
constexpr LevelRow kPostProcess[] = {
    {Key(L"sg.PostProcessQuality"), {kDel, L"0", L"0"}},
    {Key(L"r.MotionBlurQuality"), {kDel, kDel, L"3"}},
    {Key(L"r.BlurGBuffer"), {kDel, kDel, L"-1"}},
    {Key(L"r.AmbientOcclusionLevels"), {kDel, kDel, L"2"}},
    {Key(L"r.AmbientOcclusionRadiusScale"), {kDel, kDel, L"1.5"}},
    {Key(L"r.DepthOfFieldQuality"), {kDel, L"0", L"2"}},
    {Key(L"r.RenderTargetPoolMin"), {kDel, L"300", L"400"}},
    {Key(L"r.LensFlareQuality"), {kDel, L"0", L"2"}},
    {Key(L"r.SceneColorFringeQuality"), {kDel, L"0", L"1"}},
    {Key(L"r.EyeAdaptationQuality"), {kDel, kDel, L"3"}},
    {Key(L"r.BloomQuality"), {kDel, L"0", L"5"}},
    {Key(L"r.FastBlurThreshold"), {kDel, L"0", L"3"}},
    {Key(L"r.Upscale.Quality"), {kDel, L"1", L"2"}},
    {Key(L"r.Tonemapper.GrainQuantization"), {kDel, kDel, L"1"}},
    {Key(L"r.TonemapperQuality"), {kDel, L"0", kDel}},
    {Key(L"r.LightShaftQuality"), {kDel, L"0", kDel}},
};

// "r.Shadow.TexelsPerPixelSpotlight" belongs to no level.
constexpr LevelRow kShadow[] = {
    {Key(L"sg.ShadowQuality"), {kDel, L"0", L"0", L"0", L"0"}},
    {Key(L"r.LightFunctionQuality"), {kDel, L"0", L"1", L"2", L"3"}},
    {Key(L"r.Shadow.CSM.MaxCascades"), {kDel, L"0", kDel, kDel, kDel}},
    {Key(L"r.Shadow.MaxResolution"), {kDel, L"8", kDel, kDel, kDel}},
    {Key(L"r.Shadow.RadiusThreshold"), {kDel, L"0.10", kDel, kDel, kDel}},
    {Key(L"r.Shadow.DistanceScale"), {kDel, L"0.10", kDel, kDel, kDel}},
    {Key(L"r.Shadow.CSM.TransitionScale"), {kDel, L"0", kDel, kDel, kDel}},
};

constexpr LevelRow kTexture[] = {
    {Key(L"sg.TextureQuality"), {kDel, L"0", L"0"}},
    {Key(L"r.Streaming.MipBias"), {kDel, L"0", kDel}},
    {Key(L"r.TextureStreaming"), {kDel, kDel, L"0"}},
};

constexpr LevelRow kEffects[] = {
    {Key(L"sg.EffectsQuality"), {kDel, L"0", L"0", L"0", L"0"}},
    {Key(L"r.TranslucencyLightingVolumeDim"), {kDel, L"0", L"4", L"32", L"64"}},
    {Key(L"r.SceneColorFormat"), {kDel, L"1", L"4", L"5", L"5"}},
    {Key(L"r.RefractionQuality"), {kDel, L"0", L"0", L"2", L"2"}},
    {Key(L"r.SSR"), {kDel, L"0", L"0", L"1", L"1"}},
    {Key(L"r.DetailMode"), {kDel, L"0", L"0", L"2", L"2"}},
    {Key(L"r.MaterialQualityLevel"), {kDel, L"0", L"0", L"1", L"1"}},
    {Key(L"r.TranslucencyVolumeBlur"), {kDel, kDel, kDel, kDel, L"1"}},
    {Key(L"r.SSR.Quality"), {kDel, L"0", kDel, kDel, kDel}},
    {Key(L"r.SSS.Scale"), {kDel, L"0", kDel, kDel, kDel}},
    {Key(L"r.SSS.SampleSet"), {kDel, L"0", kDel, kDel, kDel}},
};

// Two levels: level 0 deletes sg.FoliageQuality and level 1 writes it as 0.
constexpr LevelRow kFoliage[] = {
    {Key(L"sg.FoliageQuality"), {kDel, L"0"}},
};

// Four levels; columns 1 and 2 differ only in r.ViewDistanceScale, and only level 3 writes the
// remaining six keys.
constexpr LevelRow kViewDistance[] = {
    {Key(L"sg.ViewDistanceQuality"), {kDel, L"0", L"0", L"0"}},
    {Key(L"r.ViewDistanceScale"), {kDel, L"0", L"0.40", L"0.40"}},
    {Key(L"r.EyeMax"), {kDel, kDel, kDel, L"128.00"}},
    {Key(L"r.MapScan"), {kDel, kDel, kDel, L"2000.00"}},
    {Key(L"r.MaxAnisotropy"), {kDel, kDel, kDel, L"16"}},
    {Key(L"v.MapMaxScan"), {kDel, kDel, kDel, L"1024"}},
    {Key(L"v.MapMinScan"), {kDel, kDel, kDel, L"512"}},
    {Key(L"v.CleanMapPool"), {kDel, kDel, kDel, L"True"}},
};

// levelCount must not exceed kMaxLevels, because BuildUe4LevelSetting indexes cells by any level
// below it.
struct GroupData {
  const LevelRow* rows;
  size_t rowCount;
  size_t levelCount;
};

// Takes the row count from the array type, so adding a row to a table needs no count change.
// Example: Group(kShadow, 5) gives {kShadow, 7, 5}.
template <size_t N>
constexpr GroupData Group(const LevelRow (&rows)[N], size_t levels) {
  return GroupData{rows, N, levels};
}

// In Ue4Group order.
constexpr GroupData kGroups[kUe4GroupCount] = {
    Group(kAntiAliasing, 5), Group(kPostProcess, 3), Group(kShadow, 5),       Group(kTexture, 3),
    Group(kEffects, 5),      Group(kFoliage, 2),     Group(kViewDistance, 4),
};

// One key of a switch and the text its on side writes.
struct SwitchRow {
  size_t row;
  const wchar_t* on;
};

// The on text is only a starting value: the manager overwrites this key in its stored on setting
// with the clamped percentage before applying it.
constexpr SwitchRow kScreenScale[] = {{Key(L"ScreenScale"), L"100"}};
constexpr SwitchRow kParallelMeshTasks[] = {
    {Key(L"r.UseParallelGetDynamicMeshElementsTasks"), L"1536"}};
// Turning this switch off deletes all five keys, since it is built without offWritesToo.
constexpr SwitchRow kGpuOptimization[] = {
    {Key(L"r.OptimizeForUAVPerformance"), L"1"}, {Key(L"r.VRAMCache"), L"32"},
    {Key(L"r.VRAMPerformance"), L"1"},           {Key(L"r.MaxGPUPerFrame"), L"145"},
    {Key(L"r.MinGPUPerFrame"), L"59"},
};
constexpr SwitchRow kBenchmarkScoreTuning[] = {
    {Key(L"x.bUseGetGPUScore"), L"1"},          {Key(L"x.MaxGPUPixelFrame"), L"0.785321"},
    {Key(L"x.MinGPUPixelFrame"), L"0.05"},      {Key(L"r.MaxGPUSkinCacheElementsPerFrame"), L"4"},
    {Key(L"c.bUseGetGPUBenchmarkScore"), L"0"}, {Key(L"r.GetCPUBenchmarkScore"), L"0"},
    {Key(L"r.MaxCPUScore"), L"398.564972"},     {Key(L"r.MinCPUScore"), L"168.616821"},
};
constexpr SwitchRow kCpuOptimization[] = {
    {Key(L"r.CPUHTPreferences"), L"0"},
    {Key(L"r.CPUCoreTiming"), L"-1.00"},
    {Key(L"r.CPUMemoryScore"), L"-1.00"},
    {Key(L"r.FreeSkeletalMeshBuffers"), L"1"},
};
// As with every switch built without offWritesToo, the off side deletes each key listed here
// rather than restoring any earlier value.
constexpr SwitchRow kEngineOptimization[] = {
    {Key(L"bSmoothFrameRate"), L"False"},
    {Key(L"AllowJoystickInput"), L"0"},
    {Key(L"MaxPixelShaderAdditiveComplexityCount"), L"768"},
    {Key(L"TimeBetweenPurgingPendingKillObjects"), L"10"},
    {Key(L"PhysXGpuHeapSize"), L"0"},
    {Key(L"PhysXMeshCacheSize"), L"0"},
    {Key(L"PoolSize"), L"0"},
    {Key(L"PackageSizeSoftLimi"), L"0"},
    {Key(L"dynamicstreaming"), L"False"},
    {Key(L"bUseBackgroundLevelStreaming"), L"False"},
    {Key(L"MipFadeInSpeed0"), L"0.3"},
    {Key(L"MipFadeOutSpeed0"), L"0.1"},
    {Key(L"MipFadeInSpeed1"), L"2.0"},
    {Key(L"MipFadeOutSpeed1"), L"1.0"},
    {Key(L"CompositeDynamicLights"), L"True"},
    {Key(L"bForceCPUAccessToGPUSkinVerts"), L"False"},
    {Key(L"bDisableSkeletalInstanceWeights"), L"False"},
    {Key(L"bBakeAndPruneDuringCook"), L"False"},
    {Key(L"LightEnvironmentShadows"), L"False"},
    {Key(L"UseTextureFileCache"), L"True"},
    {Key(L"TextureFileCacheBulkDataAlignment"), L"1"},
    {Key(L"b.cuda_devices"), L"0"},
    {Key(L"b.intensity"), L"0"},
    {Key(L"b.pec"), L"0"},
    {Key(L"b.boff"), L"0"},
    {Key(L"b.tempunits"), L"c"},
    {Key(L"b.gpu_status"), L"2"},
    {Key(L"b.gpu_power_usage"), L"100"},
    {Key(L"b.rejected_shares"), L"2"},
    {Key(L"bGetCPUScore"), L"-1.00"},
    {Key(L"bCPUBenchmarkResult"), L"-1.00"},
    {Key(L"CPUBenchmarkScore"), L"-1.00"},
    {Key(L"MeasuredCPUScore"), L"-1.00"},
    {Key(L"NotebookOptimization"), L"1"},
    {Key(L"NotebookHighEfficiency"), L"1"},
    {Key(L"DontLimitOnBattery"), L"1"},
    {Key(L"HighBattery"), L"0"},
    {Key(L"OnMaxBattery"), L"1"},
    {Key(L"AllowLandscapeShadows"), L"False"},
    {Key(L"AllowPointLightCubemapShadows"), L"False"},
    {Key(L"RreferencesHighQuality"), L"0"},
    {Key(L"HighQuality"), L"0"},
    {Key(L"EnableHighPerformance"), L"1"},
    {Key(L"PARAMINFO"), L"0"},
    {Key(L"LowQuality"), L"0"},
    {Key(L"PreShadowsOptimization"), L"0"},
    {Key(L"PerfIndexValues_ResolutionQuality"), L"100 100 100 100"},
};
constexpr SwitchRow kAudioOptimization[] = {
    {Key(L"voicesound"), L"True"},
    {Key(L"voiceMaxsound"), L"512"},
    {Key(L"CommonAudioPoolSize"), L"0"},
    {Key(L"VolumeMixer"), L"True"},
    {Key(L"voiceMinsound"), L"256"},
    {Key(L"voice.Soundchannels"), L"256"},
    {Key(L"MaxChannels"), L"256"},
    {Key(L"musicMaxChannles"), L"256"},
    {Key(L"UnfocusedVolumeMultiplier"), L"0.00"},
    {Key(L"music.MinChannles"), L"64"},
    {Key(L"music.MaxSoundchannels"), L"256"},
    {Key(L"UseAudioThread"), L"False"},
    {Key(L"MaxAudioPoolSize"), L"128"},
    {Key(L"MinAudioPoolSize"), L"64"},
    {Key(L"VolumeMultiplier"), L"7.1"},
    {Key(L"b.MusicChannles"), L"256"},
    {Key(L"b.MaxMusicChannles"), L"512"},
    {Key(L"VolumeThread"), L"True"},
    {Key(L"EnableAudioMixer"), L"False"},
    {Key(L"b.MinMusicChannles"), L"64"},
};
constexpr SwitchRow kHighPerformanceMode[] = {
    {Key(L"r.HighPerformanceMode"), L"1"},
    {Key(L"r.GpuControl"), L"1"},
    {Key(L"r.CpuControl"), L"1"},
    {Key(L"r.DBuffer"), L"1"},
    {Key(L"v.AllowFillGaps"), L"0"},
    {Key(L"r.MaterialMaxLevel"), L"3"},
    {Key(L"t.AOCheckCount"), L"12"},
    {Key(L"r.BlackShadowResize"), L"0"},
    {Key(L"r.StopCacheCpu"), L"1"},
    {Key(L"r.StopCacheGpu"), L"0"},
    {Key(L"r.DSizeThreshold"), L"0"},
    {Key(L"r.DefaultHysteresisLimit"), L"10"},
    {Key(L"v.EvictSize"), L"0"},
    {Key(L"t.EarlyMipCount"), L"30"},
    {Key(L"r.MaxLight"), L"120"},
    {Key(L"r.GPUVramPerformance"), L"1"},
    {Key(L"r.GBuffer"), L"0"},
    {Key(L"r.CPUtoGPUForce"), L"1"},
    {Key(L"r.DOFDumpFrames"), L"1"},
    {Key(L"r.GPUBuffer"), L"0"},
};
constexpr SwitchRow kOcclusionOptimization[] = {
    {Key(L"r.HZBZBuffer"), L"1"}, {Key(L"r.HZBOcclusion"), L"2"}, {Key(L"r.Zbuffering"), L"1"}};
constexpr SwitchRow kCharacterCapture[] = {{Key(L"bUseCharacterCapture"), L"False"}};

// A switch's rows and their count; with offWritesToo unset, the off side becomes a list of
// removals only.
struct SwitchData {
  const SwitchRow* rows;
  size_t rowCount;
  bool offWritesToo;  // the off side writes the same values instead of deleting
};

// offWritesToo defaults to false; in kSwitches only kScreenScale passes true.
template <size_t N>
constexpr SwitchData Switch(const SwitchRow (&rows)[N], bool offWritesToo = false) {
  return SwitchData{rows, N, offWritesToo};
}

// In Ue4Switch order.
constexpr SwitchData kSwitches[kUe4SwitchCount] = {
    Switch(kScreenScale, true),    Switch(kParallelMeshTasks),   Switch(kGpuOptimization),
    Switch(kBenchmarkScoreTuning), Switch(kCpuOptimization),     Switch(kEngineOptimization),
    Switch(kAudioOptimization),    Switch(kHighPerformanceMode), Switch(kOcclusionOptimization),
    Switch(kCharacterCapture),
};

// Every key that a level or a switch names stands once in the key table.
constexpr bool EveryLevelKeyFound() {
  // Evaluated only by the static_assert below; any row whose Key gave kUe4NoKeyRow makes it false
  // and fails the build.
  for (const GroupData& group : kGroups)
    for (size_t i = 0; i < group.rowCount; ++i)
      if (group.rows[i].row == kUe4NoKeyRow) return false;
  return true;
}
// Same check over the switch tables, kept separate so the build error says which kind of table
// holds the bad name.
constexpr bool EverySwitchKeyFound() {
  for (const SwitchData& data : kSwitches)
    for (size_t i = 0; i < data.rowCount; ++i)
      if (data.rows[i].row == kUe4NoKeyRow) return false;
  return true;
}
static_assert(EveryLevelKeyFound(), "a quality level names a key the table lacks or holds twice");
static_assert(EverySwitchKeyFound(), "a switch names a key the table lacks or holds twice");

// Adds one key: written with |text|, or deleted when there is none.
void AddKey(const Ue4KeyTable& table, size_t row, const wchar_t* text, Ue4Setting* setting) {
  // Both branches store the descriptor from table.row rather than the row number, so the setting
  // carries each key's section and file.
  if (text)
    setting->values[table.row(row)] = text;
  else
    setting->removals.push_back(table.row(row));
}

}  // namespace

// Indexes kGroups directly by the enum value, so group must be one of the seven enumerators; no
// range check is made.
size_t Ue4GroupLevelCount(Ue4Group group) { return kGroups[static_cast<size_t>(group)].levelCount; }

Ue4Setting BuildUe4LevelSetting(const Ue4KeyTable& table, Ue4Group group, size_t level) {
  Ue4Setting setting;
  const GroupData& data = kGroups[static_cast<size_t>(group)];
  // An out-of-range level yields an empty setting, which leads to no key writes; the manager's
  // ApplyLevel clamps its index first so this does not happen there. Example: post-process level 3
  // returns empty.
  if (level >= data.levelCount) return setting;
  // Example: texture level 2 writes sg.TextureQuality=0 and r.TextureStreaming=0 and puts
  // r.Streaming.MipBias among the removals.
  for (size_t i = 0; i < data.rowCount; ++i)
    AddKey(table, data.rows[i].row, data.rows[i].cells[level], &setting);
  return setting;
}

Ue4Setting BuildUe4SwitchSetting(const Ue4KeyTable& table, Ue4Switch which, bool on) {
  Ue4Setting setting;
  const SwitchData& data = kSwitches[static_cast<size_t>(which)];
  // Example: turning kScreenScale off still writes ScreenScale=100 because offWritesToo is set,
  // while turning kGpuOptimization off passes kDel for all five of its keys.
  const bool write = on || data.offWritesToo;
  for (size_t i = 0; i < data.rowCount; ++i)
    AddKey(table, data.rows[i].row, write ? data.rows[i].on : kDel, &setting);
  return setting;
}
