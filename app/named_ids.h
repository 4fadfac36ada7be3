// Control names and ids shared by the layouts and the windows' code, and the
// names of the resources the program carries.
#pragma once

#include <cstdint>

#include "res/named_id_list.h"
#include "soui/app.h"

namespace quorvale {

// One row: a control name (NUL-padded, 52 wide characters) and its id.
typedef SOUI::SNamedValue NamedIdRow;

// The table built from the one list in res/named_id_list.h, which also gives
// the kId* enumerators; in ascending order of name, code unit by code unit,
// so the kit is told it is sorted and searches it by halving.
extern const NamedIdRow kNamedIds[kNamedIdCount];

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

// Fills g_resource_names; the program calls it once among its static
// objects, before wWinMain.
void InitResourceNameTables();

}  // namespace quorvale
