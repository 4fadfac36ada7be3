// The named control ids: the one list of the names the layouts give their
// controls and the ids the code finds those controls by. It sits beside the
// layouts and includes nothing but <cstdint>, so every layer that needs an id
// takes it from here; app/named_ids.h builds the kit's table from it.
#pragma once

#include <cstdint>

// X(name, Enumerator, id): one row per name, in ascending order of the name
// compared code unit by code unit (upper-case before '_' before lower-case).
// The first row names no control. A new name goes in at its sorted place.
#define QUORVALE_NAMED_IDS(X)                                          \
  X(_name_start, NameStart, 65535)                                     \
  X(btn_close, BtnClose, 65538)                                        \
  X(btn_min, BtnMin, 65537)                                            \
  X(config_Technicolor, ConfigTechnicolor, 100861805)                  \
  X(config_adaptive_sharpening, ConfigAdaptiveSharpening, 100861800)   \
  X(config_advanced_btn, ConfigAdvancedBtn, 65557)                     \
  X(config_ambient_light, ConfigAmbientLight, 100861803)               \
  X(config_anti_aliasing_cbb, ConfigAntiAliasingCbb, 100861101)        \
  X(config_check_delay, ConfigCheckDelay, 65561)                       \
  X(config_clarity, ConfigClarity, 100861804)                          \
  X(config_close_item_bar_render, ConfigCloseItemBarRender, 100861703) \
  X(config_effects_cbb, ConfigEffectsCbb, 100861105)                   \
  X(config_fxaa, ConfigFxaa, 100861806)                                \
  X(config_general_opt, ConfigGeneralOpt, 100861702)                   \
  X(config_hardware_opt, ConfigHardwareOpt, 100861700)                 \
  X(config_hdr, ConfigHdr, 100861802)                                  \
  X(config_host, ConfigHost, 65558)                                    \
  X(config_host_proxy, ConfigHostProxy, 65560)                         \
  X(config_host_type, ConfigHostType, 65559)                           \
  X(config_levels, ConfigLevels, 100861808)                            \
  X(config_magic_bloom, ConfigMagicBloom, 100861801)                   \
  X(config_normal_help, ConfigNormalHelp, 65554)                       \
  X(config_post_processing_cbb, ConfigPostProcessingCbb, 100861102)    \
  X(config_restore, ConfigRestore, 65564)                              \
  X(config_return_btn, ConfigReturnBtn, 65562)                         \
  X(config_screen_scale, ConfigScreenScale, 65563)                     \
  X(config_scrollview, ConfigScrollView, 65553)                        \
  X(config_shadow_light_cbb, ConfigShadowLightCbb, 100861103)          \
  X(config_show_map, ConfigShowMap, 100861704)                         \
  X(config_show_map_hotkey, ConfigShowMapHotKey, 65555)                \
  X(config_smaa, ConfigSmaa, 100861807)                                \
  X(config_sound_quality, ConfigSoundQuality, 100861701)               \
  X(config_stadia_cbb, ConfigStadiaCbb, 100861107)                     \
  X(config_tab_host, ConfigTabHost, 1008603)                           \
  X(config_tab_normal_help, ConfigTabNormalHelp, 1008601)              \
  X(config_tab_texture, ConfigTabTexture, 1008602)                     \
  X(config_tabctrl, ConfigTabCtrl, 65552)                              \
  X(config_texture, ConfigTexture, 65556)                              \
  X(config_texture_1, ConfigTexture1, 100861121)                       \
  X(config_texture_2, ConfigTexture2, 100861122)                       \
  X(config_texture_3, ConfigTexture3, 100861123)                       \
  X(config_texture_4, ConfigTexture4, 100861124)                       \
  X(config_texture_cbb, ConfigTextureCbb, 100861104)                   \
  X(config_tree_cbb, ConfigTreeCbb, 100861106)                         \
  X(main_btn_config, MainBtnConfig, 65542)                             \
  X(main_btn_hide_panel, MainBtnHidePanel, 65545)                      \
  X(main_btn_show_panel, MainBtnShowPanel, 65544)                      \
  X(main_btn_startgame, MainBtnStartGame, 65543)                       \
  X(main_data_proxy, MainDataProxy, 65536)                             \
  X(main_left_panel, MainLeftPanel, 65540)                             \
  X(main_pubg_icon, MainPubgIcon, 65541)                               \
  X(main_web, MainWeb, 65539)                                          \
  X(test_btn1, TestBtn1, 65546)                                        \
  X(test_btn2, TestBtn2, 65547)                                        \
  X(test_btn3, TestBtn3, 65548)                                        \
  X(test_btn4, TestBtn4, 65549)                                        \
  X(test_btn5, TestBtn5, 65550)                                        \
  X(test_btn6, TestBtn6, 65551)

namespace quorvale {

// kId<Enumerator> for each row.
enum NamedId : int32_t {
#define QUORVALE_NAMED_ID_ENUM(name, enumerator, id) kId##enumerator = id,
  QUORVALE_NAMED_IDS(QUORVALE_NAMED_ID_ENUM)
#undef QUORVALE_NAMED_ID_ENUM
};

namespace named_id_check {

struct Row {
  const char* name;
  int32_t id;
};

constexpr Row kRows[] = {
#define QUORVALE_NAMED_ID_ROW(name, enumerator, id) {#name, id},
    QUORVALE_NAMED_IDS(QUORVALE_NAMED_ID_ROW)
#undef QUORVALE_NAMED_ID_ROW
};
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

// The names are ASCII, so comparing chars compares UTF-16 code units too.
constexpr int Compare(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

constexpr bool NamesSortedAndUnique() {
  for (int i = 1; i < kRowCount; ++i)
    if (Compare(kRows[i - 1].name, kRows[i].name) >= 0) return false;
  return true;
}

constexpr bool NamesFitTheirField() {
  for (const Row& row : kRows) {
    int len = 0;
    while (row.name[len]) ++len;
    if (len == 0 || len > 51) return false;
  }
  return true;
}

constexpr bool IdsUnique() {
  for (int i = 0; i < kRowCount; ++i)
    for (int k = i + 1; k < kRowCount; ++k)
      if (kRows[i].id == kRows[k].id) return false;
  return true;
}

// True when |ids| are |first|, |first| + 1, ... in this order. With unique
// ids, no other control's id then falls between the first and the last.
template <int N>
constexpr bool IsRun(const int32_t (&ids)[N]) {
  for (int i = 1; i < N; ++i)
    if (ids[i] != ids[0] + i) return false;
  return true;
}

}  // namespace named_id_check

inline constexpr int kNamedIdCount = named_id_check::kRowCount;

static_assert(kNamedIdCount == 58, "the kit is handed 58 rows");
static_assert(named_id_check::NamesSortedAndUnique(), "names out of code-unit order");
static_assert(named_id_check::NamesFitTheirField(), "a name must fit 51 wide characters");
static_assert(named_id_check::IdsUnique(), "an id is used twice");

// Ranges the code addresses by first id and offset, or by an event-map range.
namespace named_id_check {
// Base options: index = id - kIdConfigHardwareOpt.
constexpr int32_t kBaseOptions[] = {kIdConfigHardwareOpt, kIdConfigSoundQuality,
                                    kIdConfigGeneralOpt, kIdConfigCloseItemBarRender};
// Presets: theme = id - kIdConfigTexture1 + 1.
constexpr int32_t kPresets[] = {kIdConfigTexture1, kIdConfigTexture2, kIdConfigTexture3,
                                kIdConfigTexture4};
constexpr int32_t kTabRadios[] = {kIdConfigTabNormalHelp, kIdConfigTabTexture, kIdConfigTabHost};
// The seven quality lists, also the settings controller's list ids.
constexpr int32_t kQualityLists[] = {kIdConfigAntiAliasingCbb, kIdConfigPostProcessingCbb,
                                     kIdConfigShadowLightCbb,  kIdConfigTextureCbb,
                                     kIdConfigEffectsCbb,      kIdConfigTreeCbb,
                                     kIdConfigStadiaCbb};
// The nine ReShade checks in id order (not effect order).
constexpr int32_t kReshadeChecks[] = {kIdConfigAdaptiveSharpening,
                                      kIdConfigMagicBloom,
                                      kIdConfigHdr,
                                      kIdConfigAmbientLight,
                                      kIdConfigClarity,
                                      kIdConfigTechnicolor,
                                      kIdConfigFxaa,
                                      kIdConfigSmaa,
                                      kIdConfigLevels};
}  // namespace named_id_check

static_assert(named_id_check::IsRun(named_id_check::kBaseOptions), "base option ids");
static_assert(named_id_check::IsRun(named_id_check::kPresets), "preset ids");
static_assert(named_id_check::IsRun(named_id_check::kTabRadios), "tab radio ids");
static_assert(named_id_check::IsRun(named_id_check::kQualityLists), "quality list ids");
static_assert(named_id_check::IsRun(named_id_check::kReshadeChecks), "ReShade check ids");

}  // namespace quorvale
