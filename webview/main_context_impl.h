// The browser process's context: fills the runtime settings, starts and
// stops the runtime and registers the scheme handlers.
#pragma once

#include "cef_app.h"
#include "main_context.h"
#include "temp_window_win.h"

namespace browser {

// Turns on high-DPI support and picks the application object for this
// process's type (from its command line). Never empty.
CefRefPtr<CefApp> CreateClientApp();

class MainContextImpl : public MainContext {
 public:
  MainContextImpl();
  ~MainContextImpl() override;

  // Starts the runtime with the program's settings and, when it started,
  // registers the scheme handlers. False when the runtime refused to start.
  bool Initialize(const CefMainArgs& args, CefRefPtr<CefApp> application,
                  void* windows_sandbox_info);
  // Lets closing browsers finish (at most two seconds), then stops the
  // runtime. Safe whatever Initialize returned.
  void Shutdown();

  void SetBrowserClient(IBrowserClient* client) override { browser_client_ = client; }
  IBrowserClient* GetBrowserClient() override { return browser_client_; }
  std::string GetConsoleLogPath() override;
  std::string GetDownloadPath(const std::string& file_name) override;
  std::string GetWorkingDirectory() override;
  std::string GetMainURL() override { return main_url_; }
  int32_t GetBrowserCount() override { return browser_count_; }
  int32_t OnBrowserCreated() override { return ++browser_count_; }
  int32_t OnBrowserClosed() override { return --browser_count_; }

 private:
  std::string main_url_;
  int32_t browser_count_ = 0;
  IBrowserClient* browser_client_ = nullptr;
  TempWindowWin temp_window_;
};

}  // namespace browser
