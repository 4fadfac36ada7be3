// The ReShade effect table built from given folders.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "base/file_util.h"
#include "optimize/reshade_effect_table.h"
#include "reshade_fixture.h"

namespace {

using reshade_test::Sandbox;

enum Where { D, S, B, P };  // data, shader, game binaries folder, preset file

struct File {
  const wchar_t* name;
  Where where;  // destination; the source is always in the data folder
};

struct Row {
  const wchar_t* name;
  std::vector<File> files;
  std::vector<File> inis;
};

// Each file keeps its name, except that ini files going to P become the preset.
const Row kExpected[] = {
    {L"ReShade", {{L"ReShade.fxh", S}, {L"dxgi.dll", B}}, {{L"dxgi.ini", B}}},
    {L"AdaptiveSharpen", {{L"AdaptiveSharpen.fx", S}}, {{L"AdaptiveSharpen.ini", P}}},
    {L"Curves",
     {{L"Curves.fx", S}},
     {{L"Curves_Luma.ini", P}, {L"Curves_Chroma.ini", S}, {L"Curves_Both.ini", P}}},
    {L"DOF", {{L"DOF.fx", S}}, {{L"DOF.ini", P}}},
    {L"DPX", {{L"DPX.fx", S}}, {{L"DPX.ini", P}}},
    {L"MagicBloom", {{L"MagicBloom.fx", S}}, {{L"MagicBloom.ini", P}}},
    {L"SurfaceBlur", {{L"SurfaceBlur.fx", S}}, {{L"SurfaceBlur.ini", P}}},
    {L"AmbientLight", {{L"AmbientLight.fx", S}}, {{L"AmbientLight.ini", P}}},
    {L"Clarity", {{L"Clarity.fx", S}}, {{L"Clarity.ini", P}}},
    {L"FXAA", {{L"FXAA.fx", S}, {L"FXAA.fxh", S}}, {{L"FXAA.ini", P}}},
    {L"SMAA", {{L"SMAA.fx", S}, {L"SMAA.fxh", S}}, {{L"SMAA.ini", P}}},
    {L"HDR", {{L"FakeHDR.fx", S}}, {{L"FakeHDR.ini", P}}},
    {L"FakeMotionBlur", {{L"FakeMotionBlur.fx", S}}, {{L"FakeMotionBlur.ini", P}}},
    {L"FilmicPass", {{L"FilmicPass.fx", S}}, {{L"FilmicPass.ini", P}}},
    {L"GaussianBlur", {{L"GaussianBlur.fx", S}}, {{L"GaussianBlur.ini", P}}},
    {L"Levels", {{L"Levels.fx", S}}, {{L"Levels.ini", P}}},
    {L"Technicolor", {{L"Technicolor.fx", S}}, {{L"Technicolor.ini", P}}},
    {L"Technicolor2", {{L"Technicolor2.fx", S}}, {{L"Technicolor2.ini", P}}},
};

TEST(ReshadeEffectTableTest, RecordsAsTabled) {
  Sandbox box;
  const ReshadeEffectTable& table = *box.table;
  ASSERT_TRUE(table.ready());
  EXPECT_EQ(box.folders.data, table.dataFolder);
  EXPECT_EQ(box.folders.shader, table.shaderFolder);
  EXPECT_EQ(box.folders.presetFile, table.preset.GetPath());

  auto destination = [&](const File& f) -> std::wstring {
    switch (f.where) {
      case S:
        return box.folders.shader + f.name;
      case B:
        return box.binaries + f.name;
      case P:
        return box.folders.presetFile;
      case D:
        break;
    }
    return box.folders.data + f.name;
  };
  auto expectPairs = [&](const std::vector<File>& want, auto begin, auto end) {
    std::vector<ReshadeFilePair> got(begin, end);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(testutil::Utf8(want[i].name));
      EXPECT_EQ(box.folders.data + want[i].name, got[i].first);
      EXPECT_EQ(destination(want[i]), got[i].second);
    }
  };
  static_assert(sizeof(kExpected) / sizeof(kExpected[0]) == kReshadeEffectCount, "18 records");
  for (size_t i = 0; i < kReshadeEffectCount; ++i) {
    SCOPED_TRACE(i);
    const ReshadeEffect& effect = table.effects[i];
    EXPECT_EQ(kExpected[i].name, effect.name);
    expectPairs(kExpected[i].files, effect.files.begin(), effect.files.end());
    expectPairs(kExpected[i].inis, effect.iniFiles.begin(), effect.iniFiles.end());
  }
  EXPECT_EQ(L"HDR", table.effects[kReshadeHDR].name);
  EXPECT_EQ(L"Technicolor2", table.effects[kReshadeTechnicolor2].name);
}

TEST(ReshadeEffectTableTest, ShaderFolderExistsOnceBuilt) {
  Sandbox box;
  EXPECT_TRUE(base::DirectoryExists(box.folders.shader));
}

TEST(ReshadeEffectTableTest, UnknownGameFolderLeavesTableEmpty) {
  Sandbox box(false);
  const ReshadeEffectTable& table = *box.table;
  EXPECT_FALSE(table.ready());
  EXPECT_EQ(L"", table.dataFolder);
  EXPECT_EQ(L"", table.shaderFolder);
  EXPECT_EQ(box.folders.presetFile, table.preset.GetPath());
  for (const ReshadeEffect& effect : table.effects) {
    EXPECT_EQ(L"", effect.name);
    EXPECT_TRUE(effect.files.empty());
    EXPECT_TRUE(effect.iniFiles.empty());
  }
  EXPECT_FALSE(testutil::FileExists(box.folders.shader));
}

// Any folder unknown (the common application-data folder gives empty shader
// and preset paths) leaves the table empty and creates nothing in the working
// folder.
TEST(ReshadeEffectTableTest, UnknownFolderLeavesTableEmpty) {
  testutil::TempDir work;
  wchar_t oldDir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, oldDir);
  ASSERT_TRUE(SetCurrentDirectoryW(work.path().c_str()));
  const ReshadeFolders full = {work / L"game\\", work / L"data\\", L"quorvale\\Shaders\\",
                               L"quorvale\\boxShader.ini"};
  struct Case {
    const char* what;
    ReshadeFolders folders;
  };
  std::vector<Case> cases(4, Case{"", full});
  cases[0].what = "shader and preset unknown";
  cases[0].folders.shader.clear();
  cases[0].folders.presetFile.clear();
  cases[1].what = "shader unknown";
  cases[1].folders.shader.clear();
  cases[2].what = "preset unknown";
  cases[2].folders.presetFile.clear();
  cases[3].what = "data unknown";
  cases[3].folders.data.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReshadeEffectTable table(c.folders.presetFile);
    BuildReshadeEffectTable(table, c.folders);
    EXPECT_FALSE(table.ready());
    for (const ReshadeEffect& effect : table.effects) EXPECT_TRUE(effect.files.empty());
    EXPECT_FALSE(testutil::FileExists(work / L"quorvale"));
  }
  SetCurrentDirectoryW(oldDir);
}

TEST(ReshadeEffectTableTest, CommonDataPathIsUnderTheProgramsFolder) {
  std::wstring common = base::GetSpecialFolder(CSIDL_COMMON_APPDATA);
  ASSERT_FALSE(common.empty());
  EXPECT_EQ(common + L"quorvale\\PUBG\\Reshade\\boxShader.ini",
            MakeCommonDataPath(L"PUBG\\Reshade\\boxShader.ini"));
}

// Only folder names here: with no Steam on this machine nothing is created.
TEST(ReshadeEffectTableTest, DefaultFolders) {
  ReshadeFolders folders = DefaultReshadeFolders();
  EXPECT_EQ(L"", folders.game);
  EXPECT_EQ(base::GetModuleDirectory() + L"PUBG\\Reshade\\data\\", folders.data);
  EXPECT_EQ(MakeCommonDataPath(L"PUBG\\Reshade\\Shaders\\"), folders.shader);
  EXPECT_EQ(MakeCommonDataPath(L"PUBG\\Reshade\\boxShader.ini"), folders.presetFile);
}

}  // namespace
