// The Unreal Engine manager against real ini files in a temporary folder that
// stands for the local application-data folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "optimize/unreal_engine4_mgr.h"
#include "test_util.h"

namespace {

// Relative path of the three ini files under the folder the manager is given. It ends in a
// backslash so file names append directly.
const wchar_t kConfigDir[] = L"TslGame\\Saved\\Config\\WindowsNoEditor\\";

// Where a key lives: file and section.
enum Where { kRenderer, kGroups, kEngine, kUser, kScal };

// File name and section of one Where value.
struct Place {
  const wchar_t* file;
  const wchar_t* section;
};

// Indexed by Where, so its order must follow the enum's.
const Place kPlaces[] = {
    {L"Engine.ini", L"/script/engine.renderersettings"},
    {L"GameUserSettings.ini", L"ScalabilityGroups"},
    {L"Engine.ini", L"/script/engine.engine"},
    {L"GameUserSettings.ini", L"/Script/TslGame.TslGameUserSettings"},
    {L"Scalability.ini", L"ScalabilitySettings"},
};

// Lowers only ASCII A to Z and leaves every other character alone. Snapshot names therefore ignore
// ASCII letter case and nothing more.
std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

// Maps each byte to the code point of the same value, so files are compared byte for byte without
// any code-page conversion.
std::wstring Latin1(const std::string& bytes) {
  std::wstring out;
  for (unsigned char b : bytes) out += static_cast<wchar_t>(b);
  return out;
}

// Splits on LF and drops one CR at a line's end, so CR LF and bare LF files give the same lines. A
// last line without a newline is kept; an empty remainder after the final newline is not.
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\n') {
      if (!line.empty() && line.back() == L'\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Trims spaces and tabs only. A line of nothing but blanks becomes empty.
std::wstring Trim(const std::wstring& s) {
  size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return std::wstring();
  size_t e = s.find_last_not_of(L" \t");
  return s.substr(b, e - b + 1);
}

// Every entry of the three files as they are on disk, parsed here rather than
// through the profile functions: "file|section|key" (section and key in lower
// case, "#n" added to repeated keys) -> value. Lines without "=" keep their
// text as key.
using Snapshot = std::map<std::wstring, std::wstring>;

// The file name is kept as given; only the section and key are lowered.
std::wstring EntryName(const std::wstring& file, const std::wstring& section,
                       const std::wstring& key) {
  return file + L"|" + Lower(section) + L"|" + Lower(key);
}

// Lines before the first header get an empty section. With no '=', substr(0, npos) keeps the whole
// line as key and the value is empty. A comment such as "; my own tweaks" therefore becomes an
// entry, and removing it shows up in a diff.
void AddFile(const std::wstring& folder, const std::wstring& file, Snapshot* snap) {
  std::wstring section;
  std::map<std::wstring, int> seen;
  for (const std::wstring& raw : Lines(Latin1(testutil::ReadBytes(folder + file)))) {
    const std::wstring line = Trim(raw);
    if (line.empty()) continue;
    // A header needs both brackets once the line is trimmed.
    if (line.front() == L'[' && line.back() == L']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t eq = line.find(L'=');
    const std::wstring key = Trim(line.substr(0, eq));
    const std::wstring value = eq == std::wstring::npos ? L"" : Trim(line.substr(eq + 1));
    std::wstring name = EntryName(file, section, key);
    // seen is local to one file. Two "Paths=" lines under [Core.System] become
    // "Engine.ini|core.system|paths" and "Engine.ini|core.system|paths#1".
    const int n = seen[name]++;
    if (n > 0) name += L"#" + std::to_wstring(n);
    (*snap)[name] = value;
  }
}

// Merges all three files into one map. Names never clash because each starts with its file name.
Snapshot Take(const std::wstring& folder) {
  Snapshot snap;
  for (const wchar_t* f : {L"Engine.ini", L"GameUserSettings.ini", L"Scalability.ini"})
    AddFile(folder, f, &snap);
  return snap;
}

// Lists what differs, for readable failures.
std::string Diff(const Snapshot& want, const Snapshot& got) {
  std::string out;
  // First reports what want has that got lacks or holds with another value, then what got has
  // beyond want.
  for (const auto& w : want) {
    auto g = got.find(w.first);
    if (g == got.end())
      out += "missing " + testutil::Utf8(w.first) + "=" + testutil::Utf8(w.second) + "\n";
    else if (g->second != w.second)
      out += "wrong " + testutil::Utf8(w.first) + ": want '" + testutil::Utf8(w.second) +
             "' got '" + testutil::Utf8(g->second) + "'\n";
  }
  for (const auto& g : got)
    if (!want.count(g.first))
      out += "unexpected " + testutil::Utf8(g.first) + "=" + testutil::Utf8(g.second) + "\n";
  return out;
}

// Writes one key through the profile functions into the place's file and section. Returns false
// when the write fails.
bool Seed(const std::wstring& folder, Where where, const std::wstring& key,
          const std::wstring& value) {
  const Place& p = kPlaces[where];
  return WritePrivateProfileStringW(p.section, key.c_str(), value.c_str(),
                                    (folder + p.file).c_str()) != FALSE;
}

// One key of a group or switch and its text per level (nullptr: deleted).
constexpr const wchar_t* kDel = nullptr;
// cells holds one text per level, or per switch side. where selects the kPlaces row.
struct KeyCells {
  Where where;
  const wchar_t* key;
  std::vector<const wchar_t*> cells;
};

// set calls the manager method with a level index or a switch flag and returns its result. name
// shows up in failure traces.
struct GroupCase {
  const char* name;
  std::function<bool(CUnrealEngine4Mgr&, uint32_t)> set;
  std::vector<KeyCells> keys;
};

// Every key of a group has as many cells as the group has levels, since the tests read the count
// from the first key. Level 0 deletes every key of every group.
std::vector<GroupCase> Groups() {
  return {
      {"anti-aliasing",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetAntiAliasingLevel(i); },
       {
           {kRenderer, L"r.PostProcessAAQuality", {kDel, L"0", L"4", L"6", L"6"}},
           {kRenderer, L"r.SkeletalMeshLODBias", {kDel, L"32", L"3", L"5", L"5"}},
           {kRenderer, L"r.TemporalAASamples", {kDel, kDel, kDel, kDel, L"4"}},
           {kRenderer, L"r.MaxQualityMode", {kDel, kDel, kDel, kDel, L"1"}},
           {kRenderer, L"r.TemporalAASharpness", {kDel, kDel, kDel, kDel, L"1.0"}},
           {kGroups, L"sg.AntiAliasingQuality", {kDel, L"0", L"0", L"0", L"0"}},
       }},
      {"post-processing",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetPostProcessLevel(i); },
       {
           {kGroups, L"sg.PostProcessQuality", {kDel, L"0", L"0"}},
           {kRenderer, L"r.MotionBlurQuality", {kDel, kDel, L"3"}},
           {kRenderer, L"r.BlurGBuffer", {kDel, kDel, L"-1"}},
           {kRenderer, L"r.AmbientOcclusionLevels", {kDel, kDel, L"2"}},
           {kRenderer, L"r.AmbientOcclusionRadiusScale", {kDel, kDel, L"1.5"}},
           {kRenderer, L"r.DepthOfFieldQuality", {kDel, L"0", L"2"}},
           {kRenderer, L"r.RenderTargetPoolMin", {kDel, L"300", L"400"}},
           {kRenderer, L"r.LensFlareQuality", {kDel, L"0", L"2"}},
           {kRenderer, L"r.SceneColorFringeQuality", {kDel, L"0", L"1"}},
           {kRenderer, L"r.EyeAdaptationQuality", {kDel, kDel, L"3"}},
           {kRenderer, L"r.BloomQuality", {kDel, L"0", L"5"}},
           {kRenderer, L"r.FastBlurThreshold", {kDel, L"0", L"3"}},
           {kRenderer, L"r.Upscale.Quality", {kDel, L"1", L"2"}},
           {kRenderer, L"r.Tonemapper.GrainQuantization", {kDel, kDel, L"1"}},
           {kRenderer, L"r.TonemapperQuality", {kDel, L"0", kDel}},
           {kRenderer, L"r.LightShaftQuality", {kDel, L"0", kDel}},
       }},
      {"shadows",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetShadowLevel(i); },
       {
           {kGroups, L"sg.ShadowQuality", {kDel, L"0", L"0", L"0", L"0"}},
           {kRenderer, L"r.LightFunctionQuality", {kDel, L"0", L"1", L"2", L"3"}},
           {kRenderer, L"r.Shadow.CSM.MaxCascades", {kDel, L"0", kDel, kDel, kDel}},
           {kRenderer, L"r.Shadow.MaxResolution", {kDel, L"8", kDel, kDel, kDel}},
           {kRenderer, L"r.Shadow.RadiusThreshold", {kDel, L"0.10", kDel, kDel, kDel}},
           {kRenderer, L"r.Shadow.DistanceScale", {kDel, L"0.10", kDel, kDel, kDel}},
           {kRenderer, L"r.Shadow.CSM.TransitionScale", {kDel, L"0", kDel, kDel, kDel}},
       }},
      {"textures",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetTextureLevel(i); },
       {
           {kGroups, L"sg.TextureQuality", {kDel, L"0", L"0"}},
           {kRenderer, L"r.Streaming.MipBias", {kDel, L"0", kDel}},
           {kRenderer, L"r.TextureStreaming", {kDel, kDel, L"0"}},
       }},
      {"effects",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetEffectsLevel(i); },
       {
           {kGroups, L"sg.EffectsQuality", {kDel, L"0", L"0", L"0", L"0"}},
           {kRenderer, L"r.TranslucencyLightingVolumeDim", {kDel, L"0", L"4", L"32", L"64"}},
           {kRenderer, L"r.SceneColorFormat", {kDel, L"1", L"4", L"5", L"5"}},
           {kRenderer, L"r.RefractionQuality", {kDel, L"0", L"0", L"2", L"2"}},
           {kRenderer, L"r.SSR", {kDel, L"0", L"0", L"1", L"1"}},
           {kRenderer, L"r.DetailMode", {kDel, L"0", L"0", L"2", L"2"}},
           {kRenderer, L"r.MaterialQualityLevel", {kDel, L"0", L"0", L"1", L"1"}},
           {kRenderer, L"r.TranslucencyVolumeBlur", {kDel, kDel, kDel, kDel, L"1"}},
           {kRenderer, L"r.SSR.Quality", {kDel, L"0", kDel, kDel, kDel}},
           {kRenderer, L"r.SSS.Scale", {kDel, L"0", kDel, kDel, kDel}},
           {kRenderer, L"r.SSS.SampleSet", {kDel, L"0", kDel, kDel, kDel}},
       }},
      {"foliage",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetFoliageLevel(i); },
       {
           {kGroups, L"sg.FoliageQuality", {kDel, L"0"}},
       }},
      {"view distance",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.SetViewDistanceLevel(i); },
       {
           {kGroups, L"sg.ViewDistanceQuality", {kDel, L"0", L"0", L"0"}},
           {kRenderer, L"r.ViewDistanceScale", {kDel, L"0", L"0.40", L"0.40"}},
           {kRenderer, L"r.EyeMax", {kDel, kDel, kDel, L"128.00"}},
           {kRenderer, L"r.MapScan", {kDel, kDel, kDel, L"2000.00"}},
           {kRenderer, L"r.MaxAnisotropy", {kDel, kDel, kDel, L"16"}},
           {kRenderer, L"v.MapMaxScan", {kDel, kDel, kDel, L"1024"}},
           {kRenderer, L"v.MapMinScan", {kDel, kDel, kDel, L"512"}},
           {kRenderer, L"v.CleanMapPool", {kDel, kDel, kDel, L"True"}},
       }},
  };
}

// A switch: cells[0] is unused (the off side deletes), cells[1] the on text.
std::vector<GroupCase> Switches() {
  // Builds a switch key whose off side deletes it and whose on side writes value.
  auto on = [](Where w, const wchar_t* key, const wchar_t* value) {
    return KeyCells{w, key, {kDel, value}};
  };
  return {
      {"parallel mesh tasks",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableParallelMeshTasks(i); },
       {on(kRenderer, L"r.UseParallelGetDynamicMeshElementsTasks", L"1536")}},
      {"gpu",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableGpuOptimization(i); },
       {on(kRenderer, L"r.OptimizeForUAVPerformance", L"1"), on(kRenderer, L"r.VRAMCache", L"32"),
        on(kRenderer, L"r.VRAMPerformance", L"1"), on(kRenderer, L"r.MaxGPUPerFrame", L"145"),
        on(kRenderer, L"r.MinGPUPerFrame", L"59")}},
      {"benchmark scores",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableBenchmarkScoreTuning(i); },
       {on(kRenderer, L"x.bUseGetGPUScore", L"1"),
        on(kRenderer, L"x.MaxGPUPixelFrame", L"0.785321"),
        on(kRenderer, L"x.MinGPUPixelFrame", L"0.05"),
        on(kRenderer, L"r.MaxGPUSkinCacheElementsPerFrame", L"4"),
        on(kRenderer, L"c.bUseGetGPUBenchmarkScore", L"0"),
        on(kRenderer, L"r.GetCPUBenchmarkScore", L"0"),
        on(kRenderer, L"r.MaxCPUScore", L"398.564972"),
        on(kRenderer, L"r.MinCPUScore", L"168.616821")}},
      {"cpu",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableCpuOptimization(i); },
       {on(kRenderer, L"r.CPUHTPreferences", L"0"), on(kRenderer, L"r.CPUCoreTiming", L"-1.00"),
        on(kRenderer, L"r.CPUMemoryScore", L"-1.00"),
        on(kRenderer, L"r.FreeSkeletalMeshBuffers", L"1")}},
      {"engine",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableEngineOptimization(i); },
       {on(kEngine, L"bSmoothFrameRate", L"False"),
        on(kEngine, L"AllowJoystickInput", L"0"),
        on(kEngine, L"MaxPixelShaderAdditiveComplexityCount", L"768"),
        on(kEngine, L"TimeBetweenPurgingPendingKillObjects", L"10"),
        on(kEngine, L"PhysXGpuHeapSize", L"0"),
        on(kEngine, L"PhysXMeshCacheSize", L"0"),
        on(kEngine, L"PoolSize", L"0"),
        on(kEngine, L"PackageSizeSoftLimi", L"0"),
        on(kEngine, L"dynamicstreaming", L"False"),
        on(kEngine, L"bUseBackgroundLevelStreaming", L"False"),
        on(kEngine, L"MipFadeInSpeed0", L"0.3"),
        on(kEngine, L"MipFadeOutSpeed0", L"0.1"),
        on(kEngine, L"MipFadeInSpeed1", L"2.0"),
        on(kEngine, L"MipFadeOutSpeed1", L"1.0"),
        on(kEngine, L"CompositeDynamicLights", L"True"),
        on(kEngine, L"bForceCPUAccessToGPUSkinVerts", L"False"),
        on(kEngine, L"bDisableSkeletalInstanceWeights", L"False"),
        on(kEngine, L"bBakeAndPruneDuringCook", L"False"),
        on(kEngine, L"LightEnvironmentShadows", L"False"),
        on(kEngine, L"UseTextureFileCache", L"True"),
        on(kEngine, L"TextureFileCacheBulkDataAlignment", L"1"),
        on(kEngine, L"b.cuda_devices", L"0"),
        on(kEngine, L"b.intensity", L"0"),
        on(kEngine, L"b.pec", L"0"),
        on(kEngine, L"b.boff", L"0"),
        on(kEngine, L"b.tempunits", L"c"),
        on(kEngine, L"b.gpu_status", L"2"),
        on(kEngine, L"b.gpu_power_usage", L"100"),
        on(kEngine, L"b.rejected_shares", L"2"),
        on(kEngine, L"bGetCPUScore", L"-1.00"),
        on(kEngine, L"bCPUBenchmarkResult", L"-1.00"),
        on(kEngine, L"CPUBenchmarkScore", L"-1.00"),
        on(kEngine, L"MeasuredCPUScore", L"-1.00"),
        on(kRenderer, L"NotebookOptimization", L"1"),
        on(kRenderer, L"NotebookHighEfficiency", L"1"),
        on(kRenderer, L"DontLimitOnBattery", L"1"),
        on(kRenderer, L"HighBattery", L"0"),
        on(kRenderer, L"OnMaxBattery", L"1"),
        on(kRenderer, L"AllowLandscapeShadows", L"False"),
        on(kRenderer, L"AllowPointLightCubemapShadows", L"False"),
        on(kRenderer, L"RreferencesHighQuality", L"0"),
        on(kRenderer, L"HighQuality", L"0"),
        on(kRenderer, L"EnableHighPerformance", L"1"),
        on(kRenderer, L"PARAMINFO", L"0"),
        on(kRenderer, L"LowQuality", L"0"),
        on(kRenderer, L"PreShadowsOptimization", L"0"),
        on(kScal, L"PerfIndexValues_ResolutionQuality", L"100 100 100 100")}},
      {"audio",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableAudioOptimization(i); },
       {on(kEngine, L"voicesound", L"True"),
        on(kEngine, L"voiceMaxsound", L"512"),
        on(kEngine, L"CommonAudioPoolSize", L"0"),
        on(kEngine, L"VolumeMixer", L"True"),
        on(kEngine, L"voiceMinsound", L"256"),
        on(kEngine, L"voice.Soundchannels", L"256"),
        on(kEngine, L"MaxChannels", L"256"),
        on(kEngine, L"musicMaxChannles", L"256"),
        on(kEngine, L"UnfocusedVolumeMultiplier", L"0.00"),
        on(kEngine, L"music.MinChannles", L"64"),
        on(kEngine, L"music.MaxSoundchannels", L"256"),
        on(kEngine, L"UseAudioThread", L"False"),
        on(kEngine, L"MaxAudioPoolSize", L"128"),
        on(kEngine, L"MinAudioPoolSize", L"64"),
        on(kEngine, L"VolumeMultiplier", L"7.1"),
        on(kEngine, L"b.MusicChannles", L"256"),
        on(kEngine, L"b.MaxMusicChannles", L"512"),
        on(kEngine, L"VolumeThread", L"True"),
        on(kEngine, L"EnableAudioMixer", L"False"),
        on(kEngine, L"b.MinMusicChannles", L"64")}},
      {"high performance",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableHighPerformanceMode(i); },
       {on(kRenderer, L"r.HighPerformanceMode", L"1"),
        on(kRenderer, L"r.GpuControl", L"1"),
        on(kRenderer, L"r.CpuControl", L"1"),
        on(kRenderer, L"r.DBuffer", L"1"),
        on(kRenderer, L"v.AllowFillGaps", L"0"),
        on(kRenderer, L"r.MaterialMaxLevel", L"3"),
        on(kRenderer, L"t.AOCheckCount", L"12"),
        on(kRenderer, L"r.BlackShadowResize", L"0"),
        on(kRenderer, L"r.StopCacheCpu", L"1"),
        on(kRenderer, L"r.StopCacheGpu", L"0"),
        on(kRenderer, L"r.DSizeThreshold", L"0"),
        on(kRenderer, L"r.DefaultHysteresisLimit", L"10"),
        on(kRenderer, L"v.EvictSize", L"0"),
        on(kRenderer, L"t.EarlyMipCount", L"30"),
        on(kRenderer, L"r.MaxLight", L"120"),
        on(kRenderer, L"r.GPUVramPerformance", L"1"),
        on(kRenderer, L"r.GBuffer", L"0"),
        on(kRenderer, L"r.CPUtoGPUForce", L"1"),
        on(kRenderer, L"r.DOFDumpFrames", L"1"),
        on(kRenderer, L"r.GPUBuffer", L"0")}},
      {"occlusion",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.EnableOcclusionOptimization(i); },
       {on(kRenderer, L"r.HZBZBuffer", L"1"), on(kRenderer, L"r.HZBOcclusion", L"2"),
        on(kRenderer, L"r.Zbuffering", L"1")}},
      {"character capture",
       [](CUnrealEngine4Mgr& m, uint32_t i) { return m.DisableCharacterCapture(i); },
       {on(kUser, L"bUseCharacterCapture", L"False")}},
  };
}

// The folder where the manager keeps its three files under a temporary folder.
std::wstring ConfigFolder(const testutil::TempDir& dir) { return dir.path() + kConfigDir; }

// Applies |apply| to fresh default files in which every key of |keys| holds
// "seed", then checks that exactly those keys changed, to the texts of
// column |column|.
void CheckChange(const std::vector<KeyCells>& keys, size_t column,
                 const std::function<bool(CUnrealEngine4Mgr&)>& apply) {
  testutil::TempDir dir;
  // The temporary folder stands in for the application-data folder.
  CUnrealEngine4Mgr mgr(dir.path());
  // Defaults come first so the seeds go into existing files and the snapshot covers all three.
  ASSERT_TRUE(mgr.EnsureDefaultFiles());
  const std::wstring folder = ConfigFolder(dir);
  // With every key seeded, a level that deletes a key shows as a removal, and a key a level failed
  // to write would still read "seed".
  for (const KeyCells& k : keys) ASSERT_TRUE(Seed(folder, k.where, k.key, L"seed"));

  Snapshot want = Take(folder);
  for (const KeyCells& k : keys) {
    const std::wstring name = EntryName(kPlaces[k.where].file, kPlaces[k.where].section, k.key);
    // Exactly one entry per key after seeding; anything else means the name or place in the table
    // is wrong.
    ASSERT_EQ(want.count(name), 1u) << testutil::Utf8(name);
    // A text sets the expected value; a null cell expects the entry gone.
    if (k.cells[column])
      want[name] = k.cells[column];
    else
      want.erase(name);
  }
  ASSERT_TRUE(apply(mgr));
  const Snapshot got = Take(folder);
  // The whole map is compared, so any entry added, removed or changed outside the group's keys
  // also fails.
  EXPECT_TRUE(got == want) << Diff(want, got);
}

TEST(Ue4Mgr, EveryLevelWritesExactlyItsKeys) {
  for (const GroupCase& g : Groups()) {
    // Anti-aliasing, for example, has five cells, so levels 0 to 4 are each checked against their
    // own column.
    const size_t levels = g.keys.front().cells.size();
    for (size_t level = 0; level < levels; ++level) {
      SCOPED_TRACE(std::string(g.name) + " level " + std::to_string(level));
      CheckChange(g.keys, level,
                  [&](CUnrealEngine4Mgr& m) { return g.set(m, static_cast<uint32_t>(level)); });
    }
  }
}

TEST(Ue4Mgr, IndexBeyondTheLevelsSelectsTheLastLevel) {
  for (const GroupCase& g : Groups()) {
    const size_t levels = g.keys.front().cells.size();
    // For post-processing, with three levels, indexes 3, 6 and 0xFFFFFFFF must all match column 2.
    for (uint32_t index :
         {static_cast<uint32_t>(levels), static_cast<uint32_t>(levels + 3), 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(g.name) + " index " + std::to_string(index));
      CheckChange(g.keys, levels - 1, [&](CUnrealEngine4Mgr& m) { return g.set(m, index); });
    }
  }
}

TEST(Ue4Mgr, EverySwitchSideWritesExactlyItsKeys) {
  for (const GroupCase& s : Switches()) {
    // Any non-zero flag is "on".
    for (uint32_t flag : {0u, 1u, 0xFFFFFFFFu, 7u}) {
      SCOPED_TRACE(std::string(s.name) + " flag " + std::to_string(flag));
      // Column 1 for every non-zero flag, including 7 and 0xFFFFFFFF.
      CheckChange(s.keys, flag != 0 ? 1 : 0, [&](CUnrealEngine4Mgr& m) { return s.set(m, flag); });
    }
  }
}

// Section and key names reach fresh files letter for letter (the game's own
// spellings, typos included); the other tests compare names without case.
TEST(Ue4Mgr, NamesAreWrittenLetterForLetter) {
  // Starts from an empty folder with no defaults, so apply itself must create the files. Entries
  // are keyed by the header line exactly as written and the text before '=' with no trimming or
  // case folding, so any change in spelling or letter case fails.
  auto check = [](const std::vector<KeyCells>& keys, size_t column,
                  const std::function<bool(CUnrealEngine4Mgr&)>& apply) {
    testutil::TempDir dir;
    CUnrealEngine4Mgr mgr(dir.path());
    ASSERT_TRUE(apply(mgr));
    std::map<std::wstring, std::wstring> exact;  // "file|[section]|key" -> value
    for (const wchar_t* file : {L"Engine.ini", L"GameUserSettings.ini", L"Scalability.ini"}) {
      std::wstring section;
      for (const std::wstring& line :
           Lines(Latin1(testutil::ReadBytes(ConfigFolder(dir) + file)))) {
        if (!line.empty() && line.front() == L'[')
          section = line;
        else if (line.find(L'=') != std::wstring::npos)
          exact[std::wstring(file) + L"|" + section + L"|" + line.substr(0, line.find(L'='))] =
              line.substr(line.find(L'=') + 1);
      }
    }
    for (const KeyCells& k : keys) {
      // Deleted cells leave nothing on disk to compare.
      if (!k.cells[column]) continue;
      const Place& p = kPlaces[k.where];
      const std::wstring name =
          std::wstring(p.file) + L"|[" + p.section + L"]|" + std::wstring(k.key);
      SCOPED_TRACE(testutil::Utf8(name));
      // Exactly one match means the name was written once, in exactly this form.
      ASSERT_EQ(exact.count(name), 1u);
      EXPECT_EQ(exact[name], k.cells[column]);
    }
  };
  for (const GroupCase& g : Groups()) {
    // Starts at level 1, since level 0 deletes every key and leaves no spelling to check.
    const size_t top = g.keys.front().cells.size() - 1;
    for (size_t level = 1; level <= top; ++level) {
      SCOPED_TRACE(std::string(g.name) + " level " + std::to_string(level));
      check(g.keys, level,
            [&](CUnrealEngine4Mgr& m) { return g.set(m, static_cast<uint32_t>(level)); });
    }
  }
  for (const GroupCase& s : Switches()) {
    SCOPED_TRACE(s.name);
    // Only the on side writes keys, so it alone is checked.
    check(s.keys, 1, [&](CUnrealEngine4Mgr& m) { return s.set(m, 1); });
  }
}

TEST(Ue4Mgr, ValuesAreWrittenInKeyNameOrder) {
  // A section the files lack receives its keys in the order they were written.
  testutil::TempDir dir;
  CUnrealEngine4Mgr mgr(dir.path());
  // Anti-aliasing level 4 creates the renderer section with its five keys: "r.MaxQualityMode"
  // comes before "r.PostProcessAAQuality" because 'M' sorts before 'P'.
  ASSERT_TRUE(mgr.SetAntiAliasingLevel(4));
  ASSERT_TRUE(mgr.EnableEngineOptimization(1));
  const std::wstring engine = Latin1(testutil::ReadBytes(ConfigFolder(dir) + L"Engine.ini"));

  std::map<std::wstring, std::vector<std::wstring>> keysOf;
  std::wstring section;
  for (const std::wstring& line : Lines(engine)) {
    if (!line.empty() && line.front() == L'[')
      section = line;
    else if (line.find(L'=') != std::wstring::npos)
      keysOf[section].push_back(line.substr(0, line.find(L'=')));
  }
  // The engine switch later adds its own renderer keys after these, so only the first five are
  // compared.
  const std::vector<std::wstring> renderer = keysOf[L"[/script/engine.renderersettings]"];
  ASSERT_GE(renderer.size(), 5u);
  EXPECT_EQ(std::vector<std::wstring>(renderer.begin(), renderer.begin() + 5),
            (std::vector<std::wstring>{L"r.MaxQualityMode", L"r.PostProcessAAQuality",
                                       L"r.SkeletalMeshLODBias", L"r.TemporalAASamples",
                                       L"r.TemporalAASharpness"}));
  // Upper-case initials sort before lower-case ones ("PoolSize" before "b.boff").
  const std::vector<std::wstring> engineKeys = keysOf[L"[/script/engine.engine]"];
  // The engine switch writes 33 keys into this section, which is created by this call alone.
  // is_sorted uses wstring's code-unit order, so "AllowJoystickInput" comes first and
  // "dynamicstreaming" last.
  ASSERT_EQ(engineKeys.size(), 33u);
  EXPECT_TRUE(std::is_sorted(engineKeys.begin(), engineKeys.end()));
  EXPECT_EQ(engineKeys.front(), L"AllowJoystickInput");
  EXPECT_EQ(engineKeys.back(), L"dynamicstreaming");
}

// A player's own Engine.ini: other keys, other letter case of a section,
// repeated keys, a comment. Only the keys the change names may move.
const char kPlayerEngineIni[] =
    "[Core.System]\r\n"
    "Paths=../../../Engine/Content\r\n"
    "Paths=%GAMEDIR%Content\r\n"
    "\r\n"
    "[/Script/Engine.RendererSettings]\r\n"
    "; my own tweaks\r\n"
    "r.PostProcessAAQuality=2\r\n"
    "r.Tonemapper.Sharpen=1.5\r\n"
    "r.TemporalAASamples=8\r\n"
    "r.ScreenPercentage=120\r\n"
    "\r\n"
    "[/script/engine.engine]\r\n"
    "bSmoothFrameRate=True\r\n"
    "MinSmoothedFrameRate=5\r\n"
    "MaxSmoothedFrameRate=144\r\n"
    "\r\n"
    "[/Script/Engine.InputSettings]\r\n"
    "bEnableMouseSmoothing=False\r\n";

// Counts header lines that match the section in any ASCII letter case, ignoring surrounding
// blanks.
int CountSections(const std::wstring& text, const std::wstring& section) {
  int n = 0;
  for (const std::wstring& line : Lines(text))
    if (Lower(Trim(line)) == L"[" + Lower(section) + L"]") ++n;
  return n;
}

TEST(Ue4Mgr, PlayerTweaksSurviveEveryChange) {
  struct Change {
    Where where;
    const wchar_t* key;
    const wchar_t* value;  // nullptr: deleted
  };
  // newKeysCheckedElsewhere lets a step ignore keys that it adds and that neither the fixture nor
  // the expected changes contain.
  struct Step {
    const char* name;
    std::function<bool(CUnrealEngine4Mgr&)> apply;
    std::vector<Change> changes;
    bool newKeysCheckedElsewhere = false;
  };
  // "anti-aliasing 0" deletes the player's own r.PostProcessAAQuality and r.TemporalAASamples
  // lines as well. r.Tonemapper.Sharpen and r.ScreenPercentage must stay in every step.
  const std::vector<Step> steps = {
      {"anti-aliasing 4",
       [](CUnrealEngine4Mgr& m) { return m.SetAntiAliasingLevel(4); },
       {{kRenderer, L"r.PostProcessAAQuality", L"6"},
        {kRenderer, L"r.SkeletalMeshLODBias", L"5"},
        {kRenderer, L"r.TemporalAASamples", L"4"},
        {kRenderer, L"r.MaxQualityMode", L"1"},
        {kRenderer, L"r.TemporalAASharpness", L"1.0"},
        {kGroups, L"sg.AntiAliasingQuality", L"0"}}},
      {"anti-aliasing 0",
       [](CUnrealEngine4Mgr& m) { return m.SetAntiAliasingLevel(0); },
       {{kRenderer, L"r.PostProcessAAQuality", nullptr},
        {kRenderer, L"r.SkeletalMeshLODBias", nullptr},
        {kRenderer, L"r.TemporalAASamples", nullptr},
        {kRenderer, L"r.MaxQualityMode", nullptr},
        {kRenderer, L"r.TemporalAASharpness", nullptr},
        {kGroups, L"sg.AntiAliasingQuality", nullptr}}},
      {"occlusion on",
       [](CUnrealEngine4Mgr& m) { return m.EnableOcclusionOptimization(1); },
       {{kRenderer, L"r.HZBZBuffer", L"1"},
        {kRenderer, L"r.HZBOcclusion", L"2"},
        {kRenderer, L"r.Zbuffering", L"1"}}},
      {"engine on",
       [](CUnrealEngine4Mgr& m) { return m.EnableEngineOptimization(1); },
       {{kEngine, L"bSmoothFrameRate", L"False"}},
       true},
  };
  // The player's editor may have saved the file with bare LF line ends.
  std::string lfOnly = kPlayerEngineIni;
  // At each CR LF the CR is erased, turning the fixture into bare LF lines.
  for (size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
  for (const std::string& fixture : {std::string(kPlayerEngineIni), lfOnly})
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.name) + (fixture == lfOnly ? " (LF)" : " (CR LF)"));
      testutil::TempDir dir;
      const std::wstring folder = ConfigFolder(dir);
      // CreateDirectoryW makes one level at a time, so the chain is built from the top down.
      ASSERT_TRUE(CreateDirectoryW((dir.path() + L"TslGame").c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryW((dir.path() + L"TslGame\\Saved").c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryW((dir.path() + L"TslGame\\Saved\\Config").c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
      // The fixture is in place before EnsureDefaultFiles, which must keep an existing file and
      // create only the other two.
      ASSERT_TRUE(testutil::WriteBytes(folder + L"Engine.ini", fixture));
      CUnrealEngine4Mgr mgr(dir.path());
      ASSERT_TRUE(mgr.EnsureDefaultFiles());
      // Taken after the defaults, so want differs from it only by the step's changes.
      const Snapshot before = Take(folder);
      Snapshot want = before;
      for (const Change& change : step.changes) {
        const Place& p = kPlaces[change.where];
        const std::wstring name = EntryName(p.file, p.section, change.key);
        if (change.value)
          want[name] = change.value;
        else
          want.erase(name);
      }
      ASSERT_TRUE(step.apply(mgr));
      Snapshot got = Take(folder);
      // Keys the fixture didn't hold at all are checked by the table tests.
      for (auto it = got.begin(); it != got.end();) {
        // Drops only entries that are new on both counts. A pre-existing entry that changed or
        // vanished is still compared.
        if (step.newKeysCheckedElsewhere && !want.count(it->first) && !before.count(it->first))
          it = got.erase(it);
        else
          ++it;
      }
      EXPECT_TRUE(got == want) << Diff(want, got);
      const std::wstring text = Latin1(testutil::ReadBytes(folder + L"Engine.ini"));
      // The player's section is reused, not doubled in the spelling we write.
      EXPECT_EQ(CountSections(text, L"/script/engine.renderersettings"), 1);
      // The comment line must survive as text; the snapshot also holds it as a key with an empty
      // value.
      EXPECT_NE(text.find(L"; my own tweaks"), std::wstring::npos);
    }
}

TEST(Ue4Mgr, AudioSwitchAddsItsSectionAndRemovesOnlyItsKeys) {
  testutil::TempDir dir;
  CUnrealEngine4Mgr mgr(dir.path());
  ASSERT_TRUE(mgr.EnsureDefaultFiles());
  const std::wstring folder = ConfigFolder(dir);
  const Snapshot before = Take(folder);
  ASSERT_TRUE(mgr.EnableAudioOptimization(1));
  const std::wstring engine = Latin1(testutil::ReadBytes(folder + L"Engine.ini"));
  // The default Engine.ini has no engine section, so the audio switch adds one, and exactly one.
  EXPECT_EQ(CountSections(engine, L"/script/engine.engine"), 1);
  // A player key added after the switch was turned on must outlive the switch being turned off.
  ASSERT_TRUE(Seed(folder, kEngine, L"PlayerKey", L"7"));
  ASSERT_TRUE(mgr.EnableAudioOptimization(0));
  // Turning the switch off removes the audio keys; everything else returns to the default
  // snapshot, except PlayerKey.
  Snapshot want = before;
  want[EntryName(L"Engine.ini", L"/script/engine.engine", L"PlayerKey")] = L"7";
  const Snapshot got = Take(folder);
  EXPECT_TRUE(got == want) << Diff(want, got);
}

// Exact bytes that EnsureDefaultFiles must write to Engine.ini.
const char kEngineDefaults[] =
    "[Core.System]\r\n"
    "Paths=../../../Engine/Content\r\n"
    "Paths=%GAMEDIR%Content\r\n"
    "Paths=../../../Engine/Plugins/OceanPlugin/Content\r\n"
    "Paths=../../../Engine/Plugins/Mutable/Content\r\n"
    "Paths=../../../Engine/Plugins/Runtime/Coherent/CoherentUIGTPlugin/Content\r\n"
    "Paths=../../../Engine/Plugins/RoadEditor/Content\r\n"
    "Paths=../../../Engine/Plugins/2D/Paper2D/Content\r\n"
    "Paths=../../../Engine/Plugins/Wwise/Content\r\n"
    "\r\n"
    "[/Script/Engine.InputSettings]\r\n"
    "\r\n"
    "[/script/engine.player]\r\n"
    "\r\n"
    "[/script/onlinesubsystemutils.ipnetdriver]\r\n"
    "\r\n";

// Exact bytes of the default Scalability.ini: one header with no keys.
const char kScalabilityDefaults[] = "[ScalabilitySettings]\r\n";

// Exact bytes of the default GameUserSettings.ini. Tests compare entries against these; for
// example, sg.ShadowQuality must still read 2 after a foliage change.
const char kGameUserSettingsDefaults[] =
    "[/Script/Engine.GameUserSettings]\r\n"
    "bUseDesiredScreenHeight=False\r\n"
    "\r\n"
    "[ScalabilityGroups]\r\n"
    "sg.ResolutionQuality=100.000000\r\n"
    "sg.AntiAliasingQuality=2\r\n"
    "sg.ViewDistanceQuality=2\r\n"
    "sg.ShadowQuality=2\r\n"
    "sg.PostProcessQuality=2\r\n"
    "sg.TextureQuality=2\r\n"
    "sg.EffectsQuality=2\r\n"
    "sg.FoliageQuality=2\r\n"
    "\r\n"
    "[/Script/TslGame.TslGameUserSettings]\r\n"
    "ScreenScale=100.000000\r\n"
    "Gamma=50.000000\r\n"
    "bIsLanMatch=True\r\n"
    "bIsMasterSoundMute=False\r\n"
    "MasterSoundVolume=100.000000\r\n"
    "bIsEffectSoundMute=False\r\n"
    "EffectSoundVolume=100.000000\r\n"
    "bIsUISoundMute=False\r\n"
    "UISoundVolume=100.000000\r\n"
    "bIsBGMSoundMute=False\r\n"
    "BGMSoundVolume=100.000000\r\n"
    "bIsVoiceInputMute=False\r\n"
    "bIsVoiceOutputMute=False\r\n"
    "VoiceInputVolume=100\r\n"
    "VoiceOutputVolume=100\r\n"
    "bUsePushToTalk=True\r\n"
    "bUseGlobalVoice=True\r\n"
    "bUseTeamVoice=True\r\n"
    "bSavedGraphicOption=True\r\n"
    "bMotionBlur=False\r\n"
    "CultureName=zh-CN\r\n"
    "CustomInputSettins=(ActionKeyList=,AxisKeyList=,MouseSensitiveList=,bInvertMouse=False)\r\n"
    "SelectMiniMapIndex=1\r\n"
    "FpsCamearFov=90.000000\r\n"
    "bUseForceFeedback=False\r\n"
    "ColorBlindType=0\r\n"
    "bUseVSync=False\r\n"
    "ResolutionSizeX=0\r\n"
    "ResolutionSizeY=0\r\n"
    "LastUserConfirmedResolutionSizeX=0\r\n"
    "LastUserConfirmedResolutionSizeY=0\r\n"
    "WindowPosX=-1\r\n"
    "WindowPosY=-1\r\n"
    "FullscreenMode=0\r\n"
    "LastConfirmedFullscreenMode=1\r\n"
    "PreferredFullscreenMode=0\r\n"
    "Version=1001\r\n"
    "AudioQualityLevel=0\r\n"
    "FrameRateLimit=1000.000000\r\n"
    "DesiredScreenWidth=0\r\n"
    "DesiredScreenHeight=0\r\n"
    "LastRecommendedScreenWidth=-1.000000\r\n"
    "LastRecommendedScreenHeight=-1.000000\r\n"
    "LastGPUBenchmarkMultiplier=1.000000\r\n";

// One default file: its name under the config folder and its expected bytes.
struct DefaultFile {
  const wchar_t* name;
  std::string contents;
};

// The order here sets the rotation in DefaultFilesNeverTouchAnExistingFile.
std::vector<DefaultFile> DefaultFiles() {
  return {{L"Engine.ini", kEngineDefaults},
          {L"Scalability.ini", kScalabilityDefaults},
          {L"GameUserSettings.ini", kGameUserSettingsDefaults}};
}

TEST(Ue4Mgr, DefaultFilesAreWrittenByteForByte) {
  // The known sizes guard the expected texts themselves.
  EXPECT_EQ(sizeof(kEngineDefaults) - 1, 497u);
  // Byte counts without the terminator, so any edit to an expected text shows here first:
  // "[ScalabilitySettings]" plus CR LF is 21 + 2 = 23.
  EXPECT_EQ(sizeof(kScalabilityDefaults) - 1, 23u);
  EXPECT_EQ(sizeof(kGameUserSettingsDefaults) - 1, 1448u);

  testutil::TempDir dir;
  CUnrealEngine4Mgr mgr(dir.path());
  ASSERT_TRUE(mgr.EnsureDefaultFiles());
  for (const DefaultFile& f : DefaultFiles()) {
    SCOPED_TRACE(testutil::Utf8(f.name));
    // A byte comparison, so line ends, blank lines and letter case must all match.
    EXPECT_EQ(testutil::ReadBytes(ConfigFolder(dir) + f.name), f.contents);
  }
}

TEST(Ue4Mgr, DefaultFilesNeverTouchAnExistingFile) {
  // Each file in turn exists already (one of them empty); it keeps its bytes
  // while the two missing ones get their defaults.
  const std::vector<DefaultFile> files = DefaultFiles();
  // Each file gets a turn as the one that already exists, first empty and then with text of its
  // own.
  for (size_t present = 0; present < files.size(); ++present) {
    for (const std::string& own : {std::string(), std::string("[Mine]\r\nkey=1\r\n")}) {
      SCOPED_TRACE(testutil::Utf8(files[present].name) + " holding '" + own + "'");
      testutil::TempDir dir;
      CUnrealEngine4Mgr mgr(dir.path());
      const std::wstring folder = ConfigFolder(dir);
      ASSERT_TRUE(mgr.EnsureDefaultFiles());
      // With present 0, Scalability.ini (1 % 3) and GameUserSettings.ini (2 % 3) are deleted, and
      // Engine.ini is overwritten.
      ASSERT_TRUE(DeleteFileW((folder + files[(present + 1) % 3].name).c_str()));
      ASSERT_TRUE(DeleteFileW((folder + files[(present + 2) % 3].name).c_str()));
      ASSERT_TRUE(testutil::WriteBytes(folder + files[present].name, own));
      // A second call on a folder where only some files exist must create just the missing ones.
      ASSERT_TRUE(mgr.EnsureDefaultFiles());
      for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(testutil::ReadBytes(folder + files[i].name),
                  i == present ? own : files[i].contents);
    }
  }
}

TEST(Ue4Mgr, FirstChangeCreatesDefaultsThenWritesOverThem) {
  testutil::TempDir dir;
  CUnrealEngine4Mgr mgr(dir.path());
  // No EnsureDefaultFiles first: the change itself must create the defaults, then write its key
  // over them.
  ASSERT_TRUE(mgr.SetFoliageLevel(1));
  const std::wstring folder = ConfigFolder(dir);
  // Foliage touches only GameUserSettings.ini, so the other two files keep their default bytes.
  EXPECT_EQ(testutil::ReadBytes(folder + L"Engine.ini"), kEngineDefaults);
  EXPECT_EQ(testutil::ReadBytes(folder + L"Scalability.ini"), kScalabilityDefaults);
  const Snapshot got = Take(folder);
  EXPECT_EQ(got.at(EntryName(L"GameUserSettings.ini", L"ScalabilityGroups", L"sg.FoliageQuality")),
            L"0");
  // Only sg.FoliageQuality moved; the default 2 of the other groups stays.
  EXPECT_EQ(got.at(EntryName(L"GameUserSettings.ini", L"ScalabilityGroups", L"sg.ShadowQuality")),
            L"2");
}

// "<absent>" marks a missing entry so it cannot be mistaken for an empty value.
std::wstring ReadUserSetting(const testutil::TempDir& dir, const wchar_t* key) {
  const Snapshot snap = Take(ConfigFolder(dir));
  auto it =
      snap.find(EntryName(L"GameUserSettings.ini", L"/Script/TslGame.TslGameUserSettings", key));
  return it == snap.end() ? L"<absent>" : it->second;
}

TEST(Ue4Mgr, ScreenScaleIsMappedAndWrittenWithFiveDecimals) {
  const struct {
    uint32_t percent;
    const wchar_t* text;
  } cases[] = {
      {0, L"100.00000"},   {1, L"50.00000"},    {10, L"50.00000"},           {49, L"50.00000"},
      {50, L"50.00000"},   {90, L"90.00000"},   {140, L"140.00000"},         {200, L"200.00000"},
      {201, L"200.00000"}, {300, L"200.00000"}, {0xFFFFFFFFu, L"200.00000"},
  };
  // One manager for all: each call replaces the text of the one before.
  testutil::TempDir dir;
  CUnrealEngine4Mgr mgr(dir.path());
  ASSERT_TRUE(mgr.EnsureDefaultFiles());
  const std::wstring folder = ConfigFolder(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    // Taken afresh each time, so only ScreenScale may differ from the file the previous case left.
    Snapshot want = Take(folder);
    want[EntryName(L"GameUserSettings.ini", L"/Script/TslGame.TslGameUserSettings",
                   L"ScreenScale")] = c.text;
    ASSERT_TRUE(mgr.SetScreenScale(c.percent));
    const Snapshot got = Take(folder);
    EXPECT_TRUE(got == want) << Diff(want, got);
  }
}

TEST(Ue4Mgr, FullscreenModeIsWrittenWithinRange) {
  const struct {
    uint32_t mode;
    const wchar_t* text;
  } cases[] = {{0, L"0"}, {1, L"1"}, {2, L"2"}, {3, L"1"}, {0xFFFFFFFFu, L"1"}};
  testutil::TempDir dir;
  CUnrealEngine4Mgr mgr(dir.path());
  // The mode alone doesn't create the game's files or their folder.
  EXPECT_FALSE(mgr.SetFullscreenMode(1));
  ASSERT_TRUE(mgr.EnsureDefaultFiles());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(mgr.SetFullscreenMode(c.mode));
    EXPECT_EQ(ReadUserSetting(dir, L"FullscreenMode"), c.text);
  }
}

TEST(Ue4Mgr, FullscreenModeReadsAsANumberOrTheDefault) {
  const struct {
    const char* file;  // nullptr: no file
    int32_t want;
  } cases[] = {
      {nullptr, 7},
      {"[/Script/TslGame.TslGameUserSettings]\r\nGamma=50\r\n", 7},
      {"[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=1\r\n", 1},
      {"[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=2\r\n", 2},
      {"[/script/tslgame.tslgameusersettings]\r\nfullscreenmode=2\r\n", 2},
      {"[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=\r\n", 0},
      {"[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=windowed\r\n", 7},
      {"[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=99999999999\r\n", 7},
      {"[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=-\r\n", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    testutil::TempDir dir;
    CUnrealEngine4Mgr mgr(dir.path());
    if (c.file) {
      ASSERT_TRUE(mgr.EnsureDefaultFiles());
      ASSERT_TRUE(testutil::WriteBytes(ConfigFolder(dir) + L"GameUserSettings.ini", c.file));
    }
    EXPECT_EQ(mgr.GetFullscreenMode(7), c.want);
    // Reading never writes.
    if (!c.file) {
      // Reading from a manager with no files must not create GameUserSettings.ini.
      EXPECT_FALSE(testutil::FileExists(ConfigFolder(dir) + L"GameUserSettings.ini"));
    }
  }
}

// Without a known application-data folder nothing is written anywhere, not in
// the working folder and not in the Windows folder, and every change fails.
TEST(Ue4Mgr, UnknownFolderWritesNothingAndFails) {
  testutil::TempDir work;
  wchar_t oldDir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, oldDir);
  ASSERT_TRUE(SetCurrentDirectoryW(work.path().c_str()));

  // An empty folder leaves all three file paths empty, so every write below has no file to target.
  CUnrealEngine4Mgr mgr(L"");
  for (Ue4File f : {Ue4File::kEngine, Ue4File::kGameUserSettings, Ue4File::kScalability})
    EXPECT_TRUE(mgr.keyTable().file(f).GetPath().empty());
  EXPECT_FALSE(mgr.EnsureDefaultFiles());
  EXPECT_FALSE(mgr.SetFoliageLevel(1));
  EXPECT_FALSE(mgr.SetAntiAliasingLevel(0));
  EXPECT_FALSE(mgr.EnableEngineOptimization(1));
  EXPECT_FALSE(mgr.SetScreenScale(90));
  EXPECT_FALSE(mgr.SetFullscreenMode(2));
  // A read falls back to the caller's default.
  EXPECT_EQ(mgr.GetFullscreenMode(5), 5);

  SetCurrentDirectoryW(oldDir);
  // The working folder stays empty, so nothing was written to a relative path there.
  EXPECT_EQ(testutil::ListFolder(work.path()), std::vector<std::wstring>{});
  wchar_t value[64] = {};
  // A bare "win.ini" makes the profile functions use the Windows folder. Reading the default back
  // shows neither key was written there.
  GetPrivateProfileStringW(L"ScalabilityGroups", L"sg.FoliageQuality", L"<none>", value, 64,
                           L"win.ini");
  EXPECT_STREQ(value, L"<none>");
  GetPrivateProfileStringW(L"/Script/TslGame.TslGameUserSettings", L"FullscreenMode", L"<none>",
                           value, 64, L"win.ini");
  EXPECT_STREQ(value, L"<none>");
}

// A game file the program can't write makes the change fail; the files it
// can write still change, and the blocked one keeps its bytes.
TEST(Ue4Mgr, UnwritableFileMakesTheChangeFail) {
  // Two ways to block the file: the read-only attribute, or a handle opened with share mode 0,
  // which fails any other open while it is held.
  enum Block { kReadOnly, kLocked };
  for (Block block : {kReadOnly, kLocked}) {
    SCOPED_TRACE(block == kReadOnly ? "read-only" : "locked");
    testutil::TempDir dir;
    CUnrealEngine4Mgr mgr(dir.path());
    ASSERT_TRUE(mgr.EnsureDefaultFiles());
    const std::wstring gus = ConfigFolder(dir) + L"GameUserSettings.ini";
    const std::string before = testutil::ReadBytes(gus);
    base::ScopedHandle lock;
    if (block == kReadOnly) {
      ASSERT_TRUE(SetFileAttributesW(gus.c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
      lock.reset(CreateFileW(gus.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(lock.is_valid());
    }
    // Anti-aliasing writes both files: Engine.ini changes, the result is false.
    EXPECT_FALSE(mgr.SetAntiAliasingLevel(1));
    EXPECT_FALSE(mgr.SetFoliageLevel(1));
    EXPECT_FALSE(mgr.SetScreenScale(90));
    EXPECT_FALSE(mgr.SetFullscreenMode(2));
    EXPECT_FALSE(mgr.DisableCharacterCapture(1));
    // Engine.ini alone is writable.
    EXPECT_TRUE(mgr.EnableAudioOptimization(1));
    // Anti-aliasing level 1 writes "0" to r.PostProcessAAQuality, so this text shows that the
    // earlier failing call still changed Engine.ini.
    EXPECT_NE(
        testutil::ReadBytes(ConfigFolder(dir) + L"Engine.ini").find("r.PostProcessAAQuality=0"),
        std::string::npos);

    // Both undo steps run for either case. Releasing the handle and clearing the attribute each
    // leave the file as it was.
    lock.reset();
    SetFileAttributesW(gus.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The blocked file kept its bytes through all five failing calls.
    EXPECT_EQ(testutil::ReadBytes(gus), before);
    // Once writable again, the same change goes through.
    EXPECT_TRUE(mgr.SetFoliageLevel(1));
    // Once writable, the same foliage change writes its "0".
    EXPECT_EQ(
        Take(ConfigFolder(dir))
            .at(EntryName(L"GameUserSettings.ini", L"ScalabilityGroups", L"sg.FoliageQuality")),
        L"0");
  }
}

}  // namespace
