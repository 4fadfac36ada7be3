// Installs and removes ReShade for the game and switches its effects on and
// off through the "Techniques" list of the active preset file.
#pragma once

#include <initializer_list>
#include <list>

#include "base/local_config.h"
#include "optimize/reshade_effect_table.h"

// While the game folder is unknown (empty effect table) every operation does
// nothing and reports false. Callers may ignore every result.
class CReshadeMgr {
 public:
  // Works through the process-wide effect table (built on first use).
  CReshadeMgr();
  // Works through |table|, which must outlive the manager.
  explicit CReshadeMgr(ReshadeEffectTable& table);
  CReshadeMgr(const CReshadeMgr&) = delete;
  CReshadeMgr& operator=(const CReshadeMgr&) = delete;
  virtual ~CReshadeMgr();

  // Removes the previous installation, writes the game's "dxgi.ini" from the
  // template and copies ReShade's base files, recording what it put into the
  // game folder in "install_record.txt" beside the preset. False, with
  // nothing touched, when the template is missing, empty or malformed, or
  // when the game folder holds a "dxgi.dll" or "dxgi.ini" that is not ours;
  // false also when the record or the game's "dxgi.ini" can't be written.
  // Ours: the record names the file and it still holds what we wrote, or,
  // for "dxgi.ini", it still names the preset we wrote into it.
  bool InstallBase();
  // Copies each effect's files and puts its name into "Techniques" (once),
  // merging its settings into the preset. The list is edited as bytes: other
  // names and every other byte of the preset stay as they are. False when
  // the preset can't be edited (unreadable, UTF-16: nothing is copied then),
  // the data folder can't be created or a copy fails; that effect's name is
  // then not added.
  bool AddEffects(std::list<ReshadeEffect>& effects);
  // Takes each effect's name, with one ",", out of "Techniques"; files and
  // settings stay. False when the preset couldn't be read or rewritten (a
  // UTF-16 preset is left as it is).
  bool RemoveEffects(std::list<ReshadeEffect> effects);
  // Deletes our base files (never someone else's "dxgi.dll"/"dxgi.ini"), the
  // shader folder and the preset; the record keeps only files of ours that
  // couldn't be deleted. True when the preset file was deleted.
  bool UninstallFiles();
  bool Uninstall();

  // Each starts from a fresh base installation; nothing happens after a
  // failed one.
  void ApplyPresetLow();     // HDR
  void ApplyPresetMedium();  // HDR, AmbientLight, Clarity
  void ApplyPresetHigh();    // AdaptiveSharpen, HDR, AmbientLight, Clarity, FXAA

  void EnableAdaptiveSharpen(bool on);
  void EnableCurves(bool on);
  void EnableDOF(bool on);
  void EnableDPX(bool on);
  void EnableMagicBloom(bool on);
  void EnableSurfaceBlur(bool on);
  void EnableAmbientLight(bool on);
  void EnableClarity(bool on);
  void EnableFXAA(bool on);
  void EnableSMAA(bool on);
  void EnableHDR(bool on);
  void EnableFakeMotionBlur(bool on);
  void EnableFilmicPass(bool on);
  void EnableGaussianBlur(bool on);
  void EnableLevels(bool on);
  // Technicolor and Technicolor2 together.
  void EnableTechnicolor(bool on);

  // Switches off MagicBloom, AmbientLight, Clarity and SMAA.
  void DisableEffectGroup();

  ReshadeEffectTable& table() { return *table_; }

 private:
  void Toggle(std::initializer_list<ReshadeEffectIndex> records, bool on);
  std::list<ReshadeEffect> Records(std::initializer_list<ReshadeEffectIndex> records) const;

  ReshadeEffectTable* table_;
  base::CLocalConfigMgr* preset_;  // inside the table
};
