// The game ini key table: its rows, files, paths and the key-name order.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "optimize/ue4_key_table.h"
#include "test_util.h"

namespace {

// Builds a table on a temporary folder, then counts rows by file name, taken after the path's last
// backslash, and collects each file's sections. Each row must name a file and a non-empty key.
TEST(Ue4KeyTable, RowsAreSpreadOverTheThreeFilesAndSixSections) {
  testutil::TempDir dir;
  Ue4KeyTable table(dir.path());
  std::map<std::wstring, int> perFile;
  std::map<std::wstring, std::set<std::wstring>> sectionsOfFile;
  for (size_t i = 0; i < Ue4KeyTable::kRowCount; ++i) {
    const Ue4KeyDescriptor& row = table.row(i);
    ASSERT_NE(row.file, nullptr) << i;
    ASSERT_FALSE(row.key.empty()) << i;
    const std::wstring path = row.file->GetPath();
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    ++perFile[name];
    sectionsOfFile[name].insert(row.section);
  }
  // 154 + 12 + 1 = 167, so every row belongs to one of the three files.
  EXPECT_EQ(Ue4KeyTable::kRowCount, 167u);
  EXPECT_EQ(perFile[L"Engine.ini"], 154);
  EXPECT_EQ(perFile[L"GameUserSettings.ini"], 12);
  EXPECT_EQ(perFile[L"Scalability.ini"], 1);
  // The sets compare text exactly, so each section must keep its letter case as written: the two
  // lower-case engine sections and the mixed-case input section.
  EXPECT_EQ(sectionsOfFile[L"Engine.ini"],
            (std::set<std::wstring>{L"/script/engine.renderersettings", L"/script/engine.engine",
                                    L"/Script/Engine.InputSettings"}));
  EXPECT_EQ(sectionsOfFile[L"GameUserSettings.ini"],
            (std::set<std::wstring>{L"ScalabilityGroups", L"/Script/TslGame.TslGameUserSettings"}));
  EXPECT_EQ(sectionsOfFile[L"Scalability.ini"], (std::set<std::wstring>{L"ScalabilitySettings"}));
}

// file pointers are compared with the addresses the table hands out, so each row must point at the
// table's own file object and not at a copy.
TEST(Ue4KeyTable, NamedRows) {
  testutil::TempDir dir;
  Ue4KeyTable table(dir.path());
  base::CLocalConfigMgr* gus = &table.file(Ue4File::kGameUserSettings);
  base::CLocalConfigMgr* engine = &table.file(Ue4File::kEngine);
  const struct {
    size_t row;
    base::CLocalConfigMgr* file;
    const wchar_t* section;
    const wchar_t* key;
  } cases[] = {
      {0, engine, L"/script/engine.renderersettings", L"r.PostProcessAAQuality"},
      {29, engine, L"/script/engine.renderersettings", L"r.Shadow.TexelsPerPixelSpotlight"},
      {53, gus, L"/Script/TslGame.TslGameUserSettings", L"FpsCamearFov"},
      {54, gus, L"/Script/TslGame.TslGameUserSettings", L"ScreenScale"},
      {55, gus, L"/Script/TslGame.TslGameUserSettings", L"bEnableMouseSmoothing"},
      {56, engine, L"/Script/Engine.InputSettings", L"bEnableMouseSmoothing"},
      {83, engine, L"/script/engine.engine", L"PackageSizeSoftLimi"},
      {166, gus, L"/Script/TslGame.TslGameUserSettings", L"FullscreenMode"},
  };
  // Keys and sections are compared letter for letter, unusual spellings included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(table.row(c.row).file, c.file);
    EXPECT_EQ(table.row(c.row).section, c.section);
    EXPECT_EQ(table.row(c.row).key, c.key);
  }
}

// Ue4KeyRowOf needs no table; the table built here only confirms the key text of each row found.
TEST(Ue4KeyTable, RowsAreFoundByKeyName) {
  testutil::TempDir dir;
  Ue4KeyTable table(dir.path());
  const struct {
    const wchar_t* key;
    size_t row;
  } cases[] = {
      {L"r.PostProcessAAQuality", 0},
      {L"r.SSR", 37},
      {L"r.SSR.Quality", 41},
      {L"ScreenScale", 54},
      {L"PackageSizeSoftLimi", 83},
      {L"PerfIndexValues_ResolutionQuality", 122},
      {L"FullscreenMode", 166},
      // No row: a near miss, another case, a longer or shorter name.
      {L"PackageSizeSoftLimit", kUe4NoKeyRow},
      {L"screenscale", kUe4NoKeyRow},
      {L"r.SS", kUe4NoKeyRow},
      {L"", kUe4NoKeyRow},
      // The one name that stands twice finds neither row.
      {L"bEnableMouseSmoothing", kUe4NoKeyRow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.key));
    // The near misses show that the lookup wants the whole name in its exact case, neither a
    // prefix nor a longer name.
    EXPECT_EQ(Ue4KeyRowOf(c.key), c.row);
    if (c.row != kUe4NoKeyRow) EXPECT_EQ(table.row(c.row).key, c.key);
  }
  // Every other name finds its own row.
  for (size_t i = 0; i < Ue4KeyTable::kRowCount; ++i) {
    // Skips the duplicated name, for which the lookup gives kUe4NoKeyRow.
    if (table.row(i).key == L"bEnableMouseSmoothing") continue;
    EXPECT_EQ(Ue4KeyRowOf(table.row(i).key.c_str()), i) << testutil::Utf8(table.row(i).key);
  }
  // The manager's two direct keys sit where the file format has them.
  EXPECT_EQ(Ue4KeyTable::kScreenScaleRow, 54u);
  // Tests kFullscreenModeRow; the screen-scale row sits at 54.
  EXPECT_EQ(Ue4KeyTable::kFullscreenModeRow, 166u);
}

// The table appends the fixed TslGame\Saved\Config\WindowsNoEditor path to the folder it is given.
TEST(Ue4KeyTable, FilesLieUnderTheGivenFolder) {
  testutil::TempDir dir;
  const std::wstring folder = dir.path() + L"TslGame\\Saved\\Config\\WindowsNoEditor\\";
  // With and without the trailing backslash.
  for (const std::wstring& given : {dir.path(), dir.path().substr(0, dir.path().size() - 1)}) {
    Ue4KeyTable table(given);
    EXPECT_EQ(table.file(Ue4File::kEngine).GetPath(), folder + L"Engine.ini");
    EXPECT_EQ(table.file(Ue4File::kGameUserSettings).GetPath(), folder + L"GameUserSettings.ini");
    EXPECT_EQ(table.file(Ue4File::kScalability).GetPath(), folder + L"Scalability.ini");
  }
  // An empty folder gives empty paths for all three files, yet the rows stay in place.
  Ue4KeyTable none(L"");
  EXPECT_TRUE(none.file(Ue4File::kEngine).GetPath().empty());
  EXPECT_TRUE(none.file(Ue4File::kGameUserSettings).GetPath().empty());
  EXPECT_TRUE(none.file(Ue4File::kScalability).GetPath().empty());
  EXPECT_EQ(none.row(166).key, L"FullscreenMode");  // still complete
}

// Compares BuildUe4IniPath with the local application-data folder, with a backslash added when
// that folder lacks one. An empty relative path gives an empty result, not the bare folder.
TEST(Ue4KeyTable, ProcessTableUsesTheLocalApplicationDataFolder) {
  wchar_t appData[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_LOCAL_APPDATA, FALSE));
  std::wstring folder = appData;
  if (folder.back() != L'\\') folder += L'\\';
  EXPECT_EQ(BuildUe4IniPath(kUe4EngineIniPath), folder + kUe4EngineIniPath);
  EXPECT_TRUE(BuildUe4IniPath(L"").empty());
  // The first uses come from several threads at once; one table is built.
  std::vector<Ue4KeyTable*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &GetUe4KeyTable(); });
  for (std::thread& t : threads) t.join();
  Ue4KeyTable& table = GetUe4KeyTable();
  // Every thread and the later call must see one table at one address.
  for (Ue4KeyTable* p : seen) EXPECT_EQ(p, &table);
  EXPECT_EQ(table.file(Ue4File::kScalability).GetPath(), folder + kUe4ScalabilityIniPath);
}

// Ue4KeyLess orders by key alone, comparing UTF-16 code units. A prefix sorts first ("r.SSR"
// before "r.SSR.Quality"). Upper-case ASCII sorts before lower-case ('T' 0x54 before 'b' 0x62).
// 'Z' 0x5A comes before U+00E9, which comes before U+4E2D.
TEST(Ue4KeyTable, KeyOrderIsByNameAloneInCodeUnits) {
  testutil::TempDir dir;
  Ue4KeyTable table(dir.path());
  // A descriptor with only its key set, so nothing but the name can decide the order.
  auto named = [](const wchar_t* key) {
    Ue4KeyDescriptor d;
    d.key = key;
    return d;
  };
  const struct {
    const wchar_t* a;
    const wchar_t* b;
  } before[] = {
      {L"r.SSR", L"r.SSR.Quality"},
      {L"TimeBetweenPurgingPendingKillObjects", L"b.boff"},
      {L"PhysXGpuHeapSize", L"b.cuda_devices"},
      {L"r.MaxQualityMode", L"r.PostProcessAAQuality"},
      {L"r.TemporalAASharpness", L"sg.AntiAliasingQuality"},
      {L"Z", L"\x00e9"},
      {L"\x00e9", L"\x4e2d"},
  };
  Ue4KeyLess less;
  for (const auto& c : before) {
    SCOPED_TRACE(testutil::Utf8(c.a) + " < " + testutil::Utf8(c.b));
    EXPECT_TRUE(less(named(c.a), named(c.b)));
    // Checked in both directions so each order is strict and no pair counts as equal.
    EXPECT_FALSE(less(named(c.b), named(c.a)));
  }
  // The two "bEnableMouseSmoothing" rows are equal though files differ.
  EXPECT_FALSE(less(table.row(55), table.row(56)));
  EXPECT_FALSE(less(table.row(56), table.row(55)));
  // Shows that the two rows compared equal despite pointing at different files.
  EXPECT_NE(table.row(55).file, table.row(56).file);
}

TEST(Ue4KeyTable, CopiedDescriptorWritesThroughTheTableFile) {
  testutil::TempDir dir;
  Ue4KeyTable table(dir.path());
  Ue4Setting setting;
  // The map stores its own copy of the row descriptor as its key.
  setting.values[table.row(Ue4KeyTable::kScreenScaleRow)] = L"90.00000";
  const Ue4KeyDescriptor& copy = setting.values.begin()->first;
  // The copy's file pointer is still the table's GameUserSettings object.
  EXPECT_EQ(copy.file, &table.file(Ue4File::kGameUserSettings));
  const std::wstring path = copy.file->GetPath();
  const std::wstring folder = path.substr(0, path.rfind(L'\\'));
  // The folder is created here so the write has somewhere to go.
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
  copy.file->SetString(copy.section, copy.key, setting.values.begin()->second);
  // Writing through the copy and reading back through the table shows that both go to one file.
  EXPECT_EQ(table.file(Ue4File::kGameUserSettings)
                .GetString(L"/Script/TslGame.TslGameUserSettings", L"ScreenScale", L""),
            L"90.00000");
}

}  // namespace
