// Applies image-quality levels and engine switches to the game by rewriting
// keys of its three Unreal Engine ini files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "optimize/ue4_key_table.h"
#include "optimize/ue4_quality_tables.h"

// Every operation that writes returns true only when every write it made
// reached the file; false also when the game's config folder is unknown, in
// which case nothing is written anywhere. Callers may ignore the result.
class CUnrealEngine4Mgr {
 public:
  // Works on the game's files under the local application-data folder,
  // through the process-wide key table.
  CUnrealEngine4Mgr();
  // Works on the game's files under |appDataFolder| instead (it stands for
  // the local application-data folder), through a key table of its own.
  explicit CUnrealEngine4Mgr(const std::wstring& appDataFolder);
  CUnrealEngine4Mgr(const CUnrealEngine4Mgr&) = delete;
  CUnrealEngine4Mgr& operator=(const CUnrealEngine4Mgr&) = delete;
  virtual ~CUnrealEngine4Mgr();

  // Level setters: an index at or above the group's level count selects the
  // group's last level (so -1 does too).
  bool SetAntiAliasingLevel(uint32_t index);
  bool SetPostProcessLevel(uint32_t index);
  bool SetShadowLevel(uint32_t index);
  bool SetTextureLevel(uint32_t index);
  bool SetEffectsLevel(uint32_t index);
  bool SetFoliageLevel(uint32_t index);
  bool SetViewDistanceLevel(uint32_t index);

  // Writes "ScreenScale": 0 means 100, 1..49 means 50, above 200 means 200.
  bool SetScreenScale(uint32_t percent);

  // Switches: non-zero applies the on side, zero the off side.
  bool EnableParallelMeshTasks(int32_t enable);
  bool EnableGpuOptimization(int32_t enable);
  bool EnableBenchmarkScoreTuning(int32_t enable);
  bool EnableCpuOptimization(int32_t enable);
  bool EnableEngineOptimization(int32_t enable);
  bool EnableAudioOptimization(int32_t enable);
  bool EnableHighPerformanceMode(int32_t enable);
  bool EnableOcclusionOptimization(int32_t enable);
  bool DisableCharacterCapture(int32_t enable);

  // Writes "FullscreenMode": 0, 1 or 2; anything else is written as 1.
  bool SetFullscreenMode(uint32_t mode);
  // The game's "FullscreenMode"; |defaultMode| when the file, the key or a
  // number in it is missing (an empty value reads as 0).
  int32_t GetFullscreenMode(int32_t defaultMode);

  // Writes the setting's values in key-name order, then deletes its removals.
  // Missing game files are created from their defaults first.
  bool Apply(const Ue4Setting& setting);
  // Creates each missing game ini file with its default contents; an existing
  // file is never touched. False when a missing file couldn't be created.
  bool EnsureDefaultFiles();

  Ue4KeyTable& keyTable() { return *table_; }

 private:
  void Build();
  bool ApplyLevel(Ue4Setting* levels, size_t count, uint32_t index);
  bool ApplySwitch(Ue4Switch which, int32_t enable);

  std::unique_ptr<Ue4KeyTable> ownTable_;  // only with a folder of its own
  Ue4KeyTable* table_;

  std::array<Ue4Setting, 5> antiAliasing_;
  std::array<Ue4Setting, 3> postProcess_;
  std::array<Ue4Setting, 5> shadow_;
  std::array<Ue4Setting, 3> texture_;
  std::array<Ue4Setting, 5> effects_;
  std::array<Ue4Setting, 2> foliage_;
  std::array<Ue4Setting, 4> viewDistance_;
  // Index 0 the off side, 1 the on side; in Ue4Switch order.
  std::array<std::array<Ue4Setting, 2>, kUe4SwitchCount> switches_;
};
