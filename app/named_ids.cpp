#include "app/named_ids.h"

#include <algorithm>
#include <cwchar>

namespace quorvale {

const NamedIdRow kNamedIds[kNamedIdCount] = {
    {L"_name_start", 65535},
    {L"btn_close", 65538},
    {L"btn_min", 65537},
    {L"config_Technicolor", 100861805},
    {L"config_adaptive_sharpening", 100861800},
    {L"config_advanced_btn", 65557},
    {L"config_ambient_light", 100861803},
    {L"config_anti_aliasing_cbb", 100861101},
    {L"config_check_delay", 65561},
    {L"config_clarity", 100861804},
    {L"config_close_item_bar_render", 100861703},
    {L"config_effects_cbb", 100861105},
    {L"config_fxaa", 100861806},
    {L"config_general_opt", 100861702},
    {L"config_hardware_opt", 100861700},
    {L"config_hdr", 100861802},
    {L"config_host", 65558},
    {L"config_host_proxy", 65560},
    {L"config_host_type", 65559},
    {L"config_levels", 100861808},
    {L"config_magic_bloom", 100861801},
    {L"config_normal_help", 65554},
    {L"config_post_processing_cbb", 100861102},
    {L"config_restore", 65564},
    {L"config_return_btn", 65562},
    {L"config_screen_scale", 65563},
    {L"config_scrollview", 65553},
    {L"config_shadow_light_cbb", 100861103},
    {L"config_show_map", 100861704},
    {L"config_show_map_hotkey", 65555},
    {L"config_smaa", 100861807},
    {L"config_sound_quality", 100861701},
    {L"config_stadia_cbb", 100861107},
    {L"config_tab_host", 1008603},
    {L"config_tab_normal_help", 1008601},
    {L"config_tab_texture", 1008602},
    {L"config_tabctrl", 65552},
    {L"config_texture", 65556},
    {L"config_texture_1", 100861121},
    {L"config_texture_2", 100861122},
    {L"config_texture_3", 100861123},
    {L"config_texture_4", 100861124},
    {L"config_texture_cbb", 100861104},
    {L"config_tree_cbb", 100861106},
    {L"main_btn_config", 65542},
    {L"main_btn_hide_panel", 65545},
    {L"main_btn_show_panel", 65544},
    {L"main_btn_startgame", 65543},
    {L"main_data_proxy", 65536},
    {L"main_left_panel", 65540},
    {L"main_pubg_icon", 65541},
    {L"main_web", 65539},
    {L"test_btn1", 65546},
    {L"test_btn2", 65547},
    {L"test_btn3", 65548},
    {L"test_btn4", 65549},
    {L"test_btn5", 65550},
    {L"test_btn6", 65551},
};

int32_t FindNamedId(const wchar_t* name) {
  if (!name) return 0;
  const NamedIdRow* end = kNamedIds + kNamedIdCount;
  const NamedIdRow* it = std::lower_bound(
      kNamedIds, end, name,
      [](const NamedIdRow& row, const wchar_t* key) { return wcscmp(row.strName, key) < 0; });
  if (it == end || wcscmp(it->strName, name) != 0) return 0;
  return it->value;
}

ResourceNameTable g_resource_names;

void InitResourceNameTables() {
  ResourceNameTable& t = g_resource_names;
  t.uidef_init = L"UIDEF:xml_init";
  t.layout_main = L"LAYOUT:XML_MAINWND";
  t.layout_test = L"LAYOUT:XML_TESTWND";
  t.layout_map = L"LAYOUT:XML_MAPWND";
  t.layout_config = L"LAYOUT:XML_CONFIGWND";
  t.values_string = L"values:string";
  t.values_color = L"values:color";
  t.values_skin = L"values:skin";
  static const wchar_t* const kImages[31] = {
      L"PNG:BTN_SYS_CLOSE", L"PNG:BTN_SYS_MINI",    L"PNG:BTN_SHOW_PANEL",  L"PNG:BTN_HIDE_PANEL",
      L"PNG:ICON_MAIN",     L"PNG:ICON_PANEL_PUBG", L"PNG:BTN_BLUE",        L"PNG:BTN_GREEN",
      L"PNG:BTN_GRAY",      L"PNG:LINE_VERTICAL",   L"PNG:LINE_HORIZONTAL", L"PNG:MAIN_BACKGROUND",
      L"PNG:PUBG_MAP",      L"PNG:BORDER_SYSTEM",   L"PNG:EDIT_BORDER",     L"PNG:CHECKBOX_BG",
      L"PNG:BTN_DROPDOWN",  L"PNG:VSCROLL_BAR",     L"PNG:CHECKBOX",        L"PNG:CHECKFOCUS",
      L"PNG:BTN_SEARCH",    L"PNG:TRANSPARENT_BG",  L"PNG:BTN_START_GAME",  L"PNG:BTN_RETURN",
      L"PNG:BTN_CONFIG",    L"PNG:SYS_SHADOW",      L"PNG:SYS_FRAME",       L"PNG:TEXTURE_VERY_LOW",
      L"PNG:TEXTURE_LOW",   L"PNG:TEXTURE_MIDDLE",  L"PNG:TEXTURE_HIGH",
  };
  std::copy(kImages, kImages + 31, t.images);
  t.icon_logo = L"ICON:ICON_LOGO";
  t.config_host_proxy = L"CONFIG:HOST_PROXY_CONFIG";
}

namespace {
// Fills the resource-name table before wWinMain runs.
struct ResourceNameTableInit {
  ResourceNameTableInit() { InitResourceNameTables(); }
} g_resource_names_init;
}  // namespace

}  // namespace quorvale
