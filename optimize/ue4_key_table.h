// The game's Unreal Engine ini keys that the program may write or delete,
// and the two small types every game-setting change is made of.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/local_config.h"

// One game ini key. Copies share the file object of the table row they came
// from, so every copy writes through the same three file objects.
struct Ue4KeyDescriptor {
  base::CLocalConfigMgr* file = nullptr;  // not owned
  std::wstring section;
  std::wstring key;
};

// Orders descriptors by key name alone (UTF-16 units as unsigned numbers);
// file and section take no part.
struct Ue4KeyLess {
  bool operator()(const Ue4KeyDescriptor& a, const Ue4KeyDescriptor& b) const;
};

// One prepared change of the game's files: keys to write (with their exact
// value texts, held in key-name order) and keys to delete (in table order).
struct Ue4Setting {
  std::map<Ue4KeyDescriptor, std::wstring, Ue4KeyLess> values;
  std::vector<Ue4KeyDescriptor> removals;
};

// The three game ini files, in table order.
enum class Ue4File { kEngine = 0, kGameUserSettings = 1, kScalability = 2 };

// Paths of the game ini files relative to the local application-data folder.
extern const wchar_t kUe4EngineIniPath[];
extern const wchar_t kUe4GameUserSettingsIniPath[];
extern const wchar_t kUe4ScalabilityIniPath[];

// The fixed table of 167 game ini keys and the three file objects they name.
// Not copyable: the rows point at the table's own file objects.
class Ue4KeyTable {
 public:
  static constexpr size_t kRowCount = 167;
  static constexpr size_t kScreenScaleRow = 54;
  static constexpr size_t kFullscreenModeRow = 166;

  // |appDataFolder| stands for the local application-data folder: the files
  // lie under its "TslGame\Saved\Config\WindowsNoEditor\". An empty folder
  // gives three file objects with empty paths (the table is still complete).
  explicit Ue4KeyTable(const std::wstring& appDataFolder);
  Ue4KeyTable(const Ue4KeyTable&) = delete;
  Ue4KeyTable& operator=(const Ue4KeyTable&) = delete;

  const Ue4KeyDescriptor& row(size_t index) const { return rows_[index]; }
  base::CLocalConfigMgr& file(Ue4File which);

 private:
  // Declared in this order so that the files go first at destruction
  // ("Scalability.ini" first), then the rows from the last down.
  std::array<Ue4KeyDescriptor, kRowCount> rows_;
  base::CLocalConfigMgr engine_;
  base::CLocalConfigMgr gameUserSettings_;
  base::CLocalConfigMgr scalability_;
};

// Full path of a game ini file under the local application-data folder; empty
// when the relative path is empty or the folder can't be determined.
std::wstring BuildUe4IniPath(const std::wstring& relativePath);

// The process-wide table on the local application-data folder, built once on
// first use (thread-safe) and destroyed at program exit.
Ue4KeyTable& GetUe4KeyTable();

// Destroys the process-wide table; run at program exit only.
void DestroyUe4KeyTable();
