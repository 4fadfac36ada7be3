#include "optimize/ue4_quality_tables.h"

#include <cstdint>

namespace {

// A cell without text deletes the key at that level.
constexpr const wchar_t* kDel = nullptr;
constexpr size_t kMaxLevels = 5;

// One key of a group: its key-table row and its text at each level.
struct LevelRow {
  uint8_t row;
  const wchar_t* cells[kMaxLevels];
};

const LevelRow kAntiAliasing[] = {
    {0, {kDel, L"0", L"4", L"6", L"6"}},   {1, {kDel, L"32", L"3", L"5", L"5"}},
    {2, {kDel, kDel, kDel, kDel, L"4"}},   {3, {kDel, kDel, kDel, kDel, L"1"}},
    {4, {kDel, kDel, kDel, kDel, L"1.0"}}, {5, {kDel, L"0", L"0", L"0", L"0"}},
};

const LevelRow kPostProcess[] = {
    {6, {kDel, L"0", L"0"}},      {7, {kDel, kDel, L"3"}},    {8, {kDel, kDel, L"-1"}},
    {9, {kDel, kDel, L"2"}},      {10, {kDel, kDel, L"1.5"}}, {11, {kDel, L"0", L"2"}},
    {12, {kDel, L"300", L"400"}}, {13, {kDel, L"0", L"2"}},   {14, {kDel, L"0", L"1"}},
    {15, {kDel, kDel, L"3"}},     {16, {kDel, L"0", L"5"}},   {17, {kDel, L"0", L"3"}},
    {18, {kDel, L"1", L"2"}},     {19, {kDel, kDel, L"1"}},   {20, {kDel, L"0", kDel}},
    {21, {kDel, L"0", kDel}},
};

// Row 29 ("r.Shadow.TexelsPerPixelSpotlight") belongs to no level.
const LevelRow kShadow[] = {
    {22, {kDel, L"0", L"0", L"0", L"0"}},    {23, {kDel, L"0", L"1", L"2", L"3"}},
    {24, {kDel, L"0", kDel, kDel, kDel}},    {25, {kDel, L"8", kDel, kDel, kDel}},
    {26, {kDel, L"0.10", kDel, kDel, kDel}}, {27, {kDel, L"0.10", kDel, kDel, kDel}},
    {28, {kDel, L"0", kDel, kDel, kDel}},
};

const LevelRow kTexture[] = {
    {30, {kDel, L"0", L"0"}},
    {31, {kDel, L"0", kDel}},
    {32, {kDel, kDel, L"0"}},
};

const LevelRow kEffects[] = {
    {33, {kDel, L"0", L"0", L"0", L"0"}}, {34, {kDel, L"0", L"4", L"32", L"64"}},
    {35, {kDel, L"1", L"4", L"5", L"5"}}, {36, {kDel, L"0", L"0", L"2", L"2"}},
    {37, {kDel, L"0", L"0", L"1", L"1"}}, {38, {kDel, L"0", L"0", L"2", L"2"}},
    {39, {kDel, L"0", L"0", L"1", L"1"}}, {40, {kDel, kDel, kDel, kDel, L"1"}},
    {41, {kDel, L"0", kDel, kDel, kDel}}, {42, {kDel, L"0", kDel, kDel, kDel}},
    {43, {kDel, L"0", kDel, kDel, kDel}},
};

const LevelRow kFoliage[] = {
    {44, {kDel, L"0"}},
};

const LevelRow kViewDistance[] = {
    {45, {kDel, L"0", L"0", L"0"}},      {46, {kDel, L"0", L"0.40", L"0.40"}},
    {47, {kDel, kDel, kDel, L"128.00"}}, {48, {kDel, kDel, kDel, L"2000.00"}},
    {49, {kDel, kDel, kDel, L"16"}},     {50, {kDel, kDel, kDel, L"1024"}},
    {51, {kDel, kDel, kDel, L"512"}},    {52, {kDel, kDel, kDel, L"True"}},
};

struct GroupData {
  const LevelRow* rows;
  size_t rowCount;
  size_t levelCount;
};

template <size_t N>
constexpr GroupData Group(const LevelRow (&rows)[N], size_t levels) {
  return GroupData{rows, N, levels};
}

// In Ue4Group order.
const GroupData kGroups[kUe4GroupCount] = {
    Group(kAntiAliasing, 5), Group(kPostProcess, 3), Group(kShadow, 5),       Group(kTexture, 3),
    Group(kEffects, 5),      Group(kFoliage, 2),     Group(kViewDistance, 4),
};

// One key of a switch and the text its on side writes.
struct SwitchRow {
  uint8_t row;
  const wchar_t* on;
};

const SwitchRow kScreenScale[] = {{54, L"100"}};
const SwitchRow kParallelMeshTasks[] = {{58, L"1536"}};
const SwitchRow kGpuOptimization[] = {
    {59, L"1"}, {60, L"32"}, {61, L"1"}, {62, L"145"}, {63, L"59"},
};
const SwitchRow kBenchmarkScoreTuning[] = {
    {64, L"1"}, {65, L"0.785321"}, {66, L"0.05"},       {67, L"4"},
    {68, L"0"}, {69, L"0"},        {70, L"398.564972"}, {71, L"168.616821"},
};
const SwitchRow kCpuOptimization[] = {
    {72, L"0"},
    {73, L"-1.00"},
    {74, L"-1.00"},
    {75, L"1"},
};
const SwitchRow kEngineOptimization[] = {
    {76, L"False"},
    {77, L"0"},
    {78, L"768"},
    {79, L"10"},
    {80, L"0"},
    {81, L"0"},
    {82, L"0"},
    {83, L"0"},
    {84, L"False"},
    {85, L"False"},
    {86, L"0.3"},
    {87, L"0.1"},
    {88, L"2.0"},
    {89, L"1.0"},
    {90, L"True"},
    {91, L"False"},
    {92, L"False"},
    {93, L"False"},
    {94, L"False"},
    {95, L"True"},
    {96, L"1"},
    {97, L"0"},
    {98, L"0"},
    {99, L"0"},
    {100, L"0"},
    {101, L"c"},
    {102, L"2"},
    {103, L"100"},
    {104, L"2"},
    {105, L"-1.00"},
    {106, L"-1.00"},
    {107, L"-1.00"},
    {108, L"-1.00"},
    {109, L"1"},
    {110, L"1"},
    {111, L"1"},
    {112, L"0"},
    {113, L"1"},
    {114, L"False"},
    {115, L"False"},
    {116, L"0"},
    {117, L"0"},
    {118, L"1"},
    {119, L"0"},
    {120, L"0"},
    {121, L"0"},
    {122, L"100 100 100 100"},
};
const SwitchRow kAudioOptimization[] = {
    {123, L"True"}, {124, L"512"},   {125, L"0"},    {126, L"True"},  {127, L"256"},
    {128, L"256"},  {129, L"256"},   {130, L"256"},  {131, L"0.00"},  {132, L"64"},
    {133, L"256"},  {134, L"False"}, {135, L"128"},  {136, L"64"},    {137, L"7.1"},
    {138, L"256"},  {139, L"512"},   {140, L"True"}, {141, L"False"}, {142, L"64"},
};
const SwitchRow kHighPerformanceMode[] = {
    {143, L"1"},   {144, L"1"}, {145, L"1"}, {146, L"1"}, {147, L"0"},  {148, L"3"}, {149, L"12"},
    {150, L"0"},   {151, L"1"}, {152, L"0"}, {153, L"0"}, {154, L"10"}, {155, L"0"}, {156, L"30"},
    {157, L"120"}, {158, L"1"}, {159, L"0"}, {160, L"1"}, {161, L"1"},  {162, L"0"},
};
const SwitchRow kOcclusionOptimization[] = {{163, L"1"}, {164, L"2"}, {165, L"1"}};
const SwitchRow kCharacterCapture[] = {{57, L"False"}};

struct SwitchData {
  const SwitchRow* rows;
  size_t rowCount;
  bool offWritesToo;  // the off side writes the same values instead of deleting
};

template <size_t N>
constexpr SwitchData Switch(const SwitchRow (&rows)[N], bool offWritesToo = false) {
  return SwitchData{rows, N, offWritesToo};
}

// In Ue4Switch order.
const SwitchData kSwitches[kUe4SwitchCount] = {
    Switch(kScreenScale, true),    Switch(kParallelMeshTasks),   Switch(kGpuOptimization),
    Switch(kBenchmarkScoreTuning), Switch(kCpuOptimization),     Switch(kEngineOptimization),
    Switch(kAudioOptimization),    Switch(kHighPerformanceMode), Switch(kOcclusionOptimization),
    Switch(kCharacterCapture),
};

// Adds one key: written with |text|, or deleted when there is none.
void AddKey(const Ue4KeyTable& table, size_t row, const wchar_t* text, Ue4Setting* setting) {
  if (text)
    setting->values[table.row(row)] = text;
  else
    setting->removals.push_back(table.row(row));
}

}  // namespace

size_t Ue4GroupLevelCount(Ue4Group group) { return kGroups[static_cast<size_t>(group)].levelCount; }

Ue4Setting BuildUe4LevelSetting(const Ue4KeyTable& table, Ue4Group group, size_t level) {
  Ue4Setting setting;
  const GroupData& data = kGroups[static_cast<size_t>(group)];
  if (level >= data.levelCount) return setting;
  for (size_t i = 0; i < data.rowCount; ++i)
    AddKey(table, data.rows[i].row, data.rows[i].cells[level], &setting);
  return setting;
}

Ue4Setting BuildUe4SwitchSetting(const Ue4KeyTable& table, Ue4Switch which, bool on) {
  Ue4Setting setting;
  const SwitchData& data = kSwitches[static_cast<size_t>(which)];
  const bool write = on || data.offWritesToo;
  for (size_t i = 0; i < data.rowCount; ++i)
    AddKey(table, data.rows[i].row, write ? data.rows[i].on : kDel, &setting);
  return setting;
}
