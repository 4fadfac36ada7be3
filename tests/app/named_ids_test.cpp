#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/named_ids.h"
#include "controls_kit_env.h"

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

// Apart from the first row's 65535, the ids fill exactly the ranges the
// windows use: 65536 to 65564 for the main, test and configuration windows'
// controls, 1008601 to 1008603 for the tabs, and the option controls'
// quality lists, presets, switches and ReShade effects.
TEST(NamedIds, IdsFillTheWindowsRangesAndNothingElse) {
  struct Range {
    int first, last;
  } ranges[] = {{65535, 65535},         {65536, 65564},         {1008601, 1008603},
                {100861101, 100861107}, {100861121, 100861124}, {100861700, 100861704},
                {100861800, 100861808}};
  std::set<int> expected;
  for (const Range& r : ranges)
    for (int id = r.first; id <= r.last; ++id) expected.insert(id);
  std::set<int> ids;
  for (int i = 0; i < kNamedIdCount; ++i) ids.insert(kNamedIds[i].value);
  EXPECT_EQ(kNamedIdCount, 58);
  EXPECT_EQ(ids, expected);
}

// Every control the layouts name resolves to an id, one that a layout also
// writes explicitly agrees with the table, every style a layout names is in
// the UI definition, and every name of the table but the first is used.
TEST(NamedIds, EveryNameTheLayoutsUseResolves) {
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  std::set<std::wstring> used;
  for (const wchar_t* layout : {L"LAYOUT:XML_MAINWND", L"LAYOUT:XML_TESTWND", L"LAYOUT:XML_MAPWND",
                                L"LAYOUT:XML_CONFIGWND"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(layout));
    pugi::xml_document doc;
    ASSERT_TRUE(app.LoadXmlDocument(doc, SOUI::SStringW(layout)));
    // The document element's name is the window's, not a control's.
    std::vector<pugi::xml_node> pending;
    for (pugi::xml_node n : doc.document_element().children()) pending.push_back(n);
    while (!pending.empty()) {
      pugi::xml_node node = pending.back();
      pending.pop_back();
      for (pugi::xml_node n : node.children()) pending.push_back(n);
      if (pugi::xml_attribute cls = node.attribute(L"class"))
        EXPECT_NE(app.GetStyle(cls.value()), nullptr) << "style " << std::wstring(cls.value());
      pugi::xml_attribute name = node.attribute(L"name");
      if (!name) continue;
      SCOPED_TRACE(testing::Message() << std::wstring(name.value()));
      const int id = quorvale::FindNamedId(name.value());
      EXPECT_NE(id, 0);
      if (pugi::xml_attribute explicit_id = node.attribute(L"id"))
        EXPECT_EQ(explicit_id.as_int(), id);
      used.insert(name.value());
    }
  }
  for (int i = 1; i < kNamedIdCount; ++i)
    EXPECT_EQ(used.count(kNamedIds[i].strName), 1u) << std::wstring(kNamedIds[i].strName);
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
