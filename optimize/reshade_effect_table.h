// Where every ReShade file comes from and goes to: the data folder beside the
// program, the shader folder and preset under the common application-data
// folder, and the game's binaries folder.
#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "base/local_config.h"

using ReshadeFilePair = std::pair<std::wstring, std::wstring>;  // source, destination

// One installable effect: the technique name written into "Techniques", the
// files to copy and its ini files, all as full paths.
struct ReshadeEffect {
  std::wstring name;
  std::list<ReshadeFilePair> files;
  std::vector<ReshadeFilePair> iniFiles;
};

constexpr size_t kReshadeEffectCount = 18;

// Record indexes; record 0 is ReShade itself (its name never goes into
// "Techniques").
enum ReshadeEffectIndex : size_t {
  kReshadeBase = 0,
  kReshadeAdaptiveSharpen,
  kReshadeCurves,
  kReshadeDOF,
  kReshadeDPX,
  kReshadeMagicBloom,
  kReshadeSurfaceBlur,
  kReshadeAmbientLight,
  kReshadeClarity,
  kReshadeFXAA,
  kReshadeSMAA,
  kReshadeHDR,
  kReshadeFakeMotionBlur,
  kReshadeFilmicPass,
  kReshadeGaussianBlur,
  kReshadeLevels,
  kReshadeTechnicolor,
  kReshadeTechnicolor2,
};

// The folders a table is built from. Folders end with a backslash.
struct ReshadeFolders {
  std::wstring game;        // Steam's folder of the game; empty when unknown
  std::wstring data;        // the shipped ReShade files
  std::wstring shader;      // where effect sources are installed
  std::wstring presetFile;  // the active preset "boxShader.ini"
};

// With an unknown game folder the records and both folders stay empty, but
// the preset object still names the preset file.
struct ReshadeEffectTable {
  explicit ReshadeEffectTable(std::wstring presetFile) : preset(std::move(presetFile)) {}

  // False when the game folder was not found: every record is empty then.
  bool ready() const { return !dataFolder.empty() && !effects[kReshadeBase].name.empty(); }

  std::array<ReshadeEffect, kReshadeEffectCount> effects;
  std::wstring dataFolder;
  std::wstring shaderFolder;
  base::CLocalConfigMgr preset;
};

// The common application-data folder + "quorvale\" + |relative|; empty when
// that folder is unknown, so nothing lands relative to the working folder.
std::wstring MakeCommonDataPath(std::wstring relative);

// The folders the program uses: the game folder from Steam, the data folder
// beside the program, the shader folder and preset under the common
// application-data folder.
ReshadeFolders DefaultReshadeFolders();

// Fills |table| (which must be freshly constructed on folders.presetFile) from
// |folders|. With an empty game folder (or any other folder unknown) nothing
// is filled and no folder is created; otherwise the shader folder is created
// (a failure shows later, when copies into it fail).
void BuildReshadeEffectTable(ReshadeEffectTable& table, const ReshadeFolders& folders);

// The process-wide table, built from DefaultReshadeFolders on first use
// (which asks Steam for the game folder).
ReshadeEffectTable& GetReshadeEffectTable();
