// Prints two figures of the configuration window, each against its floor:
// 1. opening the window as the main window does (created over it,
//    initialised, centred and shown) until its first ping pass has listed the ten
//    loopback proxies of group 0, against pinging those ten addresses in a
//    plain loop; beside it the floor of opening, what the system takes to
//    create, upload whole and show any translucent window of that size;
// 2. applying theme 4 (levels, screen percentage, ReShade preset) through
//    the settings controller on fresh files, against writing the files it
//    leaves behind once.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/config_window.h"
#include "base/window_class.h"
#include "app/kit_setup.h"
#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/file_util.h"
#include "base/process_util.h"
#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "optimize/reshade_effect_table.h"
#include "bench/common/bench_util.h"
#include "bench/common/files.h"
#include "bench/common/translucent.h"
#include "tools/configwnd/config_sandbox.h"

namespace {

using bench::Median;
using bench::Now;

std::wstring FreshFolder(const wchar_t* what, int n) {
  return bench::FreshFolder(std::wstring(L"configwnd-bench-") + what + L"-" + std::to_wstring(n));
}

std::wstring Name(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

// Every file under |folder| (relative path -> bytes), leaving out |skip|.
void Snapshot(const std::wstring& root, const std::wstring& rel, const std::wstring& skip,
              std::map<std::wstring, std::string>* out) {
  WIN32_FIND_DATAW data;
  base::ScopedFindHandle find(FindFirstFileW((root + rel + L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (root + rel + name + L"\\" != skip) Snapshot(root, rel + name + L"\\", skip, out);
    } else {
      std::string bytes;
      base::ReadFileBytes(root + rel + name, bytes);
      (*out)[rel + name] = bytes;
    }
  } while (FindNextFileW(find.get(), &data));
}

ReshadeFolders BenchFolders(const std::wstring& root) {
  ReshadeFolders folders;
  folders.game = root + L"game\\";
  folders.data = root + L"data\\";
  folders.shader = root + L"common\\Shaders\\";
  folders.presetFile = root + L"common\\boxShader.ini";
  return folders;
}

// A controller and a hosts editor on one folder, with small stand-ins for
// the shipped ReShade files.
struct Sandbox : configwnd::Sandbox {
  explicit Sandbox(const std::wstring& root_folder)
      : configwnd::Sandbox(root_folder, BenchFolders(root_folder)) {
    base::CreateDirectoryTree(folders.data);
    for (size_t i = 0; i < kReshadeEffectCount; ++i) {
      for (const auto& pair : table.effects[i].files)
        base::WriteFileBytes(pair.first, std::string(4096, 'x'));
      for (const auto& pair : table.effects[i].iniFiles)
        base::WriteFileBytes(
            pair.first,
            i == kReshadeBase
                ? "[GENERAL]\r\nEffectSearchPaths=%s\r\nTextureSearchPaths=%s\r\n"
                  "DataPath=%s\r\nPresetFiles=%s\r\n"
                : "[" + base::WideToMultiByte(Name(pair.first), CP_UTF8) + "]\r\nStrength=1\r\n");
    }
    base::WriteFileBytes(root + L"etc\\hosts", "127.0.0.1\tlocalhost\r\n");
    quorvale::SOptimizeMgrPlace place;
    place.resource_module = GetModuleHandleW(nullptr);
    place.host_proxy_name = L"HOST_PROXY_LOOPBACK";
    Open(place);
  }
};

// A top-level window of the main window's size, never shown, that owns the
// configuration window as the main window does.
class MainStandIn {
 public:
  explicit MainStandIn(HINSTANCE inst) {
    base::WindowClassOptions options;
    options.instance = inst;
    base::RegisterWindowClass(L"QvConfigBenchOwner", DefWindowProcW, options);
    wnd_ = CreateWindowExW(0, L"QvConfigBenchOwner", L"owner", WS_POPUP, 0, 0, 960, 725, nullptr,
                           nullptr, inst, nullptr);
  }
  ~MainStandIn() {
    if (wnd_) DestroyWindow(wnd_);
  }
  MainStandIn(const MainStandIn&) = delete;
  MainStandIn& operator=(const MainStandIn&) = delete;
  HWND get() const { return wnd_; }

 private:
  HWND wnd_ = nullptr;
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

constexpr int kConfigWidth = 570;
constexpr int kConfigHeight = 595;

// The floor of opening: a translucent window of the configuration window's
// size and styles over |owner|, |content| uploaded whole, placed and shown,
// and what showing it posted handled; milliseconds, < 0 when it failed.
double OpenFloorWindow(HINSTANCE inst, HWND owner, const bench::TranslucentContent& content) {
  static const bool kClass = [inst] {
    base::WindowClassOptions options;
    options.instance = inst;
    return base::RegisterWindowClass(L"QvConfigFloor", DefWindowProcW, options);
  }();
  if (!kClass) return -1;
  const double t0 = Now();
  HWND wnd = CreateWindowExW(WS_EX_LAYERED, L"QvConfigFloor", L"floor",
                             WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                             kConfigWidth, kConfigHeight, owner, nullptr, inst, nullptr);
  if (!wnd) return -1;
  const bool uploaded = content.Upload(wnd);
  SetWindowPos(wnd, nullptr, 195, 65, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(wnd, SW_SHOWNORMAL);
  Pump();
  const double ms = Now() - t0;
  DestroyWindow(wnd);
  Pump();
  return uploaded ? ms : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 9;
  base::ScopedOleInitializer ole;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  int code = 0;
  {
    std::unique_ptr<SOUI::SApplication> app = quorvale::CreateKitApplication(inst);
    if (!app) return 1;
    SOUI::SNotifyCenter notify;

    // 1. Opening until the first ping has been listed, on one sandbox.
    const std::wstring open_root = FreshFolder(L"open", 0);
    {
      Sandbox box(open_root);
      box.optimize->LoadHostProxyConfig();
      auto group = box.optimize->GetHostGroup(0);
      std::vector<double> open_ms, create_ms, init_ms, ping_ms, floor_ms;
      const bench::TranslucentContent floor_content(kConfigWidth, kConfigHeight);
      // The program opens the window from its main window, which lives on
      // meanwhile; a plain window stands in for it.
      MainStandIn main_wnd(inst);
      for (int r = 0; r < rounds && code == 0; ++r) {
        quorvale::SConfigWndDeps deps;
        deps.optimize = box.optimize.get();
        deps.hosts = box.hosts.get();
        quorvale::SConfigWnd wnd(deps);
        const double t0 = Now();
        if (!main_wnd.get() || !wnd.Create(main_wnd.get(), 0, 0, 0, 0)) {
          std::fprintf(stderr, "the window could not be made\n");
          code = 1;
          break;
        }
        create_ms.push_back(Now() - t0);
        ::SendMessageW(wnd.m_hWnd, WM_INITDIALOG, 0, 0);
        init_ms.push_back(Now() - t0);
        // Shown as the main window shows it.
        wnd.CenterWindow(main_wnd.get());
        wnd.ShowWindow(SW_SHOWNORMAL);
        while (wnd.IsPinging()) {
          Pump();
          MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
        open_ms.push_back(Now() - t0);
        wnd.DestroyWindow();
        Pump();

        const double p0 = Now();
        for (const auto& proxy : group->proxies)
          base::PingHost(base::WideToMultiByte(proxy->address, 0), quorvale::kPingTimeoutMs);
        ping_ms.push_back(Now() - p0);

        const double floor = OpenFloorWindow(inst, main_wnd.get(), floor_content);
        if (floor < 0) {
          std::fprintf(stderr, "the floor window could not be shown\n");
          code = 1;
          break;
        }
        floor_ms.push_back(floor);
      }
      std::vector<double> ratio, floor_ratio, over_floor;
      for (size_t i = 0; i < open_ms.size() && i < ping_ms.size() && i < floor_ms.size(); ++i) {
        if (ping_ms[i] <= 0 || floor_ms[i] <= 0) continue;
        ratio.push_back(open_ms[i] / ping_ms[i]);
        floor_ratio.push_back(floor_ms[i] / ping_ms[i]);
        over_floor.push_back(open_ms[i] / floor_ms[i]);
      }
      std::printf("rounds: %d, proxies of group 0: %u (loopback)\n", rounds,
                  static_cast<unsigned>(group ? group->proxies.size() : 0));
      std::printf("open window until the first ping is listed, median: %.3f ms\n", Median(open_ms));
      std::printf("  of which creating and initialising, median:        %.3f ms\n",
                  Median(init_ms));
      std::printf("  of which creating the window from its layout:      %.3f ms\n",
                  Median(create_ms));
      std::printf("the same pings in a plain loop, median:              %.3f ms\n",
                  Median(ping_ms));
      std::printf("a translucent window of its size created, uploaded, shown: %.3f ms\n",
                  Median(floor_ms));
      bench::ReportFigure("open until the first ping is listed / the pings alone", ratio, "x",
                          bench::Goal::kAtMost, 3.0);
      bench::PrintFigure("floor (translucent window shown) / the pings alone", floor_ratio, "x",
                         "");
      bench::PrintFigure("open until the first ping is listed / floor", over_floor, "x", "");
    }
    base::DeleteDirectory(open_root);

    // 2. Theme 4 through the controller on fresh files, then its final files
    // written once.
    std::vector<double> theme_ms, direct_ms;
    std::map<std::wstring, std::string> finals;
    for (int r = 0; r < rounds && code == 0; ++r) {
      const std::wstring root = FreshFolder(L"theme", r);
      {
        Sandbox box(root);
        std::map<std::wstring, std::string> before;
        Snapshot(root, L"", box.folders.data, &before);
        const double t0 = Now();
        box.optimize->SetTheme(4);
        theme_ms.push_back(Now() - t0);
        if (finals.empty()) {
          std::map<std::wstring, std::string> after;
          Snapshot(root, L"", box.folders.data, &after);
          for (const auto& f : after)
            if (before.find(f.first) == before.end() || before[f.first] != f.second)
              finals.insert(f);
        }
      }
      base::DeleteDirectory(root);
    }
    size_t final_bytes = 0;
    for (const auto& f : finals) final_bytes += f.second.size();
    for (int r = 0; r < rounds && code == 0; ++r) {
      const std::wstring root = FreshFolder(L"direct", r);
      const double t0 = Now();
      bool ok = true;
      for (const auto& f : finals) {
        const std::wstring path = root + f.first;
        ok = base::CreateDirectoryTree(path.substr(0, path.rfind(L'\\') + 1)) && ok;
        ok = base::WriteFileBytes(path, f.second) && ok;
      }
      direct_ms.push_back(Now() - t0);
      base::DeleteDirectory(root);
      if (!ok) {
        std::fprintf(stderr, "direct write failed\n");
        code = 1;
      }
    }
    std::vector<double> theme_ratio;
    const double direct = Median(direct_ms);
    for (double t : theme_ms)
      if (direct > 0) theme_ratio.push_back(t / direct);
    std::printf("theme 4 final files: %u, %u bytes\n", static_cast<unsigned>(finals.size()),
                static_cast<unsigned>(final_bytes));
    std::printf("theme 4 through the controller, median:  %.3f ms\n", Median(theme_ms));
    std::printf("direct write of the same files, median:  %.3f ms\n", direct);
    std::printf("ratio theme/direct (each run against the median direct write): ");
    const auto [lo, hi] = std::minmax_element(theme_ratio.begin(), theme_ratio.end());
    std::printf("%.1f (spread %.1f..%.1f)\n", Median(theme_ratio), theme_ratio.empty() ? 0.0 : *lo,
                theme_ratio.empty() ? 0.0 : *hi);
  }
  return code;
}
