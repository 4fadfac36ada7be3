// Registration of the kit's controls that live in this folder.
#include "soui/app.h"
#include "soui/controls/check_radio.h"
#include "soui/controls/combobox.h"
#include "soui/controls/edit.h"
#include "soui/controls/hotkey.h"
#include "soui/controls/image_controls.h"
#include "soui/controls/scrollbar_skin.h"
#include "soui/controls/scrollview.h"
#include "soui/controls/static_text.h"
#include "soui/controls/tabctrl.h"

namespace SOUI {

void RegisterKitControls(SApplication* app) {
  app->RegisterWindowClass<SImageWnd>();
  app->RegisterWindowClass<SButton>();
  app->RegisterWindowClass<SImageButton>();
  app->RegisterWindowClass<SIconWnd>();
  app->RegisterWindowClass<SStatic>();
  app->RegisterWindowClass<SCheckBox>();
  app->RegisterWindowClass<SRadioBox>();
  app->RegisterWindowClass<STabPage>();
  app->RegisterWindowClass<STabCtrl>();
  app->RegisterWindowClass<SScrollView>();
  app->RegisterWindowClass<SComboBox>();
  app->RegisterWindowClass<SEdit>();
  app->RegisterWindowClass<SHotKeyCtrl>();
  app->RegisterSkinClass<SSkinScrollbar>();
}

}  // namespace SOUI
