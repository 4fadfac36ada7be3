// The save dialog of downloads that ask for one. The test hooks library
// replaces it; the programs always get the system dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace cef_internal {

// Asks where to save, starting from |path| (folder and name), which it
// replaces with the choice; false when the user cancels. UI thread.
typedef std::function<bool(HWND owner, std::wstring* path)> SaveDialog;

// The dialog in use; an empty function means the system dialog.
extern SaveDialog g_save_dialog;

}  // namespace cef_internal
