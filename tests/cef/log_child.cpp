// The runtime's log file from programs of their own:
//   log_child.exe browser    starts the runtime with the default log settings
//                            (debug.log beside this program), writes lines of
//                            each severity, opens a browser so its renderer
//                            (this program again) writes one too, waits for
//                            that line, writes one more and ends (exit 0).
//   log_child.exe append N TAG --log-file=PATH --log-severity=info
//                            adds N lines "TAG i" to the file a renderer is
//                            given, as a renderer does.
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_command_line.h"
#include "cef_pump.h"
#include "src/log_file.h"
#include "unseen_view_client.h"

namespace {

class RendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnRenderThreadCreated(CefRefPtr<CefListValue>) override {
    LOG(INFO) << "the renderer's line";
  }
  IMPLEMENT_REFCOUNTING(RendererApp);
};

int Browser() {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.windowless_rendering_enabled = 1;
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr, nullptr)) return 2;
  LOG(VERBOSE) << "the browser's verbose line";
  LOG(INFO) << "the browser's line";
  LOG(WARNING) << "the browser's warning";
  LOG(ERROR) << "the browser's error";
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserHost::CreateBrowser(info, new testutil::UnseenViewClient(), "data:text/html,logged",
                                CefBrowserSettings(), nullptr);
  const std::wstring log = base::GetModuleDirectory() + L"debug.log";
  const bool renderer_wrote = testutil::PumpUntil(
      [&]() {
        std::string text;
        base::ReadFileBytes(log, text);
        return text.find("the renderer's line") != std::string::npos;
      },
      30000);
  LOG(INFO) << "the browser's line after the renderer's";
  CefShutdown();
  LOG(ERROR) << "a line after the runtime ended";
  return renderer_wrote ? 0 : 4;
}

int Append(int lines, const std::wstring& tag) {
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString(GetCommandLineW());
  if (!cef_internal::OpenLogFileFromSwitches(cl)) return 2;
  const std::string text(tag.begin(), tag.end());
  for (int i = 0; i < lines; ++i) LOG(INFO) << text << " " << i;
  cef_internal::CloseLogFile();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int child =
      CefExecuteProcess(CefMainArgs(GetModuleHandleW(nullptr)), new RendererApp(), nullptr);
  if (child >= 0) return child;
  if (argc >= 2 && wcscmp(argv[1], L"browser") == 0) return Browser();
  if (argc >= 4 && wcscmp(argv[1], L"append") == 0) return Append(_wtoi(argv[2]), argv[3]);
  return 1;
}
