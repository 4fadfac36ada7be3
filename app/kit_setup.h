// The window kit as the program sets it up over its own resources.
#pragma once

#include <windows.h>

#include <memory>

#include "soui/app.h"

namespace quorvale {

// Registers the program's own classes, each without replacing a class of the
// same name that is already registered: the skin "vscrollbar" (before the UI
// definition that names it) and the controls "radioex", "hotkeyex" and
// "webview" (before the first layout).
void RegisterOwnClasses(SOUI::SApplication* app);

// The program's own logger on the log manager.
constexpr char kProgramLoggerName[] = "quorvale";

// Builds the kit's application object over the resources of `module`: the
// render factory with its image decoder, with `log` a log manager with a
// started logger "quorvale", put into *log with a reference for the caller
// so that it outlives a failed set-up (null when it can't be made: the run
// goes on without one), the program's own classes, the kit's system
// resources, the named control ids and the UI definition "uidef:xml_init".
// Null when the module's resources can't be opened.
std::unique_ptr<SOUI::SApplication> CreateKitApplication(HINSTANCE module,
                                                         SOUI::ILog4zManager** log = nullptr);

}  // namespace quorvale
