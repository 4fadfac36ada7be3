/*
 * Exercises SOptimizeMgr, which stores user choices in a config.ini and pushes them into game
 * settings files and a ReShade installation. The fixture builds a ReShade effect table over
 * temporary folders and writes content into every effect file and ini it lists. It then gives the
 * controller its paths, the table and a tick function that reads now_, so tests can move time
 * themselves. Helpers read back three places: the controller's own config section, game keys found
 * through the UE4 key table, and the preset's Techniques line together with the presence of
 * dxgi.dll. Free-standing tests build their own controllers to compare game output with
 * CUnrealEngine4Mgr called directly and to check host proxy list loading.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "optimize/optimize_mgr.h"
#include "soui/soui.h"
#include "test_util.h"

namespace quorvale {
namespace {

// Default the readers return when a key or file is missing; tests expect it wherever nothing
// should have been written.
const wchar_t kAbsent[] = L"<absent>";

// A controller on temporary folders: its own "config.ini", game files,
// ReShade data (small stand-in files) and a clock the test moves.
class OptimizeMgrTest : public testing::Test {
 protected:
  // Members initialize in declaration order, and dir_ is declared before table_, so the temp
  // folder already exists when table_ is built from a path inside it.
  OptimizeMgrTest() : table_(dir_ / L"common\\PUBG\\Reshade\\boxShader.ini") {
    ReshadeFolders folders;
    folders.game = dir_ / L"game\\";
    folders.data = dir_ / L"data\\";
    folders.shader = dir_ / L"common\\PUBG\\Reshade\\Shaders\\";
    // The preset file the effect table writes Techniques into is the same one Techniques() reads
    // back.
    folders.presetFile = table_.preset.GetPath();
    CreateDirectoryW(folders.data.c_str(), nullptr);
    // Fills table_ with each effect's files and ini files under these folders; the loop below
    // gives every one of them content, so each path the table lists exists before any test runs.
    BuildReshadeEffectTable(table_, folders);
    for (size_t i = 0; i < kReshadeEffectCount; ++i) {
      const ReshadeEffect& effect = table_.effects[i];
      for (const auto& file : effect.files)
        testutil::WriteBytes(file.first, testutil::Utf8(effect.name) + " file");
      for (const auto& ini : effect.iniFiles) {
        // The base entry's ini gets a [GENERAL] section whose path values are %s placeholders;
        // every other effect's ini gets a section named after its .fx file with a Strength value.
        std::string text = i == kReshadeBase
                               ? "[GENERAL]\r\nEffectSearchPaths=%s\r\nTextureSearchPaths=%s\r\n"
                                 "DataPaths=%s\r\nPresetFiles=%s\r\n"
                               : "[" + testutil::Utf8(effect.name) + ".fx]\r\nStrength=1\r\n";
        testutil::WriteBytes(ini.first, text);
      }
    }
    // table_ is only pointed to, and it is declared before mgr_, so it is destroyed after the
    // controller that uses it.
    SOptimizeMgrPlace place;
    place.config_path = dir_ / L"config.ini";
    place.game_appdata_folder = dir_ / L"appdata\\";
    place.reshade_table = &table_;
    // The controller's clock is now_, which starts at 5000; a test sets now_ before a call to
    // choose the time the controller sees.
    place.tick = [this] { return now_; };
    place.host_proxy_name = L"HOST_PROXY_FIXTURE";
    mgr_ = std::make_unique<SOptimizeMgr>(place);
  }

  // A game key by its name in the key table; kAbsent when missing.
  std::wstring GameKey(const wchar_t* name) {
    // A name without exactly one row fails the test and returns a marker that matches no expected
    // value, so the caller's check fails too.
    const size_t row = Ue4KeyRowOf(name);
    EXPECT_NE(kUe4NoKeyRow, row) << "no single key-table row for " << testutil::Utf8(name);
    if (row == kUe4NoKeyRow) return L"<no row>";
    const Ue4KeyDescriptor& key = mgr_->ue4().keyTable().row(row);
    // Reads the value from the game file that row points to, in that row's section.
    return key.file->GetString(key.section, key.key, kAbsent);
  }
  std::wstring StoredKey(const wchar_t* key) {
    // Reads the controller's own section of config.ini through its store.
    return mgr_->store().GetString(kConfigSection, key, kAbsent);
  }
  std::wstring Techniques() {
    // A missing preset file reports kAbsent, while a present file without Techniques gives an
    // empty string, so the two cases stay distinct.
    if (!testutil::FileExists(table_.preset.GetPath())) return kAbsent;
    return table_.preset.GetString(L"", L"Techniques", L"");
  }
  bool ReshadeInstalled() {
    // ReShade counts as installed when dxgi.dll exists in the game's Win64 binaries folder.
    return testutil::FileExists(dir_ / L"game\\TslGame\\Binaries\\Win64\\dxgi.dll");
  }
  bool Shader(const wchar_t* name) { return testutil::FileExists(table_.shaderFolder + name); }
  std::wstring GameUserSettings() {
    // Location of the game's user settings file inside the fixture's appdata folder.
    return dir_ / (std::wstring(L"appdata\\") + kUe4GameUserSettingsIniPath);
  }

  testutil::TempDir dir_;
  ReshadeEffectTable table_;
  uint32_t now_ = 5000;
  std::unique_ptr<SOptimizeMgr> mgr_;
};

// Theme 7 stores and applies exactly what theme 4 does, and -1 exactly what 0 does, so values
// outside 0..4 end up at the nearest bound.
TEST_F(OptimizeMgrTest, ThemesWriteTheirGameKeys) {
  ASSERT_TRUE(table_.ready());
  struct {
    int theme;
    int stored;
    const wchar_t* aa;
    const wchar_t* light_function;
    const wchar_t* mip_bias;
    const wchar_t* texture_streaming;
    const wchar_t* screen_scale;
    const wchar_t* techniques;
  } cases[] = {
      // One controller throughout: each theme must also undo the one before.
      {7, 4, L"0", L"1", kAbsent, L"0", L"100.00000",
       L"AdaptiveSharpen,HDR,AmbientLight,Clarity,FXAA"},
      {-1, 0, kAbsent, kAbsent, kAbsent, kAbsent, L"100.00000", kAbsent},
      {2, 2, L"0", L"0", L"0", kAbsent, L"100.00000", L"HDR"},
      {1, 1, L"0", L"0", L"0", kAbsent, L"90.00000", kAbsent},
      {3, 3, L"0", L"0", L"0", kAbsent, L"100.00000", L"HDR,AmbientLight,Clarity"},
      {4, 4, L"0", L"1", kAbsent, L"0", L"100.00000",
       L"AdaptiveSharpen,HDR,AmbientLight,Clarity,FXAA"},
      {0, 0, kAbsent, kAbsent, kAbsent, kAbsent, L"100.00000", kAbsent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    mgr_->SetTheme(c.theme);
    EXPECT_EQ(std::to_wstring(c.stored), StoredKey(config_key::kTheme));
    EXPECT_EQ(c.stored, mgr_->GetTheme());
    EXPECT_EQ(c.aa, GameKey(L"r.PostProcessAAQuality"));
    EXPECT_EQ(c.light_function, GameKey(L"r.LightFunctionQuality"));
    EXPECT_EQ(c.mip_bias, GameKey(L"r.Streaming.MipBias"));
    EXPECT_EQ(c.texture_streaming, GameKey(L"r.TextureStreaming"));
    // The game's ScreenScale is written with five decimals; only theme 1 lowers it, to 90.
    EXPECT_EQ(c.screen_scale, GameKey(L"ScreenScale"));
    EXPECT_EQ(c.techniques, Techniques());
    // ReShade is installed exactly when the theme lists techniques, so a theme without effects
    // also removes dxgi.dll.
    EXPECT_EQ(std::wstring(c.techniques) != kAbsent, ReshadeInstalled());
    // A preset writes no other key of ours.
    EXPECT_EQ(kAbsent, StoredKey(config_key::kAntiAliasing));
    EXPECT_EQ(kAbsent, StoredKey(config_key::kScreenScale));
    EXPECT_EQ(kAbsent, StoredKey(config_key::kHdr));
  }
}

// These indexes match the name table in EffectKeysInIndexOrder: 7 is HDR, 4 FXAA, 6 Levels.
TEST_F(OptimizeMgrTest, EffectsShareOneInstallation) {
  const int kHdr = 7, kFxaa = 4, kLevels = 6;
  mgr_->SetReshadeEffect(kHdr, true);
  EXPECT_TRUE(ReshadeInstalled());
  EXPECT_EQ(L"HDR", Techniques());

  mgr_->SetReshadeEffect(kFxaa, true);
  // Techniques are appended as effects come on: HDR was enabled first, so FXAA follows it although
  // its index is lower.
  EXPECT_EQ(L"HDR,FXAA", Techniques());
  EXPECT_EQ(2, mgr_->CountReshadeEffects());

  // Switching one off leaves the other installed and listed.
  mgr_->SetReshadeEffect(kHdr, false);
  EXPECT_FALSE(mgr_->GetReshadeEffect(kHdr));
  EXPECT_TRUE(mgr_->GetReshadeEffect(kFxaa));
  EXPECT_TRUE(ReshadeInstalled());
  EXPECT_EQ(L"FXAA", Techniques());
  // FXAA's shader stays in the shader folder after HDR is switched off.
  EXPECT_TRUE(Shader(L"FXAA.fx"));

  mgr_->SetReshadeEffect(kLevels, true);
  EXPECT_EQ(L"FXAA,Levels", Techniques());

  mgr_->SetReshadeEffect(kFxaa, false);
  EXPECT_EQ(L"Levels", Techniques());
  EXPECT_TRUE(ReshadeInstalled());

  // The last one off takes ReShade away.
  mgr_->SetReshadeEffect(kLevels, false);
  EXPECT_FALSE(ReshadeInstalled());
  // Removing ReShade also removes the preset file, so Techniques() gives kAbsent rather than an
  // empty list.
  EXPECT_EQ(kAbsent, Techniques());
  EXPECT_EQ(0, mgr_->CountReshadeEffects());

  // Out-of-range indexes touch nothing.
  mgr_->SetReshadeEffect(9, true);
  mgr_->SetReshadeEffect(-1, true);
  // The key tables in the next test hold nine effects, indexes 0 to 8, so 9 is past the end and
  // reads as off.
  EXPECT_FALSE(mgr_->GetReshadeEffect(9));
  EXPECT_FALSE(ReshadeInstalled());
}

// Each effect is switched on and off alone; its key must read True then False, and switching it
// off must remove the installation because no other effect is on.
TEST_F(OptimizeMgrTest, EffectKeysInIndexOrder) {
  const wchar_t* keys[] = {L"adaptive_sharpening",
                           L"magic_bloom",
                           L"ambient_light",
                           L"clarity",
                           L"fxaa",
                           L"smaa",
                           L"levels",
                           L"hdr",
                           L"technicolor"};
  const wchar_t* names[] = {L"AdaptiveSharpen", L"MagicBloom", L"AmbientLight",
                            L"Clarity",         L"FXAA",       L"SMAA",
                            L"Levels",          L"HDR",        L"Technicolor,Technicolor2"};
  for (int i = 0; i < kReshadeEffectKeyCount; ++i) {
    SCOPED_TRACE(i);
    mgr_->SetReshadeEffect(i, true);
    EXPECT_EQ(L"True", StoredKey(keys[i]));
    EXPECT_EQ(names[i], Techniques());
    mgr_->SetReshadeEffect(i, false);
    EXPECT_EQ(L"False", StoredKey(keys[i]));
    EXPECT_FALSE(ReshadeInstalled());
  }
}

// Percentages are clamped to 70..140: 50 and -5 store 70, 999 stores 140, and the game key
// receives the stored value with five decimals.
TEST_F(OptimizeMgrTest, ScreenScale) {
  struct {
    int percent;
    int stored;
    const wchar_t* game;
  } cases[] = {
      {50, 70, L"70.00000"}, {999, 140, L"140.00000"}, {100, 100, L"100.00000"},
      {-5, 70, L"70.00000"}, {140, 140, L"140.00000"}, {70, 70, L"70.00000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    mgr_->SetScreenScale(c.percent);
    EXPECT_EQ(std::to_wstring(c.stored), StoredKey(config_key::kScreenScale));
    EXPECT_EQ(c.stored, mgr_->GetScreenScale());
    EXPECT_EQ(c.game, GameKey(L"ScreenScale"));
  }
  // Clearing drops the stored key, and GetScreenScale reads 0 once no key exists.
  mgr_->ClearScreenScale();
  EXPECT_EQ(kAbsent, StoredKey(config_key::kScreenScale));
  EXPECT_EQ(0, mgr_->GetScreenScale());
  EXPECT_EQ(L"70.00000", GameKey(L"ScreenScale")) << "the game keeps its value";
}

// Levels are stored as given but written to the game on its own scale: anti-aliasing level 3
// becomes r.PostProcessAAQuality 6.
TEST_F(OptimizeMgrTest, QualityLevelsAndRestore) {
  mgr_->SetQualityLevel(kQualityAntiAliasing, 3);
  EXPECT_EQ(L"3", StoredKey(config_key::kAntiAliasing));
  EXPECT_EQ(3, mgr_->GetQualityLevel(kQualityAntiAliasing));
  EXPECT_EQ(L"6", GameKey(L"r.PostProcessAAQuality"));

  // Texture level 2 turns texture streaming off in the game.
  mgr_->SetQualityLevel(kQualityTexture, 2);
  EXPECT_EQ(2, mgr_->GetQualityLevel(kQualityTexture));
  EXPECT_EQ(L"0", GameKey(L"r.TextureStreaming"));

  // 100861108 reads back -1 even after being set, while kQualityStadia, not set in this test,
  // reads 0.
  mgr_->SetQualityLevel(100861100, 1);
  mgr_->SetQualityLevel(100861108, 1);
  EXPECT_EQ(-1, mgr_->GetQualityLevel(100861108));
  EXPECT_EQ(0, mgr_->GetQualityLevel(kQualityStadia));

  // Everything is changed before RestoreDefaults so the checks below can tell what it resets and
  // what it keeps.
  mgr_->SetReshadeEffect(7, true);
  mgr_->SetReshadeEffect(0, true);
  mgr_->SetScreenScale(120);
  mgr_->SetBaseOption(1, true);
  mgr_->SetTheme(4);
  mgr_->RestoreDefaults();
  // The stored levels, percentage and options stay; the game gets theme 0 and
  // every effect goes off.
  EXPECT_EQ(3, mgr_->GetQualityLevel(kQualityAntiAliasing));
  EXPECT_EQ(120, mgr_->GetScreenScale());
  EXPECT_TRUE(mgr_->GetBaseOption(1));
  // The game matches theme 0 in ThemesWriteTheirGameKeys, with the AA key removed and ScreenScale
  // 100, although the stored percentage stays 120.
  EXPECT_EQ(kAbsent, GameKey(L"r.PostProcessAAQuality"));
  EXPECT_EQ(L"100.00000", GameKey(L"ScreenScale"));
  for (const wchar_t* key :
       {config_key::kAdaptiveSharpening, config_key::kMagicBloom, config_key::kAmbientLight,
        config_key::kClarity, config_key::kFxaa, config_key::kSmaa, config_key::kLevels,
        config_key::kHdr, config_key::kTechnicolor}) {
    SCOPED_TRACE(testutil::Utf8(key));
    // Every effect key is written as False rather than removed.
    EXPECT_EQ(L"False", StoredKey(key));
  }
  EXPECT_EQ(L"0", StoredKey(config_key::kTheme));
  EXPECT_FALSE(ReshadeInstalled());
}

// The four base options map to keys in index order; each starts off and reads True once set.
TEST_F(OptimizeMgrTest, BaseOptionsAndPanel) {
  const wchar_t* keys[] = {L"hardware_opt", L"tone", L"performance", L"closeitemtab"};
  for (int i = 0; i < kBaseOptionCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(mgr_->GetBaseOption(i));
    mgr_->SetBaseOption(i, true);
    EXPECT_EQ(L"True", StoredKey(keys[i]));
    EXPECT_TRUE(mgr_->GetBaseOption(i));
  }
  // Index 4 is past the four options and still reads as off after being set.
  mgr_->SetBaseOption(4, true);
  EXPECT_FALSE(mgr_->GetBaseOption(4));
  EXPECT_TRUE(testutil::FileExists(GameUserSettings())) << "options reach the game";

  // With no stored key the panel reads as shown; turning it off stores False.
  EXPECT_TRUE(mgr_->GetPanelState());
  mgr_->SetPanelState(false);
  EXPECT_EQ(L"False", StoredKey(config_key::kPanel));
  EXPECT_FALSE(mgr_->GetPanelState());
}

// Receives the show-material state that InitHotKeyCtrl passes to a check control.
struct FakeCheck {
  void SetCheck(bool on) { checked = on; }
  int checked = -1;  // -1 until set
};
// Records the virtual key and modifiers InitHotKeyCtrl passes; both stay -1 if it never calls
// SetHotKey.
struct FakeHotKey {
  void SetHotKey(WORD key, WORD modifiers) {
    vkey = key;
    modifier = modifiers;
  }
  int vkey = -1, modifier = -1;
};

TEST_F(OptimizeMgrTest, HotKeyAndOverlay) {
  // The file isn't read before the configuration window loads it.
  testutil::WriteBytes(dir_ / L"config.ini",
                       "[PUBG]\r\nvkey=112\r\nmodifier=2\r\nshow_material=True\r\n");
  // Until InitHotKeyCtrl runs, the getters report 0 and false even though the file holds other
  // values.
  EXPECT_EQ(0, mgr_->GetHotKeyVKey());
  EXPECT_EQ(0, mgr_->GetHotKeyModifier());
  EXPECT_FALSE(mgr_->IsShowMapEnabled());

  FakeCheck check;
  FakeHotKey hot_key;
  // Reading the file here fills both controls and also updates the getters.
  mgr_->InitHotKeyCtrl(&check, &hot_key);
  EXPECT_EQ(1, check.checked);
  EXPECT_EQ(112, hot_key.vkey);
  EXPECT_EQ(2, hot_key.modifier);
  EXPECT_EQ(112, mgr_->GetHotKeyVKey());
  EXPECT_TRUE(mgr_->IsShowMapEnabled());

  // Values are stored as decimal text: 0x41 is stored as 65.
  mgr_->SetHotKey(0x41, 6);
  mgr_->SetShowMap(false);
  EXPECT_EQ(0x41, mgr_->GetHotKeyVKey());
  EXPECT_EQ(6, mgr_->GetHotKeyModifier());
  EXPECT_FALSE(mgr_->IsShowMapEnabled());
  EXPECT_EQ(L"65", StoredKey(config_key::kVKey));
  EXPECT_EQ(L"6", StoredKey(config_key::kModifier));
  EXPECT_EQ(L"False", StoredKey(config_key::kShowMaterial));
}

// With no config file the default hot key is 192 with no modifier and the check is off; the
// default key is written to the store but the modifier is not.
TEST_F(OptimizeMgrTest, HotKeyOnFreshInstallation) {
  FakeCheck check;
  FakeHotKey hot_key;
  mgr_->InitHotKeyCtrl(&check, &hot_key);
  EXPECT_EQ(0, check.checked);
  EXPECT_EQ(192, hot_key.vkey);
  EXPECT_EQ(0, hot_key.modifier);
  EXPECT_EQ(L"192", StoredKey(config_key::kVKey));
  EXPECT_EQ(kAbsent, StoredKey(config_key::kModifier));
}

// GetFullscreenModeCached rereads the settings file only after more than 7000 ticks since its last
// read, so a file change shows up only on the step after that gap.
TEST_F(OptimizeMgrTest, FullscreenModeCache) {
  auto write_mode = [&](const char* mode) {
    ASSERT_TRUE(testutil::WriteBytes(
        GameUserSettings(),
        std::string("[/Script/TslGame.TslGameUserSettings]\r\nFullscreenMode=") + mode + "\r\n"));
  };
  // Creates the folders up to the last backslash of the settings path before the first write.
  base::CreateDirectoryTree(GameUserSettings().substr(0, GameUserSettings().rfind(L'\\') + 1));
  write_mode("1");
  // The last step's tick, 0xFFFFF000 + 7001, wraps to 2905 in uint32_t; unsigned subtraction 2905
  // - 0xFFFFF000 still gives 7001, over the 7000 limit, so the file is read again and returns 1.
  struct {
    uint32_t at;
    const char* file;  // written just before the call; null: unchanged
    int expected;
  } steps[] = {
      {5000, nullptr, 1},   // first read
      {5001, "2", 1},       // cached
      {12000, nullptr, 1},  // 7000 ms later: still cached
      {12001, nullptr, 2},  // 7001 ms later: read again
      {12002, "0", 2},      // cached from the new read
      {0xFFFFF000u, nullptr, 0},
      {0xFFFFF000u + 4000, "1", 0},  // the tick count wraps; still within 7000 ms
      {0xFFFFF000u + 7001, nullptr, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    if (step.file) write_mode(step.file);
    // now_ is set before the call so the controller's tick returns this step's time.
    now_ = step.at;
    EXPECT_EQ(step.expected, mgr_->GetFullscreenModeCached());
  }
}

TEST_F(OptimizeMgrTest, HostGroupsLoadOnce) {
  // Nothing is loaded before the first LoadHostProxyConfig; the fixture's list then gives two
  // groups, the first holding two proxies.
  EXPECT_EQ(0, mgr_->GetHostGroupCount());
  mgr_->LoadHostProxyConfig();
  ASSERT_EQ(2, mgr_->GetHostGroupCount());
  auto first = mgr_->GetHostGroup(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(L"回环", first->text);
  EXPECT_EQ(2u, first->proxies.size());
  EXPECT_EQ(L"127.0.0.1", first->proxies[0]->address);
  // Indexes outside 0..count-1 return an empty pointer.
  EXPECT_FALSE(mgr_->GetHostGroup(2));
  EXPECT_FALSE(mgr_->GetHostGroup(-1));

  // Later calls keep the same groups.
  first->proxies[0]->delay = 35;
  mgr_->LoadHostProxyConfig();
  // The same group object comes back, and the delay set through it survives the second load, so
  // that call did not rebuild the groups.
  EXPECT_EQ(first, mgr_->GetHostGroup(0));
  EXPECT_EQ(35, mgr_->GetHostGroup(0)->proxies[0]->delay);
}

// Sets only the config file, appdata folder and table; tick and host_proxy_name keep their
// defaults.
SOptimizeMgrPlace PlaceIn(const std::wstring& dir, ReshadeEffectTable* table) {
  SOptimizeMgrPlace place;
  place.config_path = dir + L"config.ini";
  place.game_appdata_folder = dir + L"appdata\\";
  place.reshade_table = table;
  return place;
}

// Each setter stores under its own key and applies through its own manager
// call: the controller's game files must match those of a manager given that
// call directly.
TEST(OptimizeMgrGameSettersTest, EachSetterReachesItsKeyAndCall) {
  using Ctl = std::function<void(SOptimizeMgr&)>;
  using Ue4 = std::function<void(CUnrealEngine4Mgr&)>;
  // Each case pairs a controller call with the CUnrealEngine4Mgr call that must produce identical
  // files, plus the key and text the controller must store.
  struct {
    const char* name;
    Ctl set;
    Ue4 direct;
    const wchar_t* key;
    const wchar_t* stored;
  } cases[] = {
      {"anti-aliasing", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityAntiAliasing, 2); },
       [](CUnrealEngine4Mgr& u) { u.SetAntiAliasingLevel(2); }, L"anti_aliasing", L"2"},
      {"post-processing", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityPostProcessing, 1); },
       [](CUnrealEngine4Mgr& u) { u.SetPostProcessLevel(1); }, L"post_processing", L"1"},
      {"shadows", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityShadowLight, 3); },
       [](CUnrealEngine4Mgr& u) { u.SetShadowLevel(3); }, L"shadow_light", L"3"},
      {"textures", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityTexture, 1); },
       [](CUnrealEngine4Mgr& u) { u.SetTextureLevel(1); }, L"texture", L"1"},
      {"effects", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityEffects, 4); },
       [](CUnrealEngine4Mgr& u) { u.SetEffectsLevel(4); }, L"effects", L"4"},
      {"foliage", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityTree, 1); },
       [](CUnrealEngine4Mgr& u) { u.SetFoliageLevel(1); }, L"tree", L"1"},
      {"view distance", [](SOptimizeMgr& m) { m.SetQualityLevel(kQualityStadia, 3); },
       [](CUnrealEngine4Mgr& u) { u.SetViewDistanceLevel(3); }, L"stadia", L"3"},
      {"engine", [](SOptimizeMgr& m) { m.SetBaseOption(0, true); },
       [](CUnrealEngine4Mgr& u) { u.EnableEngineOptimization(1); }, L"hardware_opt", L"True"},
      {"audio", [](SOptimizeMgr& m) { m.SetBaseOption(1, true); },
       [](CUnrealEngine4Mgr& u) { u.EnableAudioOptimization(1); }, L"tone", L"True"},
      {"performance", [](SOptimizeMgr& m) { m.SetBaseOption(2, true); },
       [](CUnrealEngine4Mgr& u) { u.EnableHighPerformanceMode(1); }, L"performance", L"True"},
      {"character capture", [](SOptimizeMgr& m) { m.SetBaseOption(3, true); },
       [](CUnrealEngine4Mgr& u) { u.DisableCharacterCapture(1); }, L"closeitemtab", L"True"},
      {"engine off", [](SOptimizeMgr& m) { m.SetBaseOption(0, false); },
       [](CUnrealEngine4Mgr& u) { u.EnableEngineOptimization(0); }, L"hardware_opt", L"False"},
      {"screen percentage", [](SOptimizeMgr& m) { m.SetScreenScale(120); },
       [](CUnrealEngine4Mgr& u) { u.SetScreenScale(120); }, L"screenscale", L"120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh folders for each case keep one case's files out of another's comparison.
    testutil::TempDir ours, reference;
    ReshadeEffectTable table(ours / L"boxShader.ini");
    SOptimizeMgr mgr(PlaceIn(ours.path(), &table));
    c.set(mgr);
    CUnrealEngine4Mgr direct(reference / L"appdata\\");
    c.direct(direct);

    // ReadTree maps each file under the appdata folder to its content, so equality compares both
    // file names and bytes.
    const std::map<std::wstring, std::string> got = testutil::ReadTree(ours / L"appdata\\");
    const std::map<std::wstring, std::string> want = testutil::ReadTree(reference / L"appdata\\");
    // The reference must have written something, or two empty trees would match without proving
    // anything.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(want, got);
    EXPECT_EQ(c.stored, mgr.store().GetString(kConfigSection, c.key, kAbsent));
    // No other key of ours is written.
    EXPECT_EQ(std::vector<std::wstring>{c.key}, mgr.store().GetKeyNames(kConfigSection));
  }
}

// The file holds the new value even when the game's files can't be written.
TEST(OptimizeMgrGameSettersTest, StoresBeforeApplying) {
  testutil::TempDir dir;
  // A regular file named blocker sits where the appdata path needs a folder, so creating game
  // files under it fails.
  ASSERT_TRUE(testutil::WriteBytes(dir / L"blocker", "a file where a folder belongs"));
  ReshadeEffectTable table(dir / L"boxShader.ini");
  SOptimizeMgrPlace place = PlaceIn(dir.path(), &table);
  place.game_appdata_folder = dir / L"blocker\\appdata\\";
  SOptimizeMgr mgr(place);
  mgr.SetQualityLevel(kQualityShadowLight, 4);
  mgr.SetBaseOption(2, true);
  mgr.SetScreenScale(80);
  mgr.SetTheme(3);
  // Every getter still returns the value that was set, despite the failed game writes.
  EXPECT_EQ(4, mgr.GetQualityLevel(kQualityShadowLight));
  EXPECT_TRUE(mgr.GetBaseOption(2));
  EXPECT_EQ(80, mgr.GetScreenScale());
  EXPECT_EQ(3, mgr.GetTheme());
}

// Both a name with no list and a broken list leave zero groups, and a second call still finds
// none.
TEST(OptimizeMgrHostListTest, FailedLoadIsNotRetried) {
  testutil::TempDir dir;
  ReshadeEffectTable table(dir / L"boxShader.ini");
  // The folder and table are shared between passes; only the list name changes.
  for (const wchar_t* name : {L"NO_SUCH_LIST", L"HOST_PROXY_BROKEN"}) {
    SCOPED_TRACE(testutil::Utf8(name));
    SOptimizeMgrPlace place;
    place.config_path = dir / L"config.ini";
    place.game_appdata_folder = dir / L"appdata\\";
    place.reshade_table = &table;
    place.host_proxy_name = name;
    SOptimizeMgr mgr(place);
    mgr.LoadHostProxyConfig();
    EXPECT_EQ(0, mgr.GetHostGroupCount());
    mgr.LoadHostProxyConfig();
    EXPECT_EQ(0, mgr.GetHostGroupCount());
  }
}

// With the window kit's application object up, the list comes through its
// resource providers, not straight from the module.
TEST(OptimizeMgrHostListTest, LoadsThroughTheKitWhenItRuns) {
  testutil::TempDir dir;
  ReshadeEffectTable table(dir / L"boxShader.ini");
  // With an SApplication present, the list loads only when a resource provider is added: none
  // gives zero groups, a PE provider over this module gives the fixture's two.
  for (bool with_provider : {false, true}) {
    SCOPED_TRACE(with_provider ? "provider" : "no provider");
    SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory;
    // Attach adopts the new object's reference without adding another, so the ref pointer owns the
    // factory.
    factory.Attach(new SOUI::SRenderFactory_GDI);
    SOUI::SApplication app(factory, GetModuleHandleW(nullptr), L"optimize_test");
    if (with_provider) {
      SOUI::CAutoRefPtr<SOUI::SResProviderPE> res;
      res.Attach(new SOUI::SResProviderPE);
      // The provider reads resources from this test executable's own module.
      ASSERT_TRUE(res->Init(GetModuleHandleW(nullptr)));
      app.AddResProvider(res, nullptr);
    }
    SOptimizeMgrPlace place;
    place.config_path = dir / L"config.ini";
    place.game_appdata_folder = dir / L"appdata\\";
    place.reshade_table = &table;
    place.host_proxy_name = L"HOST_PROXY_FIXTURE";
    SOptimizeMgr mgr(place);
    mgr.LoadHostProxyConfig();
    EXPECT_EQ(with_provider ? 2 : 0, mgr.GetHostGroupCount());
  }
}

// With host_proxy_name left at its default, the built-in list loads: two groups with these titles
// and these host and proxy counts.
TEST(OptimizeMgrHostListTest, BuiltInList) {
  testutil::TempDir dir;
  ReshadeEffectTable table(dir / L"boxShader.ini");
  SOptimizeMgrPlace place;
  place.config_path = dir / L"config.ini";
  place.game_appdata_folder = dir / L"appdata\\";
  place.reshade_table = &table;
  SOptimizeMgr mgr(place);
  mgr.LoadHostProxyConfig();
  ASSERT_EQ(2, mgr.GetHostGroupCount());
  EXPECT_EQ(L"绝地求生", mgr.GetHostGroup(0)->text);
  EXPECT_EQ(3u, mgr.GetHostGroup(0)->origin_hosts.size());
  EXPECT_EQ(10u, mgr.GetHostGroup(0)->proxies.size());
  EXPECT_EQ(L"Steam商店/社区网页", mgr.GetHostGroup(1)->text);
  EXPECT_EQ(2u, mgr.GetHostGroup(1)->origin_hosts.size());
  EXPECT_EQ(79u, mgr.GetHostGroup(1)->proxies.size());
}

}  // namespace
}  // namespace quorvale
