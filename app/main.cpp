// Entry of quorvale: runs only with "-launch" on its command line.
#include <windows.h>
#include <ole2.h>

#include <memory>

#include "app/kit_setup.h"
#include "app/main_window.h"
#include "app/msg_loop_cef.h"
#include "app/named_ids.h"
#include "base/cmdline.h"
#include "base/scoped_handle.h"
#include "optimize/config_mgr.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "soui/soui.h"

namespace {

// The program's static objects, built before wWinMain in this order on
// every start (also without "-launch") and destroyed after it in reverse.
struct ProgramStatics {
  ProgramStatics() {
    quorvale::SOptimizeMgr::Instance();
    quorvale::SHostsMgr::Instance();
    quorvale::SConfigMgr::Instance();
    quorvale::InitResourceNameTables();
    GetCommandLineObject();
  }
} g_program_statics;

// The run once "-launch" was given; returns the exit code.
int RunLaunched(HINSTANCE instance) {
  std::unique_ptr<SOUI::SApplication> app = quorvale::CreateKitApplication(instance, true);
  if (!app) return 0;
  {
    SOUI::CAutoRefPtr<SOUI::SMsgLoopFactory> factory;
    factory.Attach(new SOUI::SMsgLoopFactory());
    app->SetMsgLoopFactory(factory);
  }

  int code = 0;
  auto notify = std::make_unique<SOUI::SNotifyCenter>();
  quorvale::SHostsMgr::Instance()->BackupHosts();
  {
    quorvale::SMainWnd wnd;
    if (wnd.Create(GetActiveWindow(), 0, 0, 0, 0)) {
      ::SendMessageW(wnd.m_hWnd, WM_INITDIALOG, 0, 0);
      wnd.CenterWindow(wnd.m_hWnd);
      ::ShowWindow(wnd.m_hWnd, SW_SHOWNORMAL);
      code = app->Run(wnd.m_hWnd);
    }
  }
  notify.reset();
  app.reset();
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  base::ScopedOleInitializer ole;
  base::CCmdLineParser& cmd = GetCommandLineObject();
  cmd.Parse(GetCommandLineW());
  if (!cmd.FindOption(L"-launch")) return 0;
  return RunLaunched(instance);
}
