// Registration of the kit's controls that live in this folder.
#include "soui/app.h"

namespace SOUI {

// Each control of this folder adds its line here, e.g.
//   app->RegisterWindowClass<SCheckBox>();
void RegisterKitControls(SApplication* app) { (void)app; }

}  // namespace SOUI
