// The configuration window's layout: every control by id with its class,
// texts, tooltips and list entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "controls_kit_env.h"
#include "soui/controls/check_radio.h"
#include "soui/controls/combobox.h"
#include "soui/controls/edit.h"
#include "soui/controls/scrollview.h"
#include "soui/controls/tabctrl.h"

namespace {

using kittest::RecordingHost;
using SOUI::SWindow;

struct ControlRow {
  const wchar_t* name;
  int id;
  const wchar_t* cls;
  const wchar_t* text;   // the control's own text, or null
  const wchar_t* label;  // a heading or label beside it (child or sibling), or null
  const wchar_t* tip;    // null: none
};

const ControlRow kControls[] = {
    {L"btn_close", 65538, L"imgbtn", nullptr, nullptr, nullptr},
    {L"config_tab_normal_help", 1008601, L"radioex", L"基础辅助", nullptr, nullptr},
    {L"config_tab_texture", 1008602, L"radioex", L"画面优化", nullptr, nullptr},
    {L"config_tab_host", 1008603, L"radioex", L"Host优化", nullptr, nullptr},
    {L"config_tabctrl", 65552, L"tabctrl", nullptr, nullptr, nullptr},
    {L"config_scrollview", 65553, L"scrollview", nullptr, nullptr, nullptr},
    {L"config_normal_help", 65554, L"window", nullptr, L"基础辅助", nullptr},
    {L"config_hardware_opt", 100861700, L"check", L"硬件优化", nullptr,
     L"低配玩家福音，高配可不选"},
    {L"config_sound_quality", 100861701, L"check", L"音质增强", nullptr,
     L"增强游戏音质，会稍微占用系统资源"},
    {L"config_general_opt", 100861702, L"check", L"游戏性能优化", nullptr,
     L"不影响游戏画质前提下提高游戏性能，强烈推荐"},
    {L"config_close_item_bar_render", 100861703, L"check", L"关闭物品栏人物渲染", nullptr,
     L"关闭道具栏人物渲染，提升游戏性能"},
    {L"config_show_map", 100861704, L"check", L"物资资源点提示", nullptr,
     L"快捷键呼出地图资源点分布图，不适用于全屏游戏模式"},
    {L"config_show_map_hotkey", 65555, L"hotkeyex", nullptr, L"快捷键:", nullptr},
    {L"config_texture", 65556, L"window", nullptr, L"画面优化", nullptr},
    {L"config_advanced_btn", 65557, L"imgbtn", L"高级设置", nullptr, nullptr},
    {L"config_texture_1", 100861121, L"check", L"低级画质", nullptr, nullptr},
    {L"config_texture_2", 100861122, L"check", L"中级画质", nullptr, nullptr},
    {L"config_texture_3", 100861123, L"check", L"高级画质", nullptr, nullptr},
    {L"config_texture_4", 100861124, L"check", L"电影画质（看风景用，游戏慎用）", nullptr, nullptr},
    {L"config_host", 65558, L"window", nullptr, L"Host修改", nullptr},
    {L"config_host_type", 65559, L"combobox", nullptr, L"Host用途", nullptr},
    {L"config_host_proxy", 65560, L"combobox", nullptr, nullptr, nullptr},
    {L"config_check_delay", 65561, L"imgbtn", L"检查延迟", nullptr, nullptr},
    {L"config_return_btn", 65562, L"imgbtn", nullptr, nullptr, nullptr},
    {L"config_anti_aliasing_cbb", 100861101, L"combobox", nullptr, L"抗锯齿",
     L"使游戏中单位边缘显示更加平滑，消耗显卡性能"},
    {L"config_post_processing_cbb", 100861102, L"combobox", nullptr, L"后期处理",
     L"游戏光晕和景深的表现效果，消耗显卡性能"},
    {L"config_shadow_light_cbb", 100861103, L"combobox", nullptr, L"阴影光源",
     L"游戏中阴影的表现效果，消耗显卡性能"},
    {L"config_texture_cbb", 100861104, L"combobox", nullptr, L"纹理",
     L"游戏中物体表面的显示质量，消耗显卡性能"},
    {L"config_effects_cbb", 100861105, L"combobox", nullptr, L"特效",
     L"游戏中细节的表现效果（粒子、沙尘、爆炸等），消耗CPU性能"},
    {L"config_tree_cbb", 100861106, L"combobox", nullptr, L"树木", L"游戏中树叶、草丛等表现效果"},
    {L"config_stadia_cbb", 100861107, L"combobox", nullptr, L"视距",
     L"游戏中远景显示程度（仅限于场景），消耗显卡性能"},
    {L"config_screen_scale", 65563, L"edit", nullptr, L"屏幕比例",
     L"游戏画面的整体清晰度，对游戏性能影响很大"},
    {L"config_adaptive_sharpening", 100861800, L"check", L"自适应锐化", nullptr,
     L"提升游戏色彩鲜艳的效果"},
    {L"config_magic_bloom", 100861801, L"check", L"Bloom滤镜", nullptr,
     L"提升游戏中大光差下的表现效果，不建议与HDR滤镜同时使用"},
    {L"config_hdr", 100861802, L"check", L"HDR滤镜", nullptr,
     L"提升游戏中大光差下细节的表现效果，不建议与Bloom滤镜同时使用"},
    {L"config_ambient_light", 100861803, L"check", L"环境光", nullptr,
     L"改善游戏中的光线以提升画质，推荐"},
    {L"config_clarity", 100861804, L"check", L"清晰度", nullptr, L"提高游戏清晰度"},
    {L"config_Technicolor", 100861805, L"check", L"色彩印片", nullptr,
     L"调节游戏中的色温，展现不一样的主题"},
    {L"config_fxaa", 100861806, L"check", L"FXAA抗锯齿", nullptr, L"又一种抗锯齿算法，效果较佳"},
    {L"config_smaa", 100861807, L"check", L"SMAA抗锯齿", nullptr, L"又一种抗锯齿算法，效果一般"},
    {L"config_levels", 100861808, L"check", L"黑白平衡", nullptr,
     L"黑的更黑，白的更白，不喜欢黑的可关闭"},
    {L"config_restore", 65564, L"imgbtn", L"还原主题", nullptr, nullptr},
};

// A "text" child or sibling with this text.
bool HasLabel(SWindow* ctrl, const std::wstring& label) {
  auto scan = [&](SWindow* parent) {
    for (int i = 0; parent && i < parent->GetChildrenCount(); ++i) {
      SWindow* w = parent->GetChild(i);
      if (w->IsClass(L"text") && std::wstring(w->GetWindowText()) == label) return true;
    }
    return false;
  };
  return scan(ctrl) || scan(ctrl->GetParent());
}

class ConfigLayout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Open()); }
  template <class T>
  T* Find(int id) {
    return host_.FindChildByID2<T>(id);
  }
  RecordingHost host_{L"LAYOUT:XML_CONFIGWND"};
};

TEST_F(ConfigLayout, HostAttributes) {
  const SOUI::SHostAttr& a = host_.GetHostAttr();
  EXPECT_EQ(a.width, 570);
  EXPECT_EQ(a.height, 595);
  EXPECT_TRUE(a.translucent);
  EXPECT_FALSE(a.appWnd);
  EXPECT_TRUE(a.sendWheel2Hover);
  ASSERT_NE(host_.GetRoot()->GetBkgndSkin(), nullptr);
  EXPECT_STREQ(host_.GetRoot()->GetBkgndSkin()->GetSkinName(), L"_skin.sys.shadow");
  RECT rc;
  host_.GetWindowRect(&rc);
  EXPECT_EQ(rc.right - rc.left, 570);
  EXPECT_EQ(rc.bottom - rc.top, 595);
}

TEST_F(ConfigLayout, EveryControlFoundByIdWithItsClassTextsAndTips) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(testing::Message() << row.name);
    SWindow* w = host_.FindChildByID(row.id);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsClass(row.cls)) << std::wstring(w->GetObjectClass());
    EXPECT_EQ(std::wstring(w->GetName()), row.name);
    EXPECT_EQ(quorvale::FindNamedId(row.name), row.id);
    if (row.text) EXPECT_EQ(std::wstring(w->GetWindowText()), row.text);
    if (row.label) EXPECT_TRUE(HasLabel(w, row.label)) << std::wstring(row.label);
    EXPECT_EQ(std::wstring(w->GetToolTipText()), row.tip ? row.tip : L"");
  }
}

TEST_F(ConfigLayout, TypedLookupsTheWindowMakes) {
  // The lookups the configuration window makes, with the kit's class check.
  EXPECT_NE(Find<SOUI::SHotKeyCtrlEx>(65555), nullptr);
  EXPECT_NE(Find<SOUI::STabCtrl>(65552), nullptr);
  EXPECT_NE(Find<SOUI::SScrollView>(65553), nullptr);
  EXPECT_NE(Find<SOUI::SEdit>(65563), nullptr);
  for (int id = 1008601; id <= 1008603; ++id) EXPECT_NE(Find<SOUI::SRadioBoxEx>(id), nullptr);
  for (int id = 100861101; id <= 100861107; ++id) EXPECT_NE(Find<SOUI::SComboBox>(id), nullptr);
  for (int id = 100861121; id <= 100861124; ++id) EXPECT_NE(Find<SOUI::SCheckBox>(id), nullptr);
  for (int id = 100861700; id <= 100861704; ++id) EXPECT_NE(Find<SOUI::SCheckBox>(id), nullptr);
  for (int id = 100861800; id <= 100861808; ++id) EXPECT_NE(Find<SOUI::SCheckBox>(id), nullptr);
  // A wrong class yields nothing.
  EXPECT_EQ(Find<SOUI::SComboBox>(100861700), nullptr);
  EXPECT_EQ(Find<SOUI::SRadioBoxEx>(100861700), nullptr);
}

TEST_F(ConfigLayout, EditBorderStyleGivesTheFieldsTheirFrame) {
  for (int id : {65555, 65559, 65560, 65563, 100861101, 100861107}) {
    SCOPED_TRACE(id);
    SOUI::SWindow* w = host_.FindChildByID(id);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetNcSkin(), nullptr);
    EXPECT_STREQ(w->GetNcSkin()->GetSkinName(), L"_skin.edit.border");
    SOUI::CRect frame = w->GetWindowRect();
    frame.DeflateRect(1, 1);
    EXPECT_EQ(w->GetClientRect(), frame);
  }
}

TEST_F(ConfigLayout, ExplicitIdsMatchTheNamedIdTable) {
  // The tabs and option controls carry explicit ids; they must equal the
  // ids their names give.
  for (const ControlRow& row : kControls) {
    if (row.id < 1000000) continue;
    SCOPED_TRACE(testing::Message() << row.name);
    SWindow* w = host_.FindChildByName(row.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetID(), row.id);
  }
}

TEST_F(ConfigLayout, QualityListsHoldTheirEntriesWithEntryZeroSelected) {
  struct List {
    int id;
    std::vector<std::wstring> entries;
  } lists[] = {
      {100861101, {L"关闭", L"低", L"中", L"高", L"非常高"}},
      {100861102, {L"关闭", L"开启"}},
      {100861103, {L"关闭", L"低", L"中", L"高", L"非常高"}},
      {100861104, {L"关闭", L"低", L"高"}},
      {100861105, {L"关闭", L"低", L"中", L"高", L"非常高"}},
      {100861106, {L"关闭", L"开启"}},
      {100861107, {L"关闭", L"低", L"中", L"高"}},
  };
  for (const List& list : lists) {
    SCOPED_TRACE(testing::Message() << list.id);
    auto* cbb = Find<SOUI::SComboBox>(list.id);
    ASSERT_NE(cbb, nullptr);
    ASSERT_EQ(cbb->GetCount(), static_cast<int>(list.entries.size()));
    for (int i = 0; i < cbb->GetCount(); ++i) {
      EXPECT_EQ(std::wstring(cbb->GetLBText(i)), list.entries[i]);
      EXPECT_EQ(cbb->GetItemData(i), i);
    }
    EXPECT_EQ(cbb->GetCurSel(), 0);
  }
  // The host lists start empty.
  for (int id : {65559, 65560}) {
    auto* cbb = Find<SOUI::SComboBox>(id);
    ASSERT_NE(cbb, nullptr);
    EXPECT_EQ(cbb->GetCount(), 0);
    EXPECT_EQ(cbb->GetCurSel(), -1);
  }
}

TEST_F(ConfigLayout, LoadingSelectsEntryZeroWithOneEventPerQualityList) {
  // The layout's curSel runs while the window is built; the window's ready
  // flag ignores these, but they come, once per list, with index 0.
  std::vector<kittest::SeenEvent> sel = host_.Events(SOUI::EVT_CB_SELCHANGE);
  std::vector<int> from;
  for (const auto& e : sel) {
    EXPECT_EQ(e.value, 0);
    from.push_back(e.from);
  }
  std::vector<int> want = {100861101, 100861102, 100861103, 100861104,
                           100861105, 100861106, 100861107};
  EXPECT_EQ(from, want);
}

TEST_F(ConfigLayout, InitialPagesChecksAndEdit) {
  auto* tab = Find<SOUI::STabCtrl>(65552);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetItemCount(), 2);
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_EQ(tab->GetTabHeight(), 0);
  EXPECT_TRUE(tab->GetItem(0)->IsVisible());
  EXPECT_FALSE(tab->GetItem(1)->IsVisible());
  // Page 0 is the scroll view; page 1 the return button and the lists.
  EXPECT_EQ(tab->GetItem(0)->FindChildByID(65553, 1), Find<SOUI::SScrollView>(65553));
  EXPECT_NE(tab->GetItem(1)->FindChildByID(65562), nullptr);
  EXPECT_NE(tab->GetItem(1)->FindChildByID(100861808), nullptr);

  EXPECT_TRUE(Find<SOUI::SRadioBoxEx>(1008601)->IsChecked());
  EXPECT_FALSE(Find<SOUI::SRadioBoxEx>(1008602)->IsChecked());
  EXPECT_FALSE(Find<SOUI::SRadioBoxEx>(1008603)->IsChecked());
  for (int id = 1008601; id <= 1008603; ++id) EXPECT_FALSE(Find<SWindow>(id)->IsFocusable());

  auto* edit = Find<SOUI::SEdit>(65563);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsNumberOnly());
  EXPECT_EQ(edit->GetMaxBuf(), 3);
  EXPECT_EQ(std::wstring(edit->GetCueText()), L"请输入70~140");
  EXPECT_TRUE(edit->GetWindowText().IsEmpty());

  // Sizes the layout fixes.
  auto size = [&](int id) { return Find<SWindow>(id)->GetWindowRect().Size(); };
  EXPECT_EQ(size(65555), SOUI::CSize(200, 25));
  EXPECT_EQ(size(65559).cx, 156);
  EXPECT_EQ(size(65559).cy, 26);
  EXPECT_EQ(size(65560).cy, 26);
  EXPECT_EQ(size(65563), SOUI::CSize(138, 26));
  EXPECT_EQ(size(65554), SOUI::CSize(460, 130));
  EXPECT_EQ(size(65556), SOUI::CSize(460, 335));
  EXPECT_EQ(size(65558), SOUI::CSize(460, 540));
  for (int id = 1008601; id <= 1008603; ++id) EXPECT_EQ(size(id), SOUI::CSize(94, 48));
}

TEST_F(ConfigLayout, SectionsStackInTheScrollView) {
  auto* view = Find<SOUI::SScrollView>(65553);
  ASSERT_NE(view, nullptr);
  SOUI::CRect client = view->GetClientRect();
  SOUI::CRect basic = Find<SWindow>(65554)->GetWindowRect();
  SOUI::CRect texture = Find<SWindow>(65556)->GetWindowRect();
  SOUI::CRect hosts = Find<SWindow>(65558)->GetWindowRect();
  EXPECT_EQ(basic.top, client.top);
  EXPECT_EQ(texture.top, basic.bottom);
  EXPECT_EQ(hosts.top, texture.bottom);
  EXPECT_EQ(view->GetViewSize().cy, 130 + 335 + 540);
  EXPECT_TRUE(view->HasScrollBar());
  EXPECT_EQ(view->GetScrollMax(), 1005 - client.Height());
}

}  // namespace
