#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <iterator>
#include <set>
#include <string>

#include "app/named_ids.h"
#include "kit_env.h"

namespace {

using quorvale::kNamedIdCount;
using quorvale::kNamedIds;

TEST(NamedIds, SortedByCodeUnitWithUniqueNamesAndIds) {
  std::set<int> ids;
  for (int i = 0; i < kNamedIdCount; ++i) {
    SCOPED_TRACE(testing::Message() << i << " " << std::wstring(kNamedIds[i].strName));
    const wchar_t* name = kNamedIds[i].strName;
    // At most 51 characters, the rest of the field NUL.
    size_t len = wcsnlen(name, 52);
    ASSERT_LT(len, 52u);
    for (size_t k = len; k < 52; ++k) EXPECT_EQ(name[k], L'\0');
    if (i > 0) EXPECT_LT(wcscmp(kNamedIds[i - 1].strName, name), 0);
    EXPECT_TRUE(ids.insert(kNamedIds[i].value).second) << "duplicate id";
  }
}

TEST(NamedIds, UpperCaseSortsBeforeUnderscoreAndLowerCase) {
  int technicolor = -1, sharpening = -1;
  for (int i = 0; i < kNamedIdCount; ++i) {
    if (wcscmp(kNamedIds[i].strName, L"config_Technicolor") == 0) technicolor = i;
    if (wcscmp(kNamedIds[i].strName, L"config_adaptive_sharpening") == 0) sharpening = i;
  }
  ASSERT_GE(technicolor, 0);
  ASSERT_GE(sharpening, 0);
  EXPECT_EQ(technicolor + 1, sharpening);
  EXPECT_STREQ(kNamedIds[0].strName, L"_name_start");
  EXPECT_EQ(kNamedIds[0].value, 65535);
}

TEST(NamedIds, LookupFindsEveryRowAndNothingElse) {
  for (int i = 0; i < kNamedIdCount; ++i)
    EXPECT_EQ(quorvale::FindNamedId(kNamedIds[i].strName), kNamedIds[i].value);
  struct Miss {
    const wchar_t* name;
  } misses[] = {{L""}, {L"config_technicolor"}, {L"btn_closex"}, {L"zzz"}, {nullptr}};
  for (const Miss& m : misses) EXPECT_EQ(quorvale::FindNamedId(m.name), 0);
  // The kit sees the same table.
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  for (int i = 0; i < kNamedIdCount; ++i)
    EXPECT_EQ(app.GetNamedID(kNamedIds[i].strName), kNamedIds[i].value);
}

// The whole table as the layouts and windows expect it, row by row in its
// stored order.
TEST(NamedIds, EveryRowInItsPlace) {
  struct Row {
    const wchar_t* name;
    int id;
  } rows[] = {
      {L"_name_start", 65535},
      {L"btn_close", 65538},
      {L"btn_min", 65537},
      {L"config_Technicolor", 100861805},
      {L"config_adaptive_sharpening", 100861800},
      {L"config_advanced_btn", 65557},
      {L"config_ambient_light", 100861803},
      {L"config_anti_aliasing_cbb", 100861101},
      {L"config_check_delay", 65561},
      {L"config_clarity", 100861804},
      {L"config_close_item_bar_render", 100861703},
      {L"config_effects_cbb", 100861105},
      {L"config_fxaa", 100861806},
      {L"config_general_opt", 100861702},
      {L"config_hardware_opt", 100861700},
      {L"config_hdr", 100861802},
      {L"config_host", 65558},
      {L"config_host_proxy", 65560},
      {L"config_host_type", 65559},
      {L"config_levels", 100861808},
      {L"config_magic_bloom", 100861801},
      {L"config_normal_help", 65554},
      {L"config_post_processing_cbb", 100861102},
      {L"config_restore", 65564},
      {L"config_return_btn", 65562},
      {L"config_screen_scale", 65563},
      {L"config_scrollview", 65553},
      {L"config_shadow_light_cbb", 100861103},
      {L"config_show_map", 100861704},
      {L"config_show_map_hotkey", 65555},
      {L"config_smaa", 100861807},
      {L"config_sound_quality", 100861701},
      {L"config_stadia_cbb", 100861107},
      {L"config_tab_host", 1008603},
      {L"config_tab_normal_help", 1008601},
      {L"config_tab_texture", 1008602},
      {L"config_tabctrl", 65552},
      {L"config_texture", 65556},
      {L"config_texture_1", 100861121},
      {L"config_texture_2", 100861122},
      {L"config_texture_3", 100861123},
      {L"config_texture_4", 100861124},
      {L"config_texture_cbb", 100861104},
      {L"config_tree_cbb", 100861106},
      {L"main_btn_config", 65542},
      {L"main_btn_hide_panel", 65545},
      {L"main_btn_show_panel", 65544},
      {L"main_btn_startgame", 65543},
      {L"main_data_proxy", 65536},
      {L"main_left_panel", 65540},
      {L"main_pubg_icon", 65541},
      {L"main_web", 65539},
      {L"test_btn1", 65546},
      {L"test_btn2", 65547},
      {L"test_btn3", 65548},
      {L"test_btn4", 65549},
      {L"test_btn5", 65550},
      {L"test_btn6", 65551},
  };
  ASSERT_EQ(static_cast<int>(std::size(rows)), kNamedIdCount);
  for (int i = 0; i < kNamedIdCount; ++i) {
    SCOPED_TRACE(testing::Message() << i);
    EXPECT_STREQ(kNamedIds[i].strName, rows[i].name);
    EXPECT_EQ(kNamedIds[i].value, rows[i].id);
  }
}

TEST(NamedIds, IdRanges) {
  struct Row {
    const wchar_t* name;
    int id;
  } rows[] = {
      {L"main_data_proxy", 65536},
      {L"config_restore", 65564},
      {L"config_tab_normal_help", 1008601},
      {L"config_tab_host", 1008603},
      {L"config_anti_aliasing_cbb", 100861101},
      {L"config_stadia_cbb", 100861107},
      {L"config_texture_1", 100861121},
      {L"config_texture_4", 100861124},
      {L"config_hardware_opt", 100861700},
      {L"config_show_map", 100861704},
      {L"config_adaptive_sharpening", 100861800},
      {L"config_levels", 100861808},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id);
    EXPECT_EQ(quorvale::FindNamedId(r.name), r.id);
  }
}

// Every resource the name table lists is built into the program.
TEST(ResourceNames, FilledBeforeMainAndAllPresent) {
  const quorvale::ResourceNameTable& t = quorvale::g_resource_names;
  ASSERT_NE(t.uidef_init, nullptr);
  std::vector<const wchar_t*> all = {
      t.uidef_init,    t.layout_main,  t.layout_test, t.layout_map, t.layout_config,
      t.values_string, t.values_color, t.values_skin, t.icon_logo,  t.config_host_proxy};
  for (const wchar_t* image : t.images) all.push_back(image);
  EXPECT_EQ(all.size(), 41u);
  std::set<std::wstring> unique;
  HMODULE self = GetModuleHandleW(nullptr);
  for (const wchar_t* id : all) {
    ASSERT_NE(id, nullptr);
    std::wstring s = id;
    SCOPED_TRACE(testing::Message() << s);
    EXPECT_TRUE(unique.insert(s).second);
    size_t colon = s.find(L':');
    ASSERT_NE(colon, std::wstring::npos);
    std::wstring type = s.substr(0, colon), name = s.substr(colon + 1);
    if (type == L"ICON") {
      EXPECT_NE(FindResourceW(self, name.c_str(), RT_GROUP_ICON), nullptr);
    } else {
      EXPECT_NE(FindResourceW(self, name.c_str(), type.c_str()), nullptr);
    }
  }
  for (const wchar_t* image : t.images) EXPECT_EQ(std::wstring(image).rfind(L"PNG:", 0), 0u);
}

}  // namespace

namespace {

// The program's manifest asks Windows for administrator rights.
TEST(Manifest, RequiresAdministrator) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(res, nullptr);
  HGLOBAL data = LoadResource(self, res);
  ASSERT_NE(data, nullptr);
  std::string text(static_cast<const char*>(LockResource(data)), SizeofResource(self, res));
  EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);
}

}  // namespace
