// quorvale_configwnd: the configuration window without the main window.
//   quorvale_configwnd                 works on the program's own files (its
//                                      "config.ini", the game's files, the
//                                      hosts file), as the program does
//   quorvale_configwnd -sandbox DIR    works on files under DIR instead:
//                                      DIR\config.ini, DIR\appdata\ for the
//                                      game's files, DIR\game\ for ReShade,
//                                      DIR\etc\hosts; and reads the host
//                                      groups from DIR\host_proxy.xml when
//                                      that file exists
//   quorvale_configwnd -game-running   behaves as if the game ran
// The program ends when the window closes.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "app/config_window.h"
#include "app/kit_setup.h"
#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "optimize/reshade_effect_table.h"
#include "soui/res_provider.h"
#include "tools/configwnd/config_sandbox.h"

namespace {

// Ends the message loop when its native window is gone.
class StandaloneConfigWnd : public quorvale::SConfigWnd {
 public:
  using SConfigWnd::SConfigWnd;
  void OnFinalMessage(HWND) override { PostQuitMessage(0); }
};

std::wstring WithSlash(std::wstring dir) {
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  return dir;
}

ReshadeFolders SandboxFolders(const std::wstring& root) {
  ReshadeFolders folders;
  folders.game = root + L"game\\";
  // The ReShade files shipped beside this program.
  folders.data = base::GetModuleDirectory() + L"PUBG\\Reshade\\data\\";
  folders.shader = root + L"Shaders\\";
  folders.presetFile = root + L"boxShader.ini";
  return folders;
}

// Serves the host-proxy list from a file in place of the built-in one; every
// other resource is left to the program's own providers.
class HostProxyFile : public SOUI::TObjRefImpl<SOUI::IResProvider> {
 public:
  explicit HostProxyFile(std::wstring path) : path_(std::move(path)) {}
  bool HasResource(LPCWSTR type, LPCWSTR name) override {
    std::string bytes;
    return GetRawBuffer(type, name, &bytes);
  }
  // False when the file is missing or unreadable: the built-in list is used.
  bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) override {
    return IsHostProxyList(type, name) && base::ReadFileBytes(path_, *out);
  }
  HICON LoadIcon(LPCWSTR, int, int) override { return nullptr; }

 private:
  static bool IsHostProxyList(LPCWSTR type, LPCWSTR name) {
    return type && name && _wcsicmp(type, quorvale::kHostProxyResType) == 0 &&
           _wcsicmp(name, quorvale::kHostProxyResName) == 0;
  }
  std::wstring path_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int show) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring sandbox_dir;
  bool game_running = false;
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"-sandbox" && i + 1 < argc)
      sandbox_dir = argv[++i];
    else if (arg == L"-game-running")
      game_running = true;
  }
  if (argv) LocalFree(argv);

  base::ScopedOleInitializer ole;
  int code = 1;
  {
    std::unique_ptr<SOUI::SApplication> app = quorvale::CreateKitApplication(inst);
    if (!app) return 1;
    SOUI::SNotifyCenter notify;

    std::unique_ptr<configwnd::Sandbox> sandbox;
    quorvale::SConfigWndDeps deps;
    if (!sandbox_dir.empty()) {
      const std::wstring root = WithSlash(sandbox_dir);
      sandbox = std::make_unique<configwnd::Sandbox>(root, SandboxFolders(root));
      sandbox->Open();
      SOUI::CAutoRefPtr<HostProxyFile> list;
      list.Attach(new HostProxyFile(sandbox->root + L"host_proxy.xml"));
      app->AddResProvider(list, nullptr);
      deps.optimize = sandbox->optimize.get();
      deps.hosts = sandbox->hosts.get();
    }
    if (game_running) deps.game_running = [] { return true; };
    StandaloneConfigWnd wnd(std::move(deps));
    if (wnd.Create(nullptr)) {
      ::SendMessageW(wnd.m_hWnd, WM_INITDIALOG, 0, 0);
      wnd.CenterWindow();
      wnd.ShowWindow(show);
      code = app->Run(wnd.m_hWnd);
    }
  }
  return code;
}
