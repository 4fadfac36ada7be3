// The ReShade files the program ships: every ini file the effect table names
// is there, and the "dxgi.ini" template installs with the four folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "optimize/reshade_mgr.h"
#include "reshade_fixture.h"

namespace {

using reshade_test::Sandbox;

std::wstring Shipped() {
  wchar_t buffer[MAX_PATH] = {};
  GetEnvironmentVariableW(L"QV_RESHADE_DATA_DIR", buffer, MAX_PATH);
  return buffer;
}

std::string Name(const std::wstring& path) { return Sandbox::Name(path); }

TEST(ReshadeDataTest, EveryIniFileIsShippedWithItsEffectsSection) {
  ASSERT_FALSE(Shipped().empty());
  Sandbox box;
  for (const ReshadeEffect& effect : box.table->effects) {
    for (const ReshadeFilePair& pair : effect.iniFiles) {
      std::wstring shipped = Shipped() + pair.first.substr(pair.first.rfind(L'\\') + 1);
      SCOPED_TRACE(Name(shipped));
      ASSERT_TRUE(testutil::FileExists(shipped));
      if (effect.name == L"ReShade") continue;
      // One section, named after the effect's first source file.
      std::wstring fx = effect.files.front().first;
      fx = fx.substr(fx.rfind(L'\\') + 1);
      wchar_t names[256] = {};
      DWORD len = GetPrivateProfileSectionNamesW(names, 256, shipped.c_str());
      EXPECT_EQ(fx, std::wstring(names, wcsnlen(names, len)));
    }
  }
}

TEST(ReshadeDataTest, TemplateInstallsTheFourFolders) {
  Sandbox box;
  std::string bytes = testutil::ReadBytes(Shipped() + L"dxgi.ini");
  ASSERT_FALSE(bytes.empty());
  for (unsigned char c : bytes) ASSERT_LT(c, 0x80) << "the template must be ASCII";
  ASSERT_TRUE(testutil::WriteBytes(box.folders.data + L"dxgi.ini", bytes));

  CReshadeMgr mgr(*box.table);
  ASSERT_TRUE(mgr.InstallBase());
  std::wstring ini = box.binaries + L"dxgi.ini";
  auto value = [&](const wchar_t* key) {
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(L"GENERAL", key, L"", buffer, 1024, ini.c_str());
    return std::wstring(buffer);
  };
  EXPECT_EQ(box.folders.shader, value(L"EffectSearchPaths"));
  EXPECT_EQ(box.folders.shader + L"," + box.folders.data, value(L"TextureSearchPaths"));
  EXPECT_EQ(box.folders.presetFile, value(L"PresetFiles"));
  EXPECT_EQ(std::string::npos, testutil::ReadBytes(ini).find('%'));
}

}  // namespace
