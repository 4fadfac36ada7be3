// Entry of quorvale: runs only with "-launch" on its command line.
#include <windows.h>
#include <ole2.h>

#include "base/cmdline.h"

namespace {

// The program's run once "-launch" was given; returns the exit code.
int RunLaunched(HINSTANCE instance) { return 0; }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  OleInitialize(nullptr);
  base::CCmdLineParser& cmd = base::GetCommandLineObject();
  cmd.Parse(GetCommandLineW());
  if (!cmd.FindOption(L"-launch")) return 0;
  int code = RunLaunched(instance);
  OleUninitialize();
  return code;
}
