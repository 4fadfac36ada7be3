// Prints how long the manager takes to bring fresh game files to the top
// quality with every switch on, against two references:
// - the floor: the same three default files and the same sequence of
//   private-profile calls, recorded from the manager and replayed with no
//   code of ours around them (goal: applying at most 1.1 times the floor);
// - writing the resulting three files directly (the physical limit).
// It also splits applying into the time inside the profile calls, inside the
// writes of the default files, and the rest (our own code).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "bench/common/bench_util.h"
#include "bench/common/files.h"
#include "optimize/unreal_engine4_mgr.h"

namespace {

using bench::Median;
using bench::Now;

constexpr double kGoal = 1.1;
const wchar_t* const kFiles[] = {L"Engine.ini", L"GameUserSettings.ini", L"Scalability.ini"};
const wchar_t kConfigDir[] = L"TslGame\\Saved\\Config\\WindowsNoEditor\\";

std::wstring FreshFolder(int n) { return bench::FreshFolder(L"ue4-bench-" + std::to_wstring(n)); }

// Empty when the file can't be read.
std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  base::ReadFileBytes(path, bytes);
  return bytes;
}

// Everything at its top: the last level of each group, every switch on; one
// step per call of the manager.
using Step = bool (*)(CUnrealEngine4Mgr&);
const Step kSteps[] = {
    [](CUnrealEngine4Mgr& m) { return m.SetAntiAliasingLevel(4); },
    [](CUnrealEngine4Mgr& m) { return m.SetPostProcessLevel(2); },
    [](CUnrealEngine4Mgr& m) { return m.SetShadowLevel(4); },
    [](CUnrealEngine4Mgr& m) { return m.SetTextureLevel(2); },
    [](CUnrealEngine4Mgr& m) { return m.SetEffectsLevel(4); },
    [](CUnrealEngine4Mgr& m) { return m.SetFoliageLevel(1); },
    [](CUnrealEngine4Mgr& m) { return m.SetViewDistanceLevel(3); },
    [](CUnrealEngine4Mgr& m) { return m.SetScreenScale(100); },
    [](CUnrealEngine4Mgr& m) { return m.EnableParallelMeshTasks(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableGpuOptimization(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableBenchmarkScoreTuning(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableCpuOptimization(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableEngineOptimization(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableAudioOptimization(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableHighPerformanceMode(1); },
    [](CUnrealEngine4Mgr& m) { return m.EnableOcclusionOptimization(1); },
    [](CUnrealEngine4Mgr& m) { return m.DisableCharacterCapture(1); },
};
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

bool ApplyAll(CUnrealEngine4Mgr& mgr) {
  bool ok = true;
  for (Step step : kSteps) ok = step(mgr) && ok;
  return ok;
}

// One private-profile call as the manager made it; the path relative to the
// round's folder, and whether it deleted (no value) or wrote.
struct ProfileCall {
  std::wstring section;
  std::wstring key;
  bool remove = false;
  std::wstring value;
  std::wstring relative;
};

// What the recorder saw: every call in order, and the three files as they
// stood before the first call (the manager's default files).
struct Recording {
  std::wstring root;
  std::vector<ProfileCall> calls;
  std::vector<size_t> step_ends;  // the number of calls after each step
  std::vector<std::string> defaults;
  bool foreign_path = false;
};

Recording* g_recording = nullptr;

using WriteProfileFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR);
WriteProfileFn g_real_write = nullptr;

BOOL WINAPI RecordingWrite(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path) {
  Recording& r = *g_recording;
  if (r.calls.empty())
    for (const wchar_t* f : kFiles) r.defaults.push_back(ReadAll(r.root + kConfigDir + f));
  const std::wstring full = path ? path : L"";
  ProfileCall call;
  call.section = section ? section : L"";
  call.key = key ? key : L"";
  call.remove = value == nullptr;
  call.value = value ? value : L"";
  if (full.compare(0, r.root.size(), r.root) == 0)
    call.relative = full.substr(r.root.size());
  else
    r.foreign_path = true;
  r.calls.push_back(call);
  return g_real_write(section, key, value, path);
}

// The import slot of kernel32's |name| in this program, through which the
// statically linked manager calls it; null if not found.
void** FindImportSlot(const char* name) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return nullptr;
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name; ++desc) {
    if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), "kernel32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

bool SetSlot(void** slot, void* value) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
  *slot = value;
  DWORD unused = 0;
  VirtualProtect(slot, sizeof(void*), old, &unused);
  return true;
}

// Applies everything once under |root| with the recorder in the import slot.
bool Record(const std::wstring& root, Recording* out) {
  void** slot = FindImportSlot("WritePrivateProfileStringW");
  if (!slot) return false;
  g_recording = out;
  out->root = root;
  g_real_write = reinterpret_cast<WriteProfileFn>(*slot);
  if (!SetSlot(slot, reinterpret_cast<void*>(&RecordingWrite))) return false;
  bool ok = false;
  {
    CUnrealEngine4Mgr mgr(root);
    ok = true;
    for (Step step : kSteps) {
      ok = step(mgr) && ok;
      out->step_ends.push_back(out->calls.size());
    }
  }
  SetSlot(slot, reinterpret_cast<void*>(g_real_write));
  g_recording = nullptr;
  return ok && !out->calls.empty() && !out->foreign_path && out->defaults.size() == 3;
}

// The floor: the folder, the default files and the recorded calls, nothing
// else. Resolved paths and null values are prepared before the clock starts.
struct Replay {
  std::vector<std::wstring> default_paths;
  std::vector<std::wstring> paths;
  const Recording* recording;
};

// One step's share of the floor: its recorded calls; the first step also
// makes the folder and the default files, as applying does before its first
// key. |files_ms| gets the time of those.
bool RunReplayStep(const std::wstring& folder, const Replay& replay, size_t step,
                   double* files_ms) {
  bool ok = true;
  if (step == 0) {
    const double t0 = Now();
    ok = base::CreateDirectoryTree(folder);
    for (size_t i = 0; i < replay.default_paths.size(); ++i)
      ok = bench::WriteInPlace(replay.default_paths[i], replay.recording->defaults[i]) && ok;
    *files_ms = Now() - t0;
  }
  const std::vector<ProfileCall>& calls = replay.recording->calls;
  const size_t begin = step == 0 ? 0 : replay.recording->step_ends[step - 1];
  for (size_t i = begin; i < replay.recording->step_ends[step]; ++i) {
    ok = WritePrivateProfileStringW(calls[i].section.c_str(), calls[i].key.c_str(),
                                    calls[i].remove ? nullptr : calls[i].value.c_str(),
                                    replay.paths[i].c_str()) != FALSE &&
         ok;
  }
  return ok;
}

// Where applying spends its time, from a run with timers in the import
// slots: the default files first (and the flushes among them), then the
// levels and switches, of which the profile calls are one part.
struct Split {
  double files = 0;
  double flushes = 0;
  double keys = 0;
  double profile = 0;
};

double g_profile_ms = 0;
double g_flush_ms = 0;
using FlushFn = BOOL(WINAPI*)(HANDLE);
FlushFn g_real_flush = nullptr;

BOOL WINAPI TimedWrite(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path) {
  const double t0 = Now();
  const BOOL result = g_real_write(section, key, value, path);
  g_profile_ms += Now() - t0;
  return result;
}

BOOL WINAPI TimedFlush(HANDLE file) {
  const double t0 = Now();
  const BOOL result = g_real_flush(file);
  g_flush_ms += Now() - t0;
  return result;
}

bool MeasureSplit(const std::wstring& root, Split* split) {
  void** write_slot = FindImportSlot("WritePrivateProfileStringW");
  void** flush_slot = FindImportSlot("FlushFileBuffers");
  if (!write_slot || !flush_slot) return false;
  g_real_write = reinterpret_cast<WriteProfileFn>(*write_slot);
  g_real_flush = reinterpret_cast<FlushFn>(*flush_slot);
  if (!SetSlot(write_slot, reinterpret_cast<void*>(&TimedWrite)) ||
      !SetSlot(flush_slot, reinterpret_cast<void*>(&TimedFlush)))
    return false;
  bool ok = false;
  {
    CUnrealEngine4Mgr mgr(root);
    g_profile_ms = g_flush_ms = 0;
    double t0 = Now();
    ok = mgr.EnsureDefaultFiles();
    split->files = Now() - t0;
    split->flushes = g_flush_ms;
    t0 = Now();
    ok = ApplyAll(mgr) && ok;
    split->keys = Now() - t0;
    split->profile = g_profile_ms;
  }
  SetSlot(write_slot, reinterpret_cast<void*>(g_real_write));
  SetSlot(flush_slot, reinterpret_cast<void*>(g_real_flush));
  return ok;
}

// A figure without a goal: median and spread.
void PrintFigure(const char* name, const std::vector<double>& runs) {
  bench::PrintFigure((std::string("  ") + name).c_str(), runs, "ms", "");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 51;
  int folder = 0;

  Recording recording;
  {
    const std::wstring root = FreshFolder(folder++);
    if (!Record(root, &recording)) {
      std::fwprintf(stderr, L"recording the profile calls failed under %ls\n", root.c_str());
      return 1;
    }
    base::DeleteDirectory(root);
  }

  // Applying and the floor go side by side, step by step: each step of the
  // manager next to its own calls replayed, the one or the other first in
  // turn, so that a machine busy with other work weighs on both alike. The
  // ratio is taken per round.
  std::vector<double> applyMs, floorMs, directMs, ratios;
  std::vector<double> floorFilesMs, floorCallsMs;
  std::vector<double> splitFiles, splitFlushes, splitKeys, splitProfile, splitOwn;
  std::vector<std::string> finals;
  for (int r = 0; r < rounds; ++r) {
    {
      const std::wstring applyRoot = FreshFolder(folder++);
      const std::wstring floorRoot = FreshFolder(folder++);
      Replay replay;
      replay.recording = &recording;
      for (const wchar_t* f : kFiles) replay.default_paths.push_back(floorRoot + kConfigDir + f);
      for (const ProfileCall& call : recording.calls)
        replay.paths.push_back(floorRoot + call.relative);
      double apply = 0, floor = 0, files = 0;
      bool applied = true, replayed = true;
      {
        CUnrealEngine4Mgr mgr(applyRoot);
        for (size_t k = 0; k < kStepCount; ++k) {
          for (int half = 0; half < 2; ++half) {
            const double t0 = Now();
            if ((half + k + r) % 2 == 0) {
              applied = kSteps[k](mgr) && applied;
              apply += Now() - t0;
            } else {
              replayed = RunReplayStep(floorRoot + kConfigDir, replay, k, &files) && replayed;
              floor += Now() - t0;
            }
          }
        }
      }
      if (!applied || !replayed) {
        std::fwprintf(stderr, L"%ls failed under %ls\n", applied ? L"replay" : L"apply",
                      (applied ? floorRoot : applyRoot).c_str());
        return 1;
      }
      applyMs.push_back(apply);
      floorMs.push_back(floor);
      floorFilesMs.push_back(files);
      floorCallsMs.push_back(floor - files);
      ratios.push_back(floor > 0 ? apply / floor : 0.0);
      // The replay stands for applying only if it ends in the same files.
      for (const wchar_t* f : kFiles) {
        const std::string applied_file = ReadAll(applyRoot + kConfigDir + f);
        if (ReadAll(floorRoot + kConfigDir + f) != applied_file) {
          std::fwprintf(stderr, L"replay ended in another %ls\n", f);
          return 1;
        }
        if (r == 0) finals.push_back(applied_file);
      }
      base::DeleteDirectory(applyRoot);
      base::DeleteDirectory(floorRoot);
    }
    {
      const std::wstring root = FreshFolder(folder++);
      const double t0 = Now();
      bool ok = base::CreateDirectoryTree(root + kConfigDir);
      for (size_t i = 0; i < finals.size(); ++i)
        ok = bench::WriteInPlace(root + kConfigDir + kFiles[i], finals[i]) && ok;
      directMs.push_back(Now() - t0);
      if (!ok) {
        std::fwprintf(stderr, L"direct write failed under %ls\n", root.c_str());
        return 1;
      }
      base::DeleteDirectory(root);
    }
    {
      const std::wstring root = FreshFolder(folder++);
      Split split;
      if (!MeasureSplit(root, &split)) {
        std::fwprintf(stderr, L"the timed apply failed under %ls\n", root.c_str());
        return 1;
      }
      splitFiles.push_back(split.files);
      splitFlushes.push_back(split.flushes);
      splitKeys.push_back(split.keys);
      splitProfile.push_back(split.profile);
      splitOwn.push_back(split.keys - split.profile);
      base::DeleteDirectory(root);
    }
  }
  size_t finalBytes = 0;
  for (const std::string& f : finals) finalBytes += f.size();

  std::printf("rounds: %d, final files: %u bytes, profile calls: %u\n", rounds,
              static_cast<unsigned>(finalBytes), static_cast<unsigned>(recording.calls.size()));
  PrintFigure("apply (7 top levels + 10 switches on)", applyMs);
  PrintFigure("floor (default files + the same profile calls)", floorMs);
  PrintFigure("  floor: folder and default files", floorFilesMs);
  PrintFigure("  floor: profile calls", floorCallsMs);
  PrintFigure("direct write of the same 3 files", directMs);
  std::printf("split of a timed apply:\n");
  PrintFigure("  default files (folder, atomic writes)", splitFiles);
  PrintFigure("    of which flushes", splitFlushes);
  PrintFigure("  levels and switches", splitKeys);
  PrintFigure("    of which profile calls", splitProfile);
  PrintFigure("    of which our own code", splitOwn);
  std::printf("ratio apply/direct: %.1f\n",
              Median(directMs) > 0 ? Median(applyMs) / Median(directMs) : 0.0);
  const bool met =
      bench::ReportFigure("ratio apply/floor, per round", ratios, "x", bench::Goal::kAtMost, kGoal);
  (void)met;
  return 0;
}
