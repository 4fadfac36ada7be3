#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/file_util.h"
#include "optimize/config_mgr.h"
#include "optimize/optimize_mgr.h"
#include "test_util.h"

namespace quorvale {
namespace {

TEST(ConfigMgrTest, PathBesideProgram) {
  EXPECT_EQ(base::GetModuleDirectory() + L"config.ini", SConfigMgr::DefaultPath());
  EXPECT_EQ(SConfigMgr::DefaultPath(), SConfigMgr::Instance()->GetPath());
  EXPECT_EQ(SConfigMgr::Instance(), SConfigMgr::Instance());
}

TEST(ConfigMgrTest, CreatedByFirstWrite) {
  testutil::TempDir dir;
  SConfigMgr store(dir / L"config.ini");
  EXPECT_FALSE(store.Exists());
  EXPECT_EQ(7, store.GetInt(kConfigSection, config_key::kTheme, 7));
  store.SetInt(kConfigSection, config_key::kTheme, 3);
  EXPECT_TRUE(store.Exists());
  EXPECT_EQ(3, store.GetInt(kConfigSection, config_key::kTheme, 7));
}

// What the controller reads from a "config.ini" as a user may leave it.
class StoredSettingsTest : public testing::Test {
 protected:
  StoredSettingsTest() : table_(dir_ / L"boxShader.ini") {
    place_.config_path = dir_ / L"config.ini";
    place_.game_appdata_folder = dir_ / L"appdata\\";
    place_.reshade_table = &table_;  // no game: ReShade stays out of it
  }

  testutil::TempDir dir_;
  ReshadeEffectTable table_;
  SOptimizeMgrPlace place_;
};

TEST_F(StoredSettingsTest, FreshInstallationReadsDefaults) {
  for (bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file ? "empty file" : "no file");
    if (empty_file) ASSERT_TRUE(testutil::WriteBytes(place_.config_path, ""));
    SOptimizeMgr mgr(place_);
    for (int i = 0; i < kReshadeEffectKeyCount; ++i) EXPECT_FALSE(mgr.GetReshadeEffect(i));
    for (int i = 0; i < kBaseOptionCount; ++i) EXPECT_FALSE(mgr.GetBaseOption(i));
    for (int id = kQualityAntiAliasing; id <= kQualityStadia; ++id)
      EXPECT_EQ(0, mgr.GetQualityLevel(id));
    EXPECT_EQ(0, mgr.GetScreenScale());
    EXPECT_EQ(0, mgr.GetTheme());
    EXPECT_TRUE(mgr.GetPanelState());
    mgr.LoadHotKeySettings();
    EXPECT_EQ(192, mgr.GetHotKeyVKey());
    EXPECT_EQ(0, mgr.GetHotKeyModifier());
    EXPECT_FALSE(mgr.IsShowMapEnabled());
  }
}

TEST_F(StoredSettingsTest, HandEditedValues) {
  using Get = std::function<int(SOptimizeMgr&)>;
  const Get theme = [](SOptimizeMgr& m) { return m.GetTheme(); };
  const Get scale = [](SOptimizeMgr& m) { return m.GetScreenScale(); };
  const Get hdr = [](SOptimizeMgr& m) { return m.GetReshadeEffect(7) ? 1 : 0; };
  const Get panel = [](SOptimizeMgr& m) { return m.GetPanelState() ? 1 : 0; };
  const Get aa = [](SOptimizeMgr& m) { return m.GetQualityLevel(kQualityAntiAliasing); };
  const Get vkey = [](SOptimizeMgr& m) {
    m.LoadHotKeySettings();
    return static_cast<int>(m.GetHotKeyVKey());
  };
  const Get modifier = [](SOptimizeMgr& m) {
    m.LoadHotKeySettings();
    return static_cast<int>(m.GetHotKeyModifier());
  };
  struct {
    const char* line;
    Get get;
    int expected;
  } cases[] = {
      {"theme=9", theme, 4},
      {"theme=-3", theme, 0},
      {"theme=3", theme, 3},
      {"theme=abc", theme, 0},
      {"theme=", theme, 0},
      {"theme= 2x", theme, 2},
      {"theme=99999999999", theme, 0},
      {"screenscale=50", scale, 70},
      {"screenscale=200", scale, 140},
      {"screenscale=0", scale, 0},
      {"screenscale=-5", scale, 70},
      {"screenscale=95", scale, 95},
      {"screenscale=abc", scale, 0},
      {"hdr=TRUE", hdr, 1},
      {"hdr=true", hdr, 1},
      {"hdr=1", hdr, 0},
      {"hdr=", hdr, 0},
      {"panel=False", panel, 0},
      {"panel=no", panel, 0},
      {"anti_aliasing=-1", aa, -1},
      {"anti_aliasing=9", aa, 9},
      {"anti_aliasing=x", aa, 0},
      {"vkey=", vkey, 192},
      {"vkey=abc", vkey, 192},
      {"vkey=0", vkey, 192},
      {"vkey=65", vkey, 65},
      {"modifier=x", modifier, 0},
      {"modifier=4", modifier, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(testutil::WriteBytes(place_.config_path, std::string("[PUBG]\r\n") + c.line));
    SOptimizeMgr mgr(place_);
    EXPECT_EQ(c.expected, c.get(mgr));
  }
}

TEST_F(StoredSettingsTest, ZeroHotKeyIsWrittenBack) {
  struct {
    const char* stored;
    const wchar_t* after;
  } cases[] = {
      {"", L"192"},
      {"vkey=0\r\n", L"192"},
      {"vkey=abc\r\n", L"192"},
      {"vkey=70\r\n", L"70"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(testutil::WriteBytes(place_.config_path, std::string("[PUBG]\r\n") + c.stored));
    SOptimizeMgr mgr(place_);
    mgr.LoadHotKeySettings();
    EXPECT_EQ(c.after, mgr.store().GetString(kConfigSection, config_key::kVKey, L"<absent>"));
  }
}

}  // namespace
}  // namespace quorvale
