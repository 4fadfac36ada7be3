// "steam.dll" of the test double: nothing is called in it, it only reports
// being loaded and unloaded.
#include <windows.h>

#include "double_log.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) steam_double::Log("steam.dll load");
  if (reason == DLL_PROCESS_DETACH) steam_double::Log("steam.dll unload");
  return TRUE;
}
