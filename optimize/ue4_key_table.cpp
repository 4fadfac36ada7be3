/*
 * Builds the table of game ini keys. Each row from kUe4KeyRows gets its section name and a pointer
 * to whichever of the table's three file objects holds that section, with the file paths formed
 * under the given application-data folder. GetUe4KeyTable creates one process-wide table under the
 * local application-data folder on its first call and registers its destruction at exit.
 * Ue4KeyLess orders descriptors in the setting maps by key name.
 */
#include "optimize/ue4_key_table.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <mutex>

#include "base/file_util.h"

const wchar_t kUe4EngineIniPath[] = L"TslGame\\Saved\\Config\\WindowsNoEditor\\Engine.ini";
const wchar_t kUe4GameUserSettingsIniPath[] =
    L"TslGame\\Saved\\Config\\WindowsNoEditor\\GameUserSettings.ini";
const wchar_t kUe4ScalabilityIniPath[] =
    L"TslGame\\Saved\\Config\\WindowsNoEditor\\Scalability.ini";

namespace {

const wchar_t* SectionName(Ue4Section s) {
  switch (s) {
    case Ue4Section::kRenderer:
      return L"/script/engine.renderersettings";
    case Ue4Section::kGroups:
      return L"ScalabilityGroups";
    case Ue4Section::kUserSettings:
      return L"/Script/TslGame.TslGameUserSettings";
    case Ue4Section::kInput:
      return L"/Script/Engine.InputSettings";
    case Ue4Section::kEngine:
      return L"/script/engine.engine";
    case Ue4Section::kScalability:
      return L"ScalabilitySettings";
  }
  // Reached only for a value outside the enumerators; the row then gets an empty section name.
  return L"";
}

// A section lives in one file only.
Ue4File FileOfSection(Ue4Section s) {
  // kRenderer, kInput and kEngine fall to the default and so live in Engine.ini.
  switch (s) {
    case Ue4Section::kGroups:
    case Ue4Section::kUserSettings:
      return Ue4File::kGameUserSettings;
    case Ue4Section::kScalability:
      return Ue4File::kScalability;
    default:
      return Ue4File::kEngine;
  }
}

// Path of a game file under a folder standing for the local application-data
// folder; empty when either part is empty.
std::wstring IniPathUnder(const std::wstring& folder, const std::wstring& relative) {
  if (relative.empty() || folder.empty()) return std::wstring();
  std::wstring path = folder;
  // A folder already ending in either slash gets no second one: "C:\Data" and "C:\Data\" both give
  // "C:\Data\TslGame\...".
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + relative;
}

Ue4KeyTable* g_table = nullptr;
std::once_flag g_tableOnce;

void AtExitDestroyUe4KeyTable() { DestroyUe4KeyTable(); }

}  // namespace

bool Ue4KeyLess::operator()(const Ue4KeyDescriptor& a, const Ue4KeyDescriptor& b) const {
  const std::wstring& x = a.key;
  const std::wstring& y = b.key;
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned cx = static_cast<uint16_t>(x[i]);
    const unsigned cy = static_cast<uint16_t>(y[i]);
    if (cx != cy) return cx < cy;
  }
  // A key that is a prefix of the other sorts first: "r.SSR" comes before "r.SSR.Quality". Because
  // only the name counts, the two "bEnableMouseSmoothing" rows compare equal and share one map
  // entry.
  return x.size() < y.size();
}

Ue4KeyTable::Ue4KeyTable(const std::wstring& appDataFolder)
    : engine_(IniPathUnder(appDataFolder, kUe4EngineIniPath)),
      gameUserSettings_(IniPathUnder(appDataFolder, kUe4GameUserSettingsIniPath)),
      scalability_(IniPathUnder(appDataFolder, kUe4ScalabilityIniPath)) {
  // The file members are fully constructed before this body runs, so the row pointers stay valid
  // for the table's whole life.
  for (size_t i = 0; i < kRowCount; ++i) {
    rows_[i].file = &file(FileOfSection(kUe4KeyRows[i].section));
    rows_[i].section = SectionName(kUe4KeyRows[i].section);
    rows_[i].key = kUe4KeyRows[i].key;
  }
}

base::CLocalConfigMgr& Ue4KeyTable::file(Ue4File which) {
  switch (which) {
    case Ue4File::kGameUserSettings:
      return gameUserSettings_;
    case Ue4File::kScalability:
      return scalability_;
    default:
      return engine_;
  }
}

std::wstring BuildUe4IniPath(const std::wstring& relativePath) {
  if (relativePath.empty()) return std::wstring();
  return IniPathUnder(base::GetSpecialFolder(CSIDL_LOCAL_APPDATA), relativePath);
}

Ue4KeyTable& GetUe4KeyTable() {
  // The atexit registration sits inside call_once, so the destroyer is registered only once.
  std::call_once(g_tableOnce, [] {
    g_table = new Ue4KeyTable(base::GetSpecialFolder(CSIDL_LOCAL_APPDATA));
    std::atexit(AtExitDestroyUe4KeyTable);
  });
  return *g_table;
}

void DestroyUe4KeyTable() {
  delete g_table;
  g_table = nullptr;
}
