// The program's own static objects built by a static initialiser of this
// program, as quorvale builds them before wWinMain; the resource-name table
// as it stood right before and after is kept for the tests, which run from
// main.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "app/named_ids.h"
#include "app/program_statics.h"

namespace {

// Plain data, set up before any initialiser runs.
quorvale::ResourceNameTable g_before_statics;
quorvale::ResourceNameTable g_after_statics;

struct StaticStart {
  StaticStart() {
    g_before_statics = quorvale::g_resource_names;
    quorvale::BuildProgramStatics();
    g_after_statics = quorvale::g_resource_names;
  }
} g_static_start;

std::vector<const wchar_t*> Entries(const quorvale::ResourceNameTable& t) {
  std::vector<const wchar_t*> all = {
      t.uidef_init,    t.layout_main,  t.layout_test, t.layout_map, t.layout_config,
      t.values_string, t.values_color, t.values_skin, t.icon_logo,  t.config_host_proxy};
  for (const wchar_t* image : t.images) all.push_back(image);
  return all;
}

// The program's statics fill it, before main, and nothing before them;
// every resource it lists is built into the program.
TEST(ResourceNames, FilledByTheProgramsStaticsBeforeMain) {
  for (const wchar_t* id : Entries(g_before_statics)) EXPECT_EQ(id, nullptr);
  const quorvale::ResourceNameTable& t = g_after_statics;
  std::vector<const wchar_t*> all = Entries(t);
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
  EXPECT_EQ(std::wstring(t.uidef_init), L"UIDEF:xml_init");
  EXPECT_EQ(std::wstring(t.config_host_proxy), L"CONFIG:HOST_PROXY_CONFIG");
}

// Nothing initialised after the program's statics empties or changes it.
TEST(ResourceNames, KeptAsFilledUntilMain) {
  EXPECT_EQ(Entries(quorvale::g_resource_names), Entries(g_after_statics));
}

}  // namespace
