/*
 * Builds the table of ReShade files from a constant row list. Each row names an effect and its
 * source files in the data folder, each with a destination kind, and BuildReshadeEffectTable turns
 * them into full source and destination path pairs. Destinations are the shader folder, the game's
 * binaries folder under the Steam folder, or the one preset file. GetReshadeEffectTable builds a
 * single table on first use and keeps it for the process.
 */
#include "optimize/reshade_effect_table.h"

#include <shlobj.h>

#include "base/file_util.h"
#include "optimize/steam_lookup.h"

namespace {

// Appended to the game folder, which ends with a backslash.
constexpr wchar_t kGameBinaries[] = L"TslGame\\Binaries\\Win64\\";

// Where a file goes.
enum class Dest { kShader, kGame, kPreset };

struct FileRow {
  const wchar_t* source;  // in the data folder; null ends the row's list
  Dest dest;
};

// At most three files and three ini files. Unused slots are zero, so their null source is skipped.
struct EffectRow {
  const wchar_t* name;
  FileRow files[3];
  FileRow iniFiles[3];
};

// Every file keeps its name unless it goes into the preset file.
const EffectRow kRows[kReshadeEffectCount] = {
    {L"ReShade",
     {{L"ReShade.fxh", Dest::kShader}, {L"dxgi.dll", Dest::kGame}},
     {{L"dxgi.ini", Dest::kGame}}},
    {L"AdaptiveSharpen",
     {{L"AdaptiveSharpen.fx", Dest::kShader}},
     {{L"AdaptiveSharpen.ini", Dest::kPreset}}},
    {L"Curves",
     {{L"Curves.fx", Dest::kShader}},
     {{L"Curves_Luma.ini", Dest::kPreset},
      {L"Curves_Chroma.ini", Dest::kShader},
      {L"Curves_Both.ini", Dest::kPreset}}},
    {L"DOF", {{L"DOF.fx", Dest::kShader}}, {{L"DOF.ini", Dest::kPreset}}},
    {L"DPX", {{L"DPX.fx", Dest::kShader}}, {{L"DPX.ini", Dest::kPreset}}},
    {L"MagicBloom", {{L"MagicBloom.fx", Dest::kShader}}, {{L"MagicBloom.ini", Dest::kPreset}}},
    {L"SurfaceBlur", {{L"SurfaceBlur.fx", Dest::kShader}}, {{L"SurfaceBlur.ini", Dest::kPreset}}},
    {L"AmbientLight",
     {{L"AmbientLight.fx", Dest::kShader}},
     {{L"AmbientLight.ini", Dest::kPreset}}},
    {L"Clarity", {{L"Clarity.fx", Dest::kShader}}, {{L"Clarity.ini", Dest::kPreset}}},
    {L"FXAA",
     {{L"FXAA.fx", Dest::kShader}, {L"FXAA.fxh", Dest::kShader}},
     {{L"FXAA.ini", Dest::kPreset}}},
    {L"SMAA",
     {{L"SMAA.fx", Dest::kShader}, {L"SMAA.fxh", Dest::kShader}},
     {{L"SMAA.ini", Dest::kPreset}}},
    // The technique is called HDR; its files are FakeHDR.
    {L"HDR", {{L"FakeHDR.fx", Dest::kShader}}, {{L"FakeHDR.ini", Dest::kPreset}}},
    {L"FakeMotionBlur",
     {{L"FakeMotionBlur.fx", Dest::kShader}},
     {{L"FakeMotionBlur.ini", Dest::kPreset}}},
    {L"FilmicPass", {{L"FilmicPass.fx", Dest::kShader}}, {{L"FilmicPass.ini", Dest::kPreset}}},
    {L"GaussianBlur",
     {{L"GaussianBlur.fx", Dest::kShader}},
     {{L"GaussianBlur.ini", Dest::kPreset}}},
    {L"Levels", {{L"Levels.fx", Dest::kShader}}, {{L"Levels.ini", Dest::kPreset}}},
    {L"Technicolor", {{L"Technicolor.fx", Dest::kShader}}, {{L"Technicolor.ini", Dest::kPreset}}},
    {L"Technicolor2",
     {{L"Technicolor2.fx", Dest::kShader}},
     {{L"Technicolor2.ini", Dest::kPreset}}},
};

}  // namespace

// Without a common folder the result is empty, which makes BuildReshadeEffectTable refuse to
// build.
std::wstring MakeCommonDataPath(std::wstring relative) {
  const std::wstring root = base::GetSpecialFolder(CSIDL_COMMON_APPDATA);
  if (root.empty()) return std::wstring();
  return root + L"quorvale\\" + relative;
}

// An empty preset path, shader folder or game folder here leaves the built table empty.
ReshadeFolders DefaultReshadeFolders() {
  ReshadeFolders folders;
  folders.presetFile = MakeCommonDataPath(L"PUBG\\Reshade\\boxShader.ini");
  folders.game = QuerySteamAppInstallDir();
  folders.data = base::GetModuleDirectory() + L"PUBG\\Reshade\\data\\";
  folders.shader = MakeCommonDataPath(L"PUBG\\Reshade\\Shaders\\");
  return folders;
}

void BuildReshadeEffectTable(ReshadeEffectTable& table, const ReshadeFolders& folders) {
  // A folder that is unknown would turn into a path under the working folder.
  if (folders.game.empty() || folders.data.empty() || folders.shader.empty() ||
      table.preset.GetPath().empty())
    return;
  table.dataFolder = folders.data;
  table.shaderFolder = folders.shader;
  const std::wstring binaries = folders.game + kGameBinaries;
  const std::wstring preset = table.preset.GetPath();
  // The result is ignored; a failure shows later, when copies into the folder fail.
  base::CreateDirectoryTree(table.shaderFolder);

  // Every kPreset row maps to the same preset path, so Curves' two preset ini files share one
  // destination.
  auto destination = [&](const FileRow& row) -> std::wstring {
    switch (row.dest) {
      case Dest::kShader:
        return table.shaderFolder + row.source;
      case Dest::kGame:
        return binaries + row.source;
      case Dest::kPreset:
        break;
    }
    return preset;
  };
  // Row i fills effects[i], so kRows must follow ReshadeEffectIndex. Entries are appended, which
  // is why the table must be fresh.
  for (size_t i = 0; i < kReshadeEffectCount; ++i) {
    ReshadeEffect& effect = table.effects[i];
    effect.name = kRows[i].name;
    for (const FileRow& row : kRows[i].files)
      if (row.source) effect.files.emplace_back(table.dataFolder + row.source, destination(row));
    for (const FileRow& row : kRows[i].iniFiles)
      if (row.source) effect.iniFiles.emplace_back(table.dataFolder + row.source, destination(row));
  }
}

// Runs once, so Steam is asked for the game folder only on first use. A game installed later is
// not seen while the process runs.
ReshadeEffectTable& GetReshadeEffectTable() {
  static ReshadeEffectTable table = [] {
    ReshadeFolders folders = DefaultReshadeFolders();
    ReshadeEffectTable built(folders.presetFile);
    BuildReshadeEffectTable(built, folders);
    return built;
  }();
  return table;
}
