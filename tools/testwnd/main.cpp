// quorvale_testwnd: the developer test window on its own.
//   quorvale_testwnd                 applies the presets to the game's own
//                                    files, as the window does in the program
//   quorvale_testwnd -sandbox DIR    works on files under DIR instead:
//                                    DIR\appdata\ for the game's ini files,
//                                    DIR\game\ for ReShade
// The program ends when the window closes.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "app/kit_setup.h"
#include "app/test_window.h"
#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "optimize/reshade_effect_table.h"

namespace {

// Ends the message loop when its native window is gone (the layout's window
// type "normal" ends nothing by itself).
class StandaloneTestWnd : public quorvale::TestWnd {
 public:
  using TestWnd::TestWnd;
  void OnFinalMessage(HWND) override { PostQuitMessage(0); }
};

std::wstring WithSlash(std::wstring dir) {
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  return dir;
}

struct Sandbox {
  explicit Sandbox(const std::wstring& dir) : root(WithSlash(dir)) {
    folders.game = root + L"game\\";
    folders.data = base::GetModuleDirectory() + L"PUBG\\Reshade\\data\\";
    folders.shader = root + L"Shaders\\";
    folders.presetFile = root + L"boxShader.ini";
    base::CreateDirectoryTree(root + L"appdata\\");
    base::CreateDirectoryTree(folders.game);
    table = std::make_unique<ReshadeEffectTable>(folders.presetFile);
    BuildReshadeEffectTable(*table, folders);
  }
  std::wstring root;
  ReshadeFolders folders;
  std::unique_ptr<ReshadeEffectTable> table;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int show) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring sandbox_dir;
  for (int i = 1; argv && i < argc; ++i) {
    if (std::wstring(argv[i]) == L"-sandbox" && i + 1 < argc) sandbox_dir = argv[++i];
  }
  if (argv) LocalFree(argv);

  base::ScopedOleInitializer ole;
  std::unique_ptr<SOUI::SApplication> app = quorvale::CreateKitApplication(inst);
  if (!app) return 1;
  std::unique_ptr<Sandbox> sandbox;
  std::unique_ptr<StandaloneTestWnd> wnd;
  if (!sandbox_dir.empty()) {
    sandbox = std::make_unique<Sandbox>(sandbox_dir);
    wnd = std::make_unique<StandaloneTestWnd>(sandbox->root + L"appdata\\", *sandbox->table);
  } else {
    wnd = std::make_unique<StandaloneTestWnd>();
  }
  int code = 1;
  if (wnd->Create(nullptr)) {
    ::SendMessageW(wnd->m_hWnd, WM_INITDIALOG, 0, 0);
    wnd->CenterWindow();
    wnd->ShowWindow(show);
    code = app->Run(wnd->m_hWnd);
  }
  return code;
}
