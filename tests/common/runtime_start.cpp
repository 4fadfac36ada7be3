#include "runtime_start.h"

#include <windows.h>

#include "cef_app.h"

namespace testutil {

namespace {

class ChildApp : public CefApp {
 public:
  explicit ChildApp(const std::string& child) : child_(child) {}
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty()) cl->AppendSwitchWithValue("--browser-subprocess-path", child_);
  }

 private:
  const std::string child_;
  IMPLEMENT_REFCOUNTING(ChildApp);
};

}  // namespace

bool StartRuntime(const std::string& child, const std::wstring& cache_path) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.windowless_rendering_enabled = 1;
  settings.cache_path = cache_path;
  return CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new ChildApp(child),
                       nullptr);
}

}  // namespace testutil
