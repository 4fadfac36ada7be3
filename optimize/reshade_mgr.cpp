#include "optimize/reshade_mgr.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/string_util.h"

namespace {

constexpr wchar_t kTechniques[] = L"Techniques";

// Whole file as bytes; false when it can't be opened or read.
bool ReadAll(const std::wstring& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[16384];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr) != FALSE) && read > 0)
    bytes->append(buffer, read);
  CloseHandle(file);
  return ok;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when |path| holds something other than |ours| (also when it can't be
// read, or when we have nothing to compare with): such a file belongs to
// somebody else and is left alone.
bool IsForeign(const std::wstring& path, bool haveOurs, const std::string& ours) {
  if (!Exists(path)) return false;
  std::string bytes;
  return !haveOurs || !ReadAll(path, &bytes) || bytes != ours;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "Techniques" as whole names: empty pieces (stray commas) and the blanks
// around a name are dropped.
std::vector<std::wstring> SplitNames(const std::wstring& value) {
  std::vector<std::wstring> names;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(L',', start);
    if (end == std::wstring::npos) end = value.size();
    std::wstring name = value.substr(start, end - start);
    size_t first = name.find_first_not_of(L" \t");
    size_t last = name.find_last_not_of(L" \t");
    if (first != std::wstring::npos) names.push_back(name.substr(first, last - first + 1));
    start = end + 1;
  }
  return names;
}

std::wstring JoinNames(const std::vector<std::wstring>& names) {
  std::wstring value;
  for (const std::wstring& name : names) {
    if (!value.empty()) value += L',';
    value += name;
  }
  return value;
}

// The game's "dxgi.ini" as we write it: the template with the shader folder
// (twice), the data folder and the preset path. False when the template is
// missing, empty or malformed.
bool FormatGameIni(const ReshadeEffectTable& table, std::wstring* text) {
  const ReshadeEffect& core = table.effects[kReshadeBase];
  if (core.iniFiles.empty()) return false;
  std::wstring format;
  if (base::ReadFileText(core.iniFiles.front().first, format) == 0) return false;
  *text = base::FormatWString(format, table.shaderFolder, table.shaderFolder, table.dataFolder,
                              table.preset.GetPath());
  return !text->empty();
}

// Which of ReShade's base files in the game folder are ours: a file there
// counts as ours only when it matches what we install byte for byte.
struct GameFileCheck {
  std::wstring path;
  bool haveOurs;
  std::string ours;
};

std::vector<GameFileCheck> GameFiles(const ReshadeEffectTable& table, bool haveIni,
                                     const std::wstring& ini) {
  std::vector<GameFileCheck> checks;
  const ReshadeEffect& core = table.effects[kReshadeBase];
  for (const ReshadeFilePair& pair : core.files) {
    if (StartsWith(pair.second, table.shaderFolder)) continue;  // our own folder
    GameFileCheck check{pair.second, false, std::string()};
    check.haveOurs = ReadAll(pair.first, &check.ours);
    checks.push_back(check);
  }
  for (const ReshadeFilePair& pair : core.iniFiles)
    checks.push_back(GameFileCheck{pair.second, haveIni, base::WideToMultiByte(ini, 0)});
  return checks;
}

}  // namespace

CReshadeMgr::CReshadeMgr() : CReshadeMgr(GetReshadeEffectTable()) {}

CReshadeMgr::CReshadeMgr(ReshadeEffectTable& table) : table_(&table), preset_(&table.preset) {}

CReshadeMgr::~CReshadeMgr() = default;

bool CReshadeMgr::InstallBase() {
  if (!table_->ready()) return false;
  std::wstring ini;
  if (!FormatGameIni(*table_, &ini)) return false;
  for (const GameFileCheck& check : GameFiles(*table_, true, ini))
    if (IsForeign(check.path, check.haveOurs, check.ours)) return false;

  UninstallFiles();
  const ReshadeEffect& core = table_->effects[kReshadeBase];
  if (!base::WriteFileText(core.iniFiles.front().second, ini, 0)) return false;
  for (const ReshadeFilePair& pair : core.files)
    base::CopyFileCreatingDir(pair.first, pair.second, false);
  return true;
}

bool CReshadeMgr::AddEffects(std::list<ReshadeEffect>& effects) {
  if (!table_->ready()) return false;
  if (!base::CreateDirectoryTree(table_->dataFolder)) return false;
  const std::wstring presetPath = preset_->GetPath();
  for (const ReshadeEffect& effect : effects) {
    for (const ReshadeFilePair& pair : effect.files)
      if (!CopyFileW(pair.first.c_str(), pair.second.c_str(), FALSE)) return false;
    if (effect.iniFiles.empty() || effect.name.empty()) continue;
    std::vector<std::wstring> names = SplitNames(preset_->GetString(L"", kTechniques, L""));
    if (std::find(names.begin(), names.end(), effect.name) != names.end()) continue;
    names.push_back(effect.name);
    if (!base::CLocalConfigMgr::WritePreambleValue(kTechniques, JoinNames(names), presetPath))
      return false;
    preset_->MergeFrom(effect.iniFiles.front().first);
  }
  return true;
}

bool CReshadeMgr::RemoveEffects(std::list<ReshadeEffect> effects) {
  if (!table_->ready()) return false;
  std::vector<std::wstring> names = SplitNames(preset_->GetString(L"", kTechniques, L""));
  size_t before = names.size();
  for (const ReshadeEffect& effect : effects)
    names.erase(std::remove(names.begin(), names.end(), effect.name), names.end());
  if (names.size() == before) return true;  // nothing of ours to take out
  return base::CLocalConfigMgr::WritePreambleValue(kTechniques, JoinNames(names),
                                                   preset_->GetPath());
}

bool CReshadeMgr::UninstallFiles() {
  if (!table_->ready()) return false;
  std::wstring ini;
  bool haveIni = FormatGameIni(*table_, &ini);
  const ReshadeEffect& core = table_->effects[kReshadeBase];
  for (const ReshadeFilePair& pair : core.files)
    if (StartsWith(pair.second, table_->shaderFolder)) DeleteFileW(pair.second.c_str());
  for (const GameFileCheck& check : GameFiles(*table_, haveIni, ini))
    if (!IsForeign(check.path, check.haveOurs, check.ours)) DeleteFileW(check.path.c_str());
  base::DeleteDirectory(table_->shaderFolder);
  return preset_->DeleteConfigFile();
}

bool CReshadeMgr::Uninstall() { return UninstallFiles(); }

void CReshadeMgr::ApplyPresetLow() {
  if (!InstallBase()) return;
  EnableHDR(true);
}

void CReshadeMgr::ApplyPresetMedium() {
  if (!InstallBase()) return;
  EnableHDR(true);
  EnableAmbientLight(true);
  EnableClarity(true);
}

void CReshadeMgr::ApplyPresetHigh() {
  if (!InstallBase()) return;
  std::list<ReshadeEffect> sharpen = Records({kReshadeAdaptiveSharpen});
  AddEffects(sharpen);
  EnableHDR(true);
  EnableAmbientLight(true);
  EnableClarity(true);
  std::list<ReshadeEffect> fxaa = Records({kReshadeFXAA});
  AddEffects(fxaa);
}

void CReshadeMgr::EnableAdaptiveSharpen(bool on) { Toggle({kReshadeAdaptiveSharpen}, on); }
void CReshadeMgr::EnableCurves(bool on) { Toggle({kReshadeCurves}, on); }
void CReshadeMgr::EnableDOF(bool on) { Toggle({kReshadeDOF}, on); }
void CReshadeMgr::EnableDPX(bool on) { Toggle({kReshadeDPX}, on); }
void CReshadeMgr::EnableMagicBloom(bool on) { Toggle({kReshadeMagicBloom}, on); }
void CReshadeMgr::EnableSurfaceBlur(bool on) { Toggle({kReshadeSurfaceBlur}, on); }
void CReshadeMgr::EnableAmbientLight(bool on) { Toggle({kReshadeAmbientLight}, on); }
void CReshadeMgr::EnableClarity(bool on) { Toggle({kReshadeClarity}, on); }
void CReshadeMgr::EnableFXAA(bool on) { Toggle({kReshadeFXAA}, on); }
void CReshadeMgr::EnableSMAA(bool on) { Toggle({kReshadeSMAA}, on); }
void CReshadeMgr::EnableHDR(bool on) { Toggle({kReshadeHDR}, on); }
void CReshadeMgr::EnableFakeMotionBlur(bool on) { Toggle({kReshadeFakeMotionBlur}, on); }
void CReshadeMgr::EnableFilmicPass(bool on) { Toggle({kReshadeFilmicPass}, on); }
void CReshadeMgr::EnableGaussianBlur(bool on) { Toggle({kReshadeGaussianBlur}, on); }
void CReshadeMgr::EnableLevels(bool on) { Toggle({kReshadeLevels}, on); }
void CReshadeMgr::EnableTechnicolor(bool on) {
  Toggle({kReshadeTechnicolor, kReshadeTechnicolor2}, on);
}

void CReshadeMgr::DisableEffectGroup() {
  RemoveEffects(Records({kReshadeMagicBloom}));
  EnableAmbientLight(false);
  EnableClarity(false);
  RemoveEffects(Records({kReshadeSMAA}));
}

void CReshadeMgr::Toggle(std::initializer_list<ReshadeEffectIndex> records, bool on) {
  std::list<ReshadeEffect> effects = Records(records);
  if (on)
    AddEffects(effects);
  else
    RemoveEffects(effects);
}

std::list<ReshadeEffect> CReshadeMgr::Records(
    std::initializer_list<ReshadeEffectIndex> records) const {
  std::list<ReshadeEffect> effects;
  for (ReshadeEffectIndex index : records) effects.push_back(table_->effects[index]);
  return effects;
}
