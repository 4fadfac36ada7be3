// The browser process's one context: paths, the portal address and the
// count of live browsers.
#pragma once

#include <cstdint>
#include <string>

namespace browser {

class IBrowserClient;

class MainContext {
 public:
  // The context of this process; null before it exists and after it is gone.
  static MainContext* Get();

  virtual void SetBrowserClient(IBrowserClient* client) = 0;
  virtual IBrowserClient* GetBrowserClient() = 0;
  // The working folder followed by "console.log".
  virtual std::string GetConsoleLogPath() = 0;
  // The documents folder, a backslash and |file_name| (all UTF-8); empty
  // when the folder can't be found or created.
  virtual std::string GetDownloadPath(const std::string& file_name) = 0;
  // The current folder with a trailing backslash; empty when it can't be read.
  virtual std::string GetWorkingDirectory() = 0;
  virtual std::string GetMainURL() = 0;
  virtual int32_t GetBrowserCount() = 0;
  // Both return the new count.
  virtual int32_t OnBrowserCreated() = 0;
  virtual int32_t OnBrowserClosed() = 0;
  virtual ~MainContext();

 protected:
  MainContext();
  MainContext(const MainContext&) = delete;
  MainContext& operator=(const MainContext&) = delete;
};

}  // namespace browser
