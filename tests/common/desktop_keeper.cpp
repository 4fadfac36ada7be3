// Keeps the Wine desktop in use for a whole test run. The first program that
// needs the desktop makes Wine start its desktop process, which inherits
// that program's output and lives until the desktop has been unused for a
// second: a test that happened to be first then kept CTest waiting on its
// output until the run ended. Started first, with no output, this program
// is the one the desktop process inherits from, and it holds the desktop
// until the environment is stopped. It writes the file named by its argument
// once the desktop is up.
#include <windows.h>
#include <shellapi.h>

#include "base/scoped_handle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  if (!GetDesktopWindow()) return 1;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc > 1) {
    base::ScopedHandle ready(CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  LocalFree(argv);
  // Ended with the Wine server when the environment stops.
  for (;;) Sleep(INFINITE);
}
