#include "optimize/reshade_mgr.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "base/string_util.h"

namespace {

constexpr char kTechniques[] = "Techniques";
// Beside the preset, in the program's common data folder: which files of the
// game folder we put there, so that they are known as ours even after the
// program moved, shipped other files or ReShade rewrote its ini.
constexpr wchar_t kInstallRecordName[] = L"install_record.txt";

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// FNV-1a: tells our own copies from other files, not meant against forgery.
uint64_t ContentHash(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string HashText(uint64_t hash) {
  return base::FormatString("%08x%08x", static_cast<unsigned>(hash >> 32),
                            static_cast<unsigned>(hash & 0xFFFFFFFFu));
}

bool ParseHash(const std::string& text, uint64_t* hash) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  *hash = value;
  return true;
}

// What an installation put into the game folder: the preset its "dxgi.ini"
// names, and each file with the hash of what was written. A path may appear
// more than once (a file that could not be removed, then a newer copy).
struct InstallRecord {
  std::wstring preset;
  std::vector<std::pair<std::wstring, uint64_t>> files;
};

// UTF-8 lines "preset<TAB>path" and "file<TAB>hash<TAB>path". False when
// there is no readable record; lines it can't parse are passed over.
bool ReadRecord(const std::wstring& path, InstallRecord* record) {
  *record = InstallRecord();
  std::string bytes;
  if (base::ReadWholeFile(path, bytes) != base::ReadResult::kOk) return false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string kind = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (kind == "preset") {
      record->preset = base::MultiByteToWide(rest, CP_UTF8);
    } else if (kind == "file") {
      size_t second = rest.find('\t');
      uint64_t hash = 0;
      if (second == std::string::npos || !ParseHash(rest.substr(0, second), &hash)) continue;
      std::wstring file = base::MultiByteToWide(rest.substr(second + 1), CP_UTF8);
      if (!file.empty()) record->files.emplace_back(file, hash);
    }
  }
  return true;
}

bool WriteRecord(const std::wstring& path, const InstallRecord& record) {
  std::string bytes = "preset\t" + base::WideToMultiByte(record.preset, CP_UTF8) + "\r\n";
  for (const auto& file : record.files)
    bytes += "file\t" + HashText(file.second) + "\t" + base::WideToMultiByte(file.first, CP_UTF8) +
             "\r\n";
  return base::WriteFileBytes(path, bytes);
}

// True when one "key=value" line of |ini| lists |preset| among its
// comma-separated values (ASCII case and surrounding blanks aside).
bool IniNamesPreset(const std::string& ini, const std::wstring& preset) {
  const std::string wanted = base::WideToMultiByte(base::ToLower(preset), CP_ACP);
  if (wanted.empty()) return false;
  size_t pos = 0;
  while (pos < ini.size()) {
    size_t end = ini.find('\n', pos);
    if (end == std::string::npos) end = ini.size();
    size_t equals = ini.find('=', pos);
    size_t start = equals != std::string::npos && equals < end ? equals + 1 : end;
    while (start < end) {
      size_t comma = ini.find(',', start);
      if (comma == std::string::npos || comma > end) comma = end;
      size_t first = ini.find_first_not_of(" \t\r", start);
      size_t last = ini.find_last_not_of(" \t\r", comma - 1);
      if (first < comma && last != std::string::npos && last >= first) {
        std::string item = ini.substr(first, last - first + 1);
        for (char& c : item)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (item == wanted) return true;
      }
      start = comma + 1;
    }
    pos = end + 1;
  }
  return false;
}

// Whether the file at |path| in the game folder is one we installed: the
// record names it and its bytes are what we wrote or, for ReShade's own
// ini that ReShade rewrites, it still names the preset we gave it.
bool IsOurs(const InstallRecord& record, bool haveRecord, const std::wstring& path, bool isIni) {
  if (!haveRecord) return false;
  bool recorded = false;
  std::string bytes;
  bool read = false;
  for (const auto& file : record.files) {
    if (!SamePath(file.first, path)) continue;
    if (!read && base::ReadWholeFile(path, bytes) != base::ReadResult::kOk) return false;
    read = true;
    recorded = true;
    if (ContentHash(bytes) == file.second) return true;
  }
  return recorded && isIni && IniNamesPreset(bytes, record.preset);
}

// "Techniques" holds names joined by ",", in whatever encoding ReShade or a
// person wrote them; the list is edited as bytes so that every name we don't
// touch keeps its bytes. Our own names are ASCII.
struct Piece {
  size_t begin;
  size_t end;  // before the "," that ends it, or the value's end
};

std::vector<Piece> SplitPieces(const std::string& value) {
  std::vector<Piece> pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = value.find(',', start);
    if (comma == std::string::npos) {
      pieces.push_back({start, value.size()});
      return pieces;
    }
    pieces.push_back({start, comma});
    start = comma + 1;
  }
}

// A piece names |name| with any blanks around it.
bool PieceIs(const std::string& value, const Piece& piece, const std::string& name) {
  size_t first = piece.begin;
  size_t last = piece.end;
  while (first < last && (value[first] == ' ' || value[first] == '\t')) ++first;
  while (last > first && (value[last - 1] == ' ' || value[last - 1] == '\t')) --last;
  return value.compare(first, last - first, name) == 0;
}

bool HasName(const std::string& value, const std::string& name) {
  for (const Piece& piece : SplitPieces(value))
    if (PieceIs(value, piece, name)) return true;
  return false;
}

// |name| after the last name; an empty last piece (a trailing ",") takes it.
std::string AppendName(const std::string& value, const std::string& name) {
  if (value.empty() || value.back() == ',') return value + name;
  return value + "," + name;
}

// The pieces that don't name |name|, joined again: each goes with one ",".
std::string RemoveName(const std::string& value, const std::string& name) {
  std::string out;
  bool first = true;
  for (const Piece& piece : SplitPieces(value)) {
    if (PieceIs(value, piece, name)) continue;
    if (!first) out += ',';
    out.append(value, piece.begin, piece.end - piece.begin);
    first = false;
  }
  return out;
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

// ReShade's base files that go into the game folder, as (destination, source)
// pairs; the ini's source is the template.
struct GameFile {
  std::wstring path;
  std::wstring source;
  bool isIni;
};

std::vector<GameFile> GameFiles(const ReshadeEffectTable& table) {
  std::vector<GameFile> files;
  const ReshadeEffect& core = table.effects[kReshadeBase];
  for (const ReshadeFilePair& pair : core.files)
    if (!base::StartsWith(pair.second, table.shaderFolder))  // our own folder
      files.push_back(GameFile{pair.second, pair.first, false});
  for (const ReshadeFilePair& pair : core.iniFiles)
    files.push_back(GameFile{pair.second, pair.first, true});
  return files;
}

// Empty when the preset has no folder: nothing may land in the working folder.
std::wstring RecordPath(const ReshadeEffectTable& table) {
  const std::wstring preset = table.preset.GetPath();
  const size_t slash = preset.rfind(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  return preset.substr(0, slash + 1) + kInstallRecordName;
}

}  // namespace

CReshadeMgr::CReshadeMgr() : CReshadeMgr(GetReshadeEffectTable()) {}

CReshadeMgr::CReshadeMgr(ReshadeEffectTable& table) : table_(&table), preset_(&table.preset) {}

CReshadeMgr::~CReshadeMgr() = default;

bool CReshadeMgr::InstallBase() {
  if (!table_->ready()) return false;
  std::wstring ini;
  if (!FormatGameIni(*table_, &ini)) return false;
  const std::wstring recordPath = RecordPath(*table_);
  InstallRecord record;
  bool haveRecord = ReadRecord(recordPath, &record);
  const std::vector<GameFile> gameFiles = GameFiles(*table_);
  for (const GameFile& file : gameFiles)
    if (Exists(file.path) && !IsOurs(record, haveRecord, file.path, file.isIni)) return false;

  UninstallFiles();
  // The record comes first: files we can't recognise later would stay
  // foreign for good. It keeps what the removal couldn't delete.
  ReadRecord(recordPath, &record);
  record.preset = preset_->GetPath();
  const std::string iniBytes = base::WideToMultiByte(ini, CP_ACP);
  for (const GameFile& file : gameFiles) {
    std::string bytes;
    if (file.isIni)
      bytes = iniBytes;
    else if (base::ReadWholeFile(file.source, bytes) != base::ReadResult::kOk)
      continue;  // nothing to copy, so nothing of ours to recognise
    record.files.emplace_back(file.path, ContentHash(bytes));
  }
  if (!WriteRecord(recordPath, record)) return false;

  const ReshadeEffect& core = table_->effects[kReshadeBase];
  if (!base::WriteFileBytes(core.iniFiles.front().second, iniBytes)) return false;
  for (const ReshadeFilePair& pair : core.files)
    base::CopyFileCreatingDir(pair.first, pair.second, false);
  return true;
}

bool CReshadeMgr::AddEffects(std::list<ReshadeEffect>& effects) {
  if (!table_->ready()) return false;
  const std::wstring presetPath = preset_->GetPath();
  using Read = base::CLocalConfigMgr::PreambleRead;
  std::string value;
  // A preset we can't edit (UTF-16 or behind its mark, locked) gets nothing
  // copied for it.
  if (base::CLocalConfigMgr::ReadPreambleBytes(presetPath, kTechniques, &value) == Read::kRefused)
    return false;
  if (!base::CreateDirectoryTree(table_->dataFolder)) return false;
  // The list is read once: merging settings puts the preamble back as it
  // was, so after each write the file holds what |value| holds.
  for (const ReshadeEffect& effect : effects) {
    for (const ReshadeFilePair& pair : effect.files)
      if (!CopyFileW(pair.first.c_str(), pair.second.c_str(), FALSE)) return false;
    if (effect.iniFiles.empty() || effect.name.empty()) continue;
    const std::string name = base::WideToMultiByte(effect.name, CP_UTF8);
    if (HasName(value, name)) continue;
    std::string added = AppendName(value, name);
    if (!base::CLocalConfigMgr::WritePreambleBytes(kTechniques, added, presetPath)) return false;
    value = std::move(added);
    preset_->MergeFrom(effect.iniFiles.front().first);
  }
  return true;
}

bool CReshadeMgr::RemoveEffects(std::list<ReshadeEffect> effects) {
  if (!table_->ready()) return false;
  const std::wstring presetPath = preset_->GetPath();
  std::string value;
  if (base::CLocalConfigMgr::ReadPreambleBytes(presetPath, kTechniques, &value) ==
      base::CLocalConfigMgr::PreambleRead::kRefused)
    return false;
  std::string left = value;
  for (const ReshadeEffect& effect : effects)
    if (!effect.name.empty()) left = RemoveName(left, base::WideToMultiByte(effect.name, CP_UTF8));
  if (left == value) return true;  // nothing of ours to take out
  return base::CLocalConfigMgr::WritePreambleBytes(kTechniques, left, presetPath);
}

bool CReshadeMgr::UninstallFiles() {
  if (!table_->ready()) return false;
  const ReshadeEffect& core = table_->effects[kReshadeBase];
  for (const ReshadeFilePair& pair : core.files)
    if (base::StartsWith(pair.second, table_->shaderFolder)) DeleteFileW(pair.second.c_str());
  const std::wstring recordPath = RecordPath(*table_);
  InstallRecord record;
  if (ReadRecord(recordPath, &record)) {
    // Files of ours that can't be deleted (a running game holds its loader)
    // stay in the record.
    InstallRecord left;
    left.preset = record.preset;
    for (const GameFile& file : GameFiles(*table_)) {
      if (!Exists(file.path) || !IsOurs(record, true, file.path, file.isIni)) continue;
      if (DeleteFileW(file.path.c_str())) continue;
      for (const auto& entry : record.files)
        if (SamePath(entry.first, file.path)) left.files.push_back(entry);
    }
    if (left.files.empty())
      DeleteFileW(recordPath.c_str());
    else
      WriteRecord(recordPath, left);
  }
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
