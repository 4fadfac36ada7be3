// Prints how long the manager takes to bring fresh game files to the top
// quality with every switch on, and how long writing the resulting three
// files directly takes (the physical limit), with their ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "optimize/unreal_engine4_mgr.h"
#include "bench/common/bench_util.h"

namespace {

using bench::Median;
using bench::Now;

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

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return bytes;
}

bool WriteAll(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                  put == bytes.size();
  return CloseHandle(f) && ok;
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 15;
  std::vector<double> applyMs, directMs;
  std::vector<std::string> finals;
  int folder = 0;
  for (int r = 0; r < rounds; ++r) {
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
  size_t finalBytes = 0;
  for (const std::string& f : finals) finalBytes += f.size();

  for (int r = 0; r < rounds; ++r) {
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

  const double apply = Median(applyMs);
  const double direct = Median(directMs);
  std::printf("rounds: %d, final files: %u bytes\n", rounds, static_cast<unsigned>(finalBytes));
  std::printf("apply (7 top levels + 10 switches on), median: %.3f ms\n", apply);
  std::printf("direct write of the same 3 files, median:     %.3f ms\n", direct);
  std::printf("ratio apply/direct: %.1f\n", direct > 0 ? apply / direct : 0.0);
  return 0;
}
