// How the tests of the real page engine start the runtime: windowless, the
// engine's profile under a cache folder and the test child beside them as
// the renderer; and the data: address of a page.
#pragma once

#include <windows.h>

#include <string>

#include "cef_app.h"
#include "cef_parser.h"

namespace testutil {

class EngineTestApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty())
      cl->AppendSwitchWithValue("--browser-subprocess-path", "..\\cef\\cef_test_child.exe");
  }
  IMPLEMENT_REFCOUNTING(EngineTestApp);
};

// CefInitialize for windowless browsers; cache is a folder without its
// trailing backslash.
inline bool InitializeWithCache(const std::wstring& cache) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.windowless_rendering_enabled = 1;
  settings.cache_path = cache;
  return CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new EngineTestApp(),
                       nullptr);
}

inline std::string DataUrl(const std::string& html) {
  return "data:text/html;base64," + CefBase64Encode(html.data(), html.size()).ToString();
}

}  // namespace testutil
