// A sandbox for the ReShade tests: a data folder of small placeholder files,
// a game folder, and the shader folder and preset under a stand-in for the
// common application-data folder, all inside one temporary folder.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "optimize/reshade_effect_table.h"
#include "test_util.h"

namespace reshade_test {

// The "dxgi.ini" template: four string conversions and a literal percent sign.
constexpr char kTemplate[] =
    "[GENERAL]\r\nEffectSearchPaths=%s\r\nTextureSearchPaths=%s\r\nDataPath=%s\r\n"
    "PresetFiles=%s\r\nPerformanceMode=100%%\r\n";

class Sandbox {
 public:
  // With |withGame| false the game folder is unknown.
  explicit Sandbox(bool withGame = true) {
    folders.game = withGame ? temp / L"game\\" : L"";
    folders.data = temp / L"program\\PUBG\\Reshade\\data\\";
    folders.shader = temp / L"common\\quorvale\\PUBG\\Reshade\\Shaders\\";
    folders.presetFile = temp / L"common\\quorvale\\PUBG\\Reshade\\boxShader.ini";
    binaries = folders.game + L"TslGame\\Binaries\\Win64\\";
    table = std::make_unique<ReshadeEffectTable>(folders.presetFile);
    BuildReshadeEffectTable(*table, folders);
    ShipData();
  }

  // Every file the data folder should hold, with placeholder contents; an
  // effect's ini file holds one section named after its file.
  void ShipData() {
    MakeTree(folders.data);
    ReshadeFolders shipped = folders;
    shipped.game = temp / L"game\\";
    shipped.shader = temp / L"scratch\\";  // not the real shader folder
    ReshadeEffectTable full(folders.presetFile);
    BuildReshadeEffectTable(full, shipped);
    for (const ReshadeEffect& effect : full.effects) {
      for (const ReshadeFilePair& pair : effect.files)
        testutil::WriteBytes(pair.first, "placeholder " + Name(pair.first));
      for (const ReshadeFilePair& pair : effect.iniFiles)
        testutil::WriteBytes(pair.first,
                             "[" + Name(pair.first) + "]\r\nkey=" + Name(pair.first) + "\r\n");
    }
    testutil::WriteBytes(folders.data + L"dxgi.ini", kTemplate);
    testutil::WriteBytes(folders.data + L"dxgi.dll", "our loader");
  }

  // The game's "dxgi.ini" as the template gives it for these folders.
  std::string ExpectedGameIni() const { return GameIniFor(folders); }

  static std::string GameIniFor(const ReshadeFolders& folders) {
    std::string shader = testutil::Utf8(folders.shader);
    std::string data = testutil::Utf8(folders.data);
    std::string preset = testutil::Utf8(folders.presetFile);
    return "[GENERAL]\r\nEffectSearchPaths=" + shader + "\r\nTextureSearchPaths=" + shader +
           "\r\nDataPath=" + data + "\r\nPresetFiles=" + preset + "\r\nPerformanceMode=100%\r\n";
  }

  // The same installation seen from a program that moved to |program|: the
  // shipped files are copied into its data folder and a table is built for
  // it; game, shader folder and preset stay.
  std::unique_ptr<ReshadeEffectTable> MoveProgram(const std::wstring& program,
                                                  ReshadeFolders* moved) const {
    *moved = folders;
    moved->data = program + L"PUBG\\Reshade\\data\\";
    MakeTree(moved->data);
    for (const std::wstring& name : testutil::ListFolder(folders.data))
      CopyFileW((folders.data + name).c_str(), (moved->data + name).c_str(), FALSE);
    auto table = std::make_unique<ReshadeEffectTable>(moved->presetFile);
    BuildReshadeEffectTable(*table, *moved);
    return table;
  }

  // Where the manager keeps the record of what it put into the game folder.
  std::wstring RecordFile() const {
    return folders.presetFile.substr(0, folders.presetFile.rfind(L'\\') + 1) +
           L"install_record.txt";
  }

  static void MakeTree(const std::wstring& folder) {
    for (size_t i = folder.find(L'\\', 3); i != std::wstring::npos; i = folder.find(L'\\', i + 1))
      CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
  }

  static std::string Name(const std::wstring& path) {
    return testutil::Utf8(path.substr(path.rfind(L'\\') + 1));
  }

  testutil::TempDir temp;
  ReshadeFolders folders;
  std::wstring binaries;
  std::unique_ptr<ReshadeEffectTable> table;
};

}  // namespace reshade_test
