/*
 * Starts and stops the browser runtime for this process and answers path and count queries.
 * CreateClientApp picks the application object from the command line. Initialize fills the runtime
 * settings (no sandbox, windowless rendering, a cache beside the program) and registers the scheme
 * handlers only after the runtime has started. Shutdown then waits on browser_count_, which
 * OnBrowserCreated and OnBrowserClosed keep, before CefShutdown. The path helpers build strings
 * from the current and documents folders and return empty on failure.
 */
#include "main_context_impl.h"

#include <direct.h>
#include <shlobj.h>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "base/string_util.h"
#include "client_app_browser.h"
#include "client_app_other.h"
#include "client_app_renderer.h"
#include "customer_scheme.h"
#include "quorvale/deployment.h"

namespace browser {

namespace {

// The maker's web portal; a deployment value (a build setting).
const char* const kMainUrl = quorvale::deployment::kPortalUrl;
// How long Shutdown waits for closing browsers to report.
const DWORD kCloseWaitMs = 2000;

}  // namespace

CefRefPtr<CefApp> CreateClientApp() {
  CefEnableHighDPISupport();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(GetCommandLineW());
  // The OtherProcess case, and any value the switch does not name, both end at the ClientAppOther
  // return below.
  switch (ClientApp::GetProcessType(command_line)) {
    case ClientApp::BrowserProcess:
      return new ClientAppBrowser();
    case ClientApp::RendererProcess:
      return new ClientAppRenderer();
    case ClientApp::OtherProcess:
      break;
  }
  return new ClientAppOther();
}

MainContextImpl::MainContextImpl() : main_url_(kMainUrl) {}

MainContextImpl::~MainContextImpl() {}

bool MainContextImpl::Initialize(const CefMainArgs& args, CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.windowless_rendering_enabled = 1;
  // The cache lives in the program's own folder, named without the slash.
  std::wstring folder = base::GetModuleDirectory();
  // Only one trailing backslash is removed, and an empty folder stays empty.
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  settings.cache_path = folder;
  // Returns before registering anything when the runtime did not start.
  if (!CefInitialize(args, settings, application, windows_sandbox_info)) return false;
  scheme::RegisterSchemeHandlers();
  return true;
}

void MainContextImpl::Shutdown() {
  // Closing is asynchronous: browsers whose windows are gone still report
  // OnBeforeClose through the runtime's UI work.
  DWORD start = GetTickCount();
  // The unsigned subtraction stays correct when the tick counter wraps, so the two-second limit
  // still holds then. Each pass runs one round of runtime work; OnBrowserClosed calls made during
  // it lower browser_count_ and can end the loop early.
  while (browser_count_ > 0 && GetTickCount() - start < kCloseWaitMs) {
    CefDoMessageLoopWork();
    // Sleeps up to 10 ms or until input arrives, so the loop does not spin while it waits.
    if (browser_count_ > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  if (browser_count_ > 0)
    LOG(WARNING) << "shutting the browser runtime down with " << browser_count_
                 << " browser(s) still open";
  CefShutdown();
}

std::string MainContextImpl::GetWorkingDirectory() {
  char buffer[MAX_PATH];
  // A path that does not fit in MAX_PATH makes _getcwd fail, which yields the empty string.
  if (!_getcwd(buffer, MAX_PATH)) return std::string();
  return std::string(buffer) + "\\";
}

std::string MainContextImpl::GetConsoleLogPath() { return GetWorkingDirectory() + "console.log"; }

std::string MainContextImpl::GetDownloadPath(const std::string& file_name) {
  wchar_t folder[MAX_PATH] = {};
  // CSIDL_FLAG_CREATE creates the documents folder when it is missing. A negative HRESULT is
  // failure. Example: "a.pdf" becomes the documents folder, a backslash, then "a.pdf".
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, folder) < 0)
    return std::string();
  return base::WideToMultiByte(folder, CP_UTF8) + "\\" + file_name;
}

}  // namespace browser
