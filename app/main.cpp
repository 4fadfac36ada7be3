// Entry of quorvale: runs only with "-launch" on its command line.
#include <windows.h>

#include <future>
#include <memory>

#include "app/kit_setup.h"
#include "base/run_beside.h"
#include "app/main_window.h"
#include "app/msg_loop_cef.h"
#include "app/program_statics.h"
#include "base/cmdline.h"
#include "base/scoped_handle.h"
#include "optimize/hosts_mgr.h"
#include "soui/soui.h"
#include "webview/main_context_impl.h"

namespace {

// The program's own static objects, built before wWinMain on every start
// (also without "-launch"). The drag-and-drop clipboard formats are not among
// them: the browser code registers them from its own initialisers, which run
// before these (nothing here or there depends on the other).
struct ProgramStatics {
  ProgramStatics() { quorvale::BuildProgramStatics(); }
} g_program_statics;

// Exit codes of a start-up that failed before the main window showed (a
// run without "-launch" ends with 0, a closed main window with 1).
constexpr int kExitKitSetupFailed = 2;
constexpr int kExitMainWindowFailed = 3;

// Logs why start-up stopped, on the program's logger when there is one (the
// debugger output otherwise), and gives the exit code.
int StartupFailed(SOUI::ILog4zManager* log, int code, const char* what) {
  // Without the kit's application nobody has handed the manager over.
  const bool lent = SOUI::GetLogManager() != log;
  if (lent) SOUI::SetLogManager(log);
  SLOG_FMT(log ? log->FindLogger(quorvale::kProgramLoggerName) : -1, SOUI::LOG_LEVEL_ERROR, "start",
           "%s, exit code %d", what, code);
  if (log) log->Flush();
  if (lent) SOUI::SetLogManager(nullptr);
  return code;
}

// The run once "-launch" was given; returns the exit code.
int RunLaunched(HINSTANCE instance) {
  SOUI::CAutoRefPtr<SOUI::ILog4zManager> log;
  std::unique_ptr<SOUI::SApplication> app = quorvale::CreateKitApplication(instance, &log);
  if (!app) return StartupFailed(log, kExitKitSetupFailed, "the window kit could not be set up");
  {
    SOUI::CAutoRefPtr<SOUI::SMsgLoopFactory> factory;
    factory.Attach(new SOUI::SMsgLoopFactory());
    app->SetMsgLoopFactory(factory);
  }

  CefMainArgs main_args(instance);
  CefRefPtr<CefApp> cef_app = browser::CreateClientApp();
  if (!cef_app) return 0;
  // Start-up goes on when the runtime doesn't come up: the windows open
  // without pages.
  auto context = std::make_unique<browser::MainContextImpl>();
  context->Initialize(main_args, cef_app, nullptr);

  int code = 0;
  auto notify = std::make_unique<SOUI::SNotifyCenter>();
  // The backup is a file copy that nothing touches while the main window is
  // made: it runs beside that and is done before the window shows.
  std::future<void> backup =
      base::RunBeside([] { quorvale::SHostsMgr::Instance()->BackupHosts(); });
  if (!backup.valid()) quorvale::SHostsMgr::Instance()->BackupHosts();
  {
    quorvale::SMainWnd wnd;
    const bool created = wnd.Create(GetActiveWindow(), 0, 0, 0, 0);
    if (created) {
      ::SendMessageW(wnd.m_hWnd, WM_INITDIALOG, 0, 0);
      wnd.CenterWindow(wnd.m_hWnd);
    }
    if (backup.valid()) backup.wait();
    if (created) {
      ::ShowWindow(wnd.m_hWnd, SW_SHOWNORMAL);
      code = app->Run(wnd.m_hWnd);
    } else {
      code = StartupFailed(log, kExitMainWindowFailed, "the main window could not be created");
    }
  }
  notify.reset();
  // Lets the closed windows' browsers finish closing, then stops the runtime.
  context->Shutdown();
  context.reset();
  app.reset();
  cef_app = nullptr;
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  base::ScopedOleInitializer ole;  // uninitialised on every way out
  base::CCmdLineParser& cmd = base::GetCommandLineObject();
  cmd.Parse(GetCommandLineW());
  if (!cmd.FindOption(L"-launch")) return 0;
  return RunLaunched(instance);
}
