// Stands for another program, such as the game, for the tests that look for
// it among the running processes: copied under the other program's name, it
// only waits. It ends by itself after two minutes, so a double that a failed
// test left behind doesn't stay.
#include <windows.h>

int wmain() {
  Sleep(120000);
  return 0;
}
