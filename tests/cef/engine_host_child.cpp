// A program that holds the real page engine and is then killed by the test:
// starts the runtime with the cache folder given, opens one browser, writes
// the engine's process id to the file given, and waits to be ended.
#include <windows.h>

#include <string>

#include "base/file_util.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "test/cef_test_hooks.h"
#include "unseen_view_client.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  if (!testutil::InitializeWithCache(argv[1])) return 3;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserHost::CreateBrowser(info, new testutil::UnseenViewClient(), "data:text/html,held",
                                CefBrowserSettings(), nullptr);
  if (!testutil::PumpUntil([] { return cef_test::EnginePid() != 0; }, 30000)) return 4;
  std::string pid = std::to_string(cef_test::EnginePid());
  // Written whole or not at all: the test reads it while it appears.
  if (!base::WriteFileBytes(argv[2], pid)) return 5;
  for (;;) testutil::PumpFor(INFINITE);
}
