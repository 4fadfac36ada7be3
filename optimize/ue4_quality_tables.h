// The quality levels and switches as data: which game ini keys each level or
// switch side writes (and with which text) and which it deletes.
#pragma once

#include <cstddef>

#include "optimize/ue4_key_table.h"

// The seven quality groups, in the manager's member order.
enum class Ue4Group {
  kAntiAliasing,
  kPostProcess,
  kShadow,
  kTexture,
  kEffects,
  kFoliage,
  kViewDistance,
};
constexpr size_t kUe4GroupCount = 7;

// The ten switches, in the manager's member order.
enum class Ue4Switch {
  kScreenScale,
  kParallelMeshTasks,
  kGpuOptimization,
  kBenchmarkScoreTuning,
  kCpuOptimization,
  kEngineOptimization,
  kAudioOptimization,
  kHighPerformanceMode,
  kOcclusionOptimization,
  kCharacterCapture,
};
constexpr size_t kUe4SwitchCount = 10;

// Number of levels of a group (5, 3, 5, 3, 5, 2, 4).
size_t Ue4GroupLevelCount(Ue4Group group);

// The setting object of one level of a group; |level| must be below the
// group's level count (an empty setting otherwise).
Ue4Setting BuildUe4LevelSetting(const Ue4KeyTable& table, Ue4Group group, size_t level);

// The setting object of one side of a switch.
Ue4Setting BuildUe4SwitchSetting(const Ue4KeyTable& table, Ue4Switch which, bool on);
