// The window kit as the program sets it up over its own resources.
#pragma once

#include <windows.h>

#include <memory>

#include "soui/app.h"

namespace quorvale {

// Builds the kit's application object over the resources of `module`: the
// GDI render factory with the WIC image decoder, the program's own skin and
// control classes, the kit's system resources, the named control ids and the
// UI definition "uidef:xml_init". Null when the module's resources can't be
// opened.
std::unique_ptr<SOUI::SApplication> CreateKitApplication(HINSTANCE module);

}  // namespace quorvale
