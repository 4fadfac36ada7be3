/*
 * Expands the shared list into a name-to-id table that FindNamedId searches by halving, and fills
 * the global table of resource names. Both tables are built from literals. The resource-name table
 * holds nothing until InitResourceNameTables runs.
 */
#include "app/named_ids.h"

#include <algorithm>
#include <cwchar>

namespace quorvale {

#define QUORVALE_WIDE(text) L##text
#define QUORVALE_NAMED_ID_TABLE_ROW(name, enumerator, id) {QUORVALE_WIDE(#name), id},
// Each list entry becomes one row: its name turned into a wide string literal, and its id. Rows
// follow the list's order, so the list itself must already be sorted.
const NamedIdRow kNamedIds[kNamedIdCount] = {QUORVALE_NAMED_IDS(QUORVALE_NAMED_ID_TABLE_ROW)};
#undef QUORVALE_NAMED_ID_TABLE_ROW
#undef QUORVALE_WIDE

int32_t FindNamedId(const wchar_t* name) {
  // A null name gives 0, the same as an unknown name.
  if (!name) return 0;
  const NamedIdRow* end = kNamedIds + kNamedIdCount;
  // lower_bound with wcscmp needs the rows in ascending wcscmp order. If the list is out of order,
  // some names that are present will be missed and return 0.
  const NamedIdRow* it = std::lower_bound(
      kNamedIds, end, name,
      [](const NamedIdRow& row, const wchar_t* key) { return wcscmp(row.strName, key) < 0; });
  // lower_bound returns the first row not less than the name, which may be a different name. The
  // exact compare turns that case into 0.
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
  // The 31 here must match both kImages and ResourceNameTable::images.
  std::copy(kImages, kImages + 31, t.images);
  t.icon_logo = L"ICON:ICON_LOGO";
  t.config_host_proxy = L"CONFIG:HOST_PROXY_CONFIG";
}

}  // namespace quorvale
