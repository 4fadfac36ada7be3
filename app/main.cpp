// Entry of quorvale: runs only with "-launch" on its command line.
#include <windows.h>

#include "base/cmdline.h"
#include "base/scoped_handle.h"

namespace {

// The program's run once "-launch" was given; returns the exit code.
int RunLaunched(HINSTANCE instance) { return 0; }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  base::ScopedOleInitializer ole;  // uninitialised on every way out
  base::CCmdLineParser& cmd = base::GetCommandLineObject();
  cmd.Parse(GetCommandLineW());
  if (!cmd.FindOption(L"-launch")) return 0;
  return RunLaunched(instance);
}
