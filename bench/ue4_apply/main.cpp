// Prints how long the manager takes to bring fresh game files to the top
// quality with every switch on, against two references:
// - the floor: the same three default files and the same sequence of
//   private-profile calls, recorded from the manager and replayed with no
//   code of ours around them (goal: applying at most 1.2 times the floor);
// - writing the resulting three files directly (the physical limit).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "bench/common/bench_util.h"
#include "optimize/unreal_engine4_mgr.h"

namespace {

using bench::Median;
using bench::Now;

constexpr double kGoal = 1.2;
const wchar_t* const kFiles[] = {L"Engine.ini", L"GameUserSettings.ini", L"Scalability.ini"};
const wchar_t kConfigDir[] = L"TslGame\\Saved\\Config\\WindowsNoEditor\\";

std::wstring FreshFolder(int n) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring path = std::wstring(temp) + L"qv-ue4-bench-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n) + L"\\";
  base::DeleteDirectory(path);
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

// Empty when the file can't be read.
std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  base::ReadFileBytes(path, bytes);
  return bytes;
}

// A plain write in place, not base's atomic replace: the floor and the
// direct write stand for the least the file system can do.
bool WriteAll(const std::wstring& path, const std::string& bytes) {
  base::ScopedHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD put = 0;
  const bool ok =
      WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
      put == bytes.size();
  return CloseHandle(f.release()) && ok;
}

// Everything at its top: the last level of each group, every switch on.
bool ApplyAll(CUnrealEngine4Mgr& mgr) {
  bool ok = true;
  ok &= mgr.SetAntiAliasingLevel(4);
  ok &= mgr.SetPostProcessLevel(2);
  ok &= mgr.SetShadowLevel(4);
  ok &= mgr.SetTextureLevel(2);
  ok &= mgr.SetEffectsLevel(4);
  ok &= mgr.SetFoliageLevel(1);
  ok &= mgr.SetViewDistanceLevel(3);
  ok &= mgr.SetScreenScale(100);
  ok &= mgr.EnableParallelMeshTasks(1);
  ok &= mgr.EnableGpuOptimization(1);
  ok &= mgr.EnableBenchmarkScoreTuning(1);
  ok &= mgr.EnableCpuOptimization(1);
  ok &= mgr.EnableEngineOptimization(1);
  ok &= mgr.EnableAudioOptimization(1);
  ok &= mgr.EnableHighPerformanceMode(1);
  ok &= mgr.EnableOcclusionOptimization(1);
  ok &= mgr.DisableCharacterCapture(1);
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

// The import slot of kernel32's WritePrivateProfileStringW in this program,
// through which the statically linked manager calls it; null if not found.
void** FindImportSlot() {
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
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "WritePrivateProfileStringW") ==
          0)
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
  void** slot = FindImportSlot();
  if (!slot) return false;
  g_recording = out;
  out->root = root;
  g_real_write = reinterpret_cast<WriteProfileFn>(*slot);
  if (!SetSlot(slot, reinterpret_cast<void*>(&RecordingWrite))) return false;
  bool ok = false;
  {
    CUnrealEngine4Mgr mgr(root);
    ok = ApplyAll(mgr);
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

bool RunReplay(const std::wstring& folder, const Replay& replay) {
  bool ok = base::CreateDirectoryTree(folder);
  for (size_t i = 0; i < replay.default_paths.size(); ++i)
    ok = WriteAll(replay.default_paths[i], replay.recording->defaults[i]) && ok;
  const std::vector<ProfileCall>& calls = replay.recording->calls;
  for (size_t i = 0; i < calls.size(); ++i) {
    ok = WritePrivateProfileStringW(calls[i].section.c_str(), calls[i].key.c_str(),
                                    calls[i].remove ? nullptr : calls[i].value.c_str(),
                                    replay.paths[i].c_str()) != FALSE &&
         ok;
  }
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 21;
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

  // Side by side in each round, so that a machine busy with other work
  // weighs on all three alike.
  std::vector<double> applyMs, floorMs, directMs;
  std::vector<std::string> finals;
  for (int r = 0; r < rounds; ++r) {
    {
      const std::wstring root = FreshFolder(folder++);
      {
        CUnrealEngine4Mgr mgr(root);
        const double t0 = Now();
        const bool ok = ApplyAll(mgr);
        applyMs.push_back(Now() - t0);
        if (!ok) {
          std::fwprintf(stderr, L"apply failed under %ls\n", root.c_str());
          return 1;
        }
      }
      if (finals.empty())
        for (const wchar_t* f : kFiles) finals.push_back(ReadAll(root + kConfigDir + f));
      base::DeleteDirectory(root);
    }
    {
      const std::wstring root = FreshFolder(folder++);
      Replay replay;
      replay.recording = &recording;
      for (const wchar_t* f : kFiles) replay.default_paths.push_back(root + kConfigDir + f);
      for (const ProfileCall& call : recording.calls) replay.paths.push_back(root + call.relative);
      const double t0 = Now();
      const bool ok = RunReplay(root + kConfigDir, replay);
      floorMs.push_back(Now() - t0);
      if (!ok) {
        std::fwprintf(stderr, L"replay failed under %ls\n", root.c_str());
        return 1;
      }
      // The replay stands for applying only if it ends in the same files.
      for (size_t i = 0; i < finals.size(); ++i) {
        if (ReadAll(root + kConfigDir + kFiles[i]) != finals[i]) {
          std::fwprintf(stderr, L"replay ended in another %ls\n", kFiles[i]);
          return 1;
        }
      }
      base::DeleteDirectory(root);
    }
    {
      const std::wstring root = FreshFolder(folder++);
      const double t0 = Now();
      bool ok = base::CreateDirectoryTree(root + kConfigDir);
      for (size_t i = 0; i < finals.size(); ++i)
        ok = WriteAll(root + kConfigDir + kFiles[i], finals[i]) && ok;
      directMs.push_back(Now() - t0);
      if (!ok) {
        std::fwprintf(stderr, L"direct write failed under %ls\n", root.c_str());
        return 1;
      }
      base::DeleteDirectory(root);
    }
  }
  size_t finalBytes = 0;
  for (const std::string& f : finals) finalBytes += f.size();

  const double apply = Median(applyMs);
  const double floor = Median(floorMs);
  const double direct = Median(directMs);
  const double ratio = floor > 0 ? apply / floor : 0.0;
  std::printf("rounds: %d, final files: %u bytes, profile calls: %u\n", rounds,
              static_cast<unsigned>(finalBytes), static_cast<unsigned>(recording.calls.size()));
  std::printf("apply (7 top levels + 10 switches on), median:      %.3f ms\n", apply);
  std::printf("floor (default files + the same profile calls), median: %.3f ms\n", floor);
  std::printf("direct write of the same 3 files, median:          %.3f ms\n", direct);
  std::printf("ratio apply/floor: %.2f (goal: at most %.1f) %s\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "NOT met");
  std::printf("ratio apply/direct: %.1f\n", direct > 0 ? apply / direct : 0.0);
  return 0;
}
