// Control names and ids shared by the layouts and the windows' code, and the
// names of the resources the program carries.
#pragma once

#include <cstdint>

#include "soui/app.h"

namespace quorvale {

// One row: a control name (NUL-padded, 52 wide characters) and its id.
typedef SOUI::SNamedValue NamedIdRow;

// The table in ascending order of name, code unit by code unit; the kit is
// told it is sorted and searches it by halving.
constexpr int kNamedIdCount = 58;
extern const NamedIdRow kNamedIds[kNamedIdCount];

// Ids the code looks controls up by (the same numbers as the table).
enum NamedId : int32_t {
  kIdNameStart = 65535,
  kIdMainDataProxy = 65536,
  kIdBtnMin = 65537,
  kIdBtnClose = 65538,
  kIdMainWeb = 65539,
  kIdMainLeftPanel = 65540,
  kIdMainPubgIcon = 65541,
  kIdMainBtnConfig = 65542,
  kIdMainBtnStartGame = 65543,
  kIdMainBtnShowPanel = 65544,
  kIdMainBtnHidePanel = 65545,
  kIdTestBtn1 = 65546,
  kIdTestBtn6 = 65551,
  kIdConfigTabCtrl = 65552,
  kIdConfigScrollView = 65553,
  kIdConfigNormalHelp = 65554,
  kIdConfigShowMapHotKey = 65555,
  kIdConfigTexture = 65556,
  kIdConfigAdvancedBtn = 65557,
  kIdConfigHost = 65558,
  kIdConfigHostType = 65559,
  kIdConfigHostProxy = 65560,
  kIdConfigCheckDelay = 65561,
  kIdConfigReturnBtn = 65562,
  kIdConfigScreenScale = 65563,
  kIdConfigRestore = 65564,
  kIdConfigTabNormalHelp = 1008601,
  kIdConfigTabTexture = 1008602,
  kIdConfigTabHost = 1008603,
  kIdConfigAntiAliasingCbb = 100861101,
  kIdConfigPostProcessingCbb = 100861102,
  kIdConfigShadowLightCbb = 100861103,
  kIdConfigTextureCbb = 100861104,
  kIdConfigEffectsCbb = 100861105,
  kIdConfigTreeCbb = 100861106,
  kIdConfigStadiaCbb = 100861107,
  kIdConfigTexture1 = 100861121,
  kIdConfigTexture2 = 100861122,
  kIdConfigTexture3 = 100861123,
  kIdConfigTexture4 = 100861124,
  kIdConfigHardwareOpt = 100861700,
  kIdConfigSoundQuality = 100861701,
  kIdConfigGeneralOpt = 100861702,
  kIdConfigCloseItemBarRender = 100861703,
  kIdConfigShowMap = 100861704,
  kIdConfigAdaptiveSharpening = 100861800,
  kIdConfigMagicBloom = 100861801,
  kIdConfigHdr = 100861802,
  kIdConfigAmbientLight = 100861803,
  kIdConfigClarity = 100861804,
  kIdConfigTechnicolor = 100861805,
  kIdConfigFxaa = 100861806,
  kIdConfigSmaa = 100861807,
  kIdConfigLevels = 100861808,
};

// Looks a name up in the table; 0 when the name is not there.
int32_t FindNamedId(const wchar_t* name);

// Every resource of the program, as the kit names it (type:name).
struct ResourceNameTable {
  const wchar_t* uidef_init;
  const wchar_t* layout_main;
  const wchar_t* layout_test;
  const wchar_t* layout_map;
  const wchar_t* layout_config;
  const wchar_t* values_string;
  const wchar_t* values_color;
  const wchar_t* values_skin;
  const wchar_t* images[31];
  const wchar_t* icon_logo;
  const wchar_t* config_host_proxy;
};

extern ResourceNameTable g_resource_names;

// Fills g_resource_names; runs from a static initialiser before wWinMain.
void InitResourceNameTables();

}  // namespace quorvale
