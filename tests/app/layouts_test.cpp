// The main, map and test windows' layouts load with the controls their
// code looks up, and the UI definition's values are in place.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "controls_kit_env.h"
#include "soui/controls/image_controls.h"

namespace {

using kittest::RecordingHost;

// Loads the main window's layout through the recording host. Each later check depends on Open
// succeeding, so the ASSERT ends the test early instead of reading the attributes of a host that
// was never built.
TEST(Layouts, MainWindow) {
  RecordingHost host(L"LAYOUT:XML_MAINWND");
  ASSERT_TRUE(host.Open());
  const SOUI::SHostAttr& a = host.GetHostAttr();
  EXPECT_EQ(a.width, 960);
  EXPECT_EQ(a.height, 725);
  EXPECT_EQ(std::wstring(a.title), L"quorvale");
  EXPECT_TRUE(a.appWnd);
  EXPECT_TRUE(a.translucent);
  EXPECT_NE(a.bigIcon, nullptr);
  EXPECT_NE(a.smallIcon, nullptr);
  ASSERT_NE(host.GetRoot()->GetBkgndSkin(), nullptr);
  EXPECT_STREQ(host.GetRoot()->GetBkgndSkin()->GetSkinName(), L"_skin.sys.shadow");
  // Each row pairs a control ID with the class it must have and whether it starts shown. For
  // example, 65536 and 65544 are present but hidden.
  struct Row {
    int id;
    const wchar_t* cls;
    bool visible;
  } rows[] = {
      {65536, L"webview", false}, {65537, L"imgbtn", true}, {65538, L"imgbtn", true},
      {65539, L"webview", true},  {65540, L"window", true}, {65541, L"img", true},
      {65542, L"imgbtn", true},   {65543, L"imgbtn", true}, {65544, L"imgbtn", false},
      {65545, L"imgbtn", true},
  };
  for (const Row& r : rows) {
    // Adds the row's ID to any failure message, since one loop checks ten controls.
    SCOPED_TRACE(testing::Message() << r.id);
    SOUI::SWindow* w = host.FindChildByID(r.id);
    // ASSERT rather than EXPECT, so a missing control stops the test before IsClass is called
    // through a null pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsClass(r.cls));
    EXPECT_EQ(w->IsVisible(), r.visible);
  }
  // The side panel is 75 wide; the start button takes its skin's cell.
  EXPECT_EQ(host.FindChildByID(65540)->GetWindowRect().Width(), 75);
  EXPECT_EQ(host.FindChildByID(65543)->GetWindowRect().Size(), SOUI::CSize(153, 57));
  // The hidden control 65544 still gets a laid-out size of 20 by 90.
  EXPECT_EQ(host.FindChildByID(65544)->GetWindowRect().Size(), SOUI::CSize(20, 90));
}

TEST(Layouts, MapWindow) {
  RecordingHost host(L"LAYOUT:XML_MAPWND");
  ASSERT_TRUE(host.Open());
  EXPECT_FALSE(host.GetHostAttr().appWnd);
  SOUI::SWindow* root = host.GetRoot();
  ASSERT_NE(root, nullptr);
  // Exactly one child is required before GetChild(0) below, so that index is known to exist.
  ASSERT_EQ(root->GetChildrenCount(), 1);
  ASSERT_NE(root->GetBkgndSkin(), nullptr);
  EXPECT_STREQ(root->GetBkgndSkin()->GetSkinName(), L"_skin.main.background");
  SOUI::ISkinObj* map = root->GetChild(0)->GetBkgndSkin();
  ASSERT_NE(map, nullptr);
  // The single child's background skin is 1080 by 1080.
  EXPECT_EQ(map->GetSkinSize(), SOUI::CSize(1080, 1080));
}

TEST(Layouts, TestWindow) {
  RecordingHost host(L"LAYOUT:XML_TESTWND");
  ASSERT_TRUE(host.Open());
  EXPECT_EQ(host.GetHostAttr().width, 678);
  EXPECT_EQ(host.GetHostAttr().height, 451);
  EXPECT_EQ(host.GetHostAttr().wndType, SOUI::SHostAttr::WT_NORMAL);
  // Default-constructed and read only from the second button on, after the first pass has stored a
  // real rectangle.
  SOUI::CRect prev;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    // With i running from 1 to 6, the IDs run 65546 to 65551, and their texts run "test1" to
    // "test6".
    SOUI::SWindow* b = host.FindChildByID(65545 + i);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsClass(L"button"));
    EXPECT_EQ(std::wstring(b->GetWindowText()), L"test" + std::to_wstring(i));
    SOUI::CRect rc = b->GetWindowRect();
    EXPECT_EQ(rc.Size(), SOUI::CSize(64, 16));
    if (i > 1) {
      EXPECT_EQ(rc.left, prev.left);
      // Each button sits 5 pixels below the one before it, in the same column. If button 1 ends at
      // bottom 26, button 2 must start at top 31.
      EXPECT_EQ(rc.top, prev.bottom + 5);
    }
    prev = rc;
  }
  // Buttons are found by name too: the test window's map matches names.
  EXPECT_NE(host.FindChildByName(L"test_btn6"), nullptr);
  // The test window also has a control with ID 65538. The caption-button test below checks it as
  // the close button.
  EXPECT_NE(host.FindChildByID(65538), nullptr);
}

TEST(UiDefinition, ValuesStylesAndSkins) {
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  EXPECT_EQ(std::wstring(app.GetDefaultFont().lfFaceName), L"微软雅黑");
  EXPECT_EQ(std::wstring(app.GetString(L"title")), L"quorvale");
  EXPECT_EQ(std::wstring(app.GetString(L"ver")), L"1.0");
  struct Color {
    const wchar_t* name;
    // Colours are compared as whole COLORREF values, so the alpha byte counts. For example,
    // cfg_tab needs alpha 204 and cfg needs 153.
    COLORREF want;
  } colors[] = {
      {L"red", SOUI::RGBA(255, 0, 0, 255)},      {L"green", SOUI::RGBA(0, 255, 0, 255)},
      {L"blue", SOUI::RGBA(0, 0, 255, 255)},     {L"white", SOUI::RGBA(255, 255, 255, 255)},
      {L"gray", SOUI::RGBA(128, 128, 128, 255)}, {L"cfg_tab", SOUI::RGBA(255, 255, 255, 204)},
      {L"cfg", SOUI::RGBA(255, 255, 255, 153)},
  };
  for (const Color& c : colors) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.name));
    // Starts at zero so the out-parameter has a known value before the lookup fills it.
    COLORREF cr = 0;
    ASSERT_TRUE(app.GetColor(c.name, &cr));
    EXPECT_EQ(cr, c.want);
  }
  // A negative LOGFONT height asks for a character height, so -15 means characters 15 pixels tall.
  EXPECT_EQ(app.GetDefaultFont().lfHeight, -15);
  struct Style {
    const wchar_t* name;
    // The attributes are kept as an ordered list, so both their order and their values are
    // checked.
    std::vector<std::pair<std::wstring, std::wstring>> attrs;
  } styles[] = {
      {L"normalbtn",
       {{L"font", L""},
        {L"colorText", L"#385e8b"},
        {L"colorTextDisable", L"#91a7c0"},
        {L"textMode", L"0x25"},
        {L"cursor", L"hand"},
        {L"margin-x", L"0"}}},
      {L"cls_btn_weblink",
       {{L"cursor", L"hand"},
        {L"colorText", L"#1e78d5"},
        {L"colorTextHover", L"#1e78d5"},
        {L"font", L"italic:1"},
        {L"fontHover", L"underline:1,italic:1"}}},
      {L"cls_edit_border",
       {{L"margin-x", L"1"}, {L"margin-y", L"1"}, {L"ncSkin", L"_skin.edit.border"}}},
      {L"cls_window_border",
       {{L"margin-x", L"1"}, {L"margin-y", L"1"}, {L"nsSkin", L"_skin.sys.frame"}}},
  };
  for (const Style& st : styles) {
    SCOPED_TRACE(testing::Message() << std::wstring(st.name));
    const auto* style = app.GetStyle(st.name);
    ASSERT_NE(style, nullptr);
    std::vector<std::pair<std::wstring, std::wstring>> got;
    // Copies the style's entries into plain wide-string pairs in iteration order. EXPECT_EQ then
    // compares the two vectors element by element, so the style must yield the attributes in
    // exactly the listed order.
    for (const auto& kv : *style) got.push_back({kv.first.c_str(), kv.second.c_str()});
    EXPECT_EQ(got, st.attrs);
  }
  struct Skin {
    const wchar_t* name;
    const wchar_t* cls;
    int states;
  } skins[] = {
      {L"_skin.main.background", L"imglist", 1}, {L"_skin.map.pubg", L"imglist", 1},
      {L"_skin.sys.close.btn", L"imglist", 3},   {L"_skin.sys.mini.btn", L"imglist", 3},
      {L"_skin.show.panel.btn", L"imglist", 3},  {L"_skin.hide.panel.btn", L"imglist", 3},
      {L"_skin.main.icon", L"imglist", 1},       {L"_skin.pubg.icon", L"imglist", 1},
      {L"_skin.vertical.line", L"imglist", 1},   {L"_skin.horizontal.line", L"imglist", 1},
      {L"_skin.blue.btn", L"imgframe", 4},       {L"_skin.green.btn", L"imgframe", 4},
      {L"_skin.gray.btn", L"imgframe", 4},       {L"_skin.system.border", L"imgframe", 1},
      {L"_skin.edit.border", L"imgframe", 4},    {L"_skin.checkbox.bg", L"imgframe", 3},
      {L"_skin.dropdown.btn", L"imglist", 3},    {L"_skin.vscrollbar", L"vscrollbar", 3},
      {L"_skin.checkbox", L"imglist", 8},        {L"_skin.checkfocus", L"imglist", 1},
      {L"_skin.search.btn", L"imglist", 3},      {L"_skin.transparent.bg", L"imglist", 3},
      {L"_skin.start.game.btn", L"imglist", 3},  {L"_skin.return.btn", L"imglist", 3},
      {L"_skin.config.btn", L"imglist", 3},      {L"_skin.sys.shadow", L"imgframe", 1},
      {L"_skin.sys.frame", L"imgframe", 1},      {L"_skin.texture.very.low", L"imglist", 1},
      {L"_skin.texture.low", L"imglist", 1},     {L"_skin.texture.middle", L"imglist", 1},
      {L"_skin.texture.high", L"imglist", 1},
  };
  // Pins the table at 31 entries, so removing or adding a row also changes this count.
  EXPECT_EQ(sizeof(skins) / sizeof(skins[0]), 31u);
  for (const Skin& s : skins) {
    SCOPED_TRACE(testing::Message() << std::wstring(s.name));
    SOUI::ISkinObj* skin = app.GetSkin(s.name);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->IsClass(s.cls));
    // The state count is the number of cells the skin holds. Button skins have 3 or 4, the
    // checkbox has 8, and a plain picture has 1.
    EXPECT_EQ(skin->GetStates(), s.states);
    SOUI::CSize sz = skin->GetSkinSize();
    // Only a positive size is required here. The exact sizes are checked for a few skins further
    // down.
    EXPECT_GT(sz.cx, 0);
    EXPECT_GT(sz.cy, 0);
  }
  // The preset pictures fit the 198 x 112 cells of the layout.
  for (const wchar_t* name : {L"_skin.texture.very.low", L"_skin.texture.low",
                              L"_skin.texture.middle", L"_skin.texture.high"})
    EXPECT_EQ(app.GetSkin(name)->GetSkinSize(), SOUI::CSize(198, 112));
  // The checkbox skin holds 8 states, yet its reported size is a single 16 by 16 cell.
  EXPECT_EQ(app.GetSkin(L"_skin.checkbox")->GetSkinSize(), SOUI::CSize(16, 16));
  EXPECT_EQ(app.GetSkin(L"_skin.checkbox.bg")->GetSkinSize(), SOUI::CSize(94, 48));
}

TEST(SystemResources, SkinsMenuAndMessageBox) {
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  // The kit reports 9 system skins in all. The table below checks only the four caption-button
  // skins.
  EXPECT_EQ(kittest::SystemSkinCount(), 9u);
  struct Skin {
    const wchar_t* name;
    int states;
    SOUI::CSize size;
  } skins[] = {
      {L"_skin.sys.btn.close", 4, SOUI::CSize(45, 30)},
      {L"_skin.sys.btn.minimize", 4, SOUI::CSize(38, 30)},
      {L"_skin.sys.btn.maximize", 4, SOUI::CSize(38, 30)},
      {L"_skin.sys.btn.restore", 4, SOUI::CSize(38, 30)},
  };
  for (const Skin& s : skins) {
    SCOPED_TRACE(testing::Message() << std::wstring(s.name));
    SOUI::ISkinObj* skin = app.GetSkin(s.name);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetStates(), s.states);
    EXPECT_EQ(skin->GetSkinSize(), s.size);
  }
  pugi::xml_document menu;
  ASSERT_TRUE(app.LoadXmlDocument(menu, L"XML:SYS_XML_EDITMENU"));
  // Counts only the direct "item" children of the menu's root element. Nested or differently named
  // elements are not included.
  EXPECT_EQ(std::distance(menu.document_element().children(L"item").begin(),
                          menu.document_element().children(L"item").end()),
            5);
  // The message box is a layout of the kit's language.
  RecordingHost box(L"XML:SYS_XML_MSGBOX");
  // The message-box resource opens through the same host that loads the layouts.
  ASSERT_TRUE(box.Open());
  for (const wchar_t* name : {L"msgtext", L"msgicon", L"button1", L"button2", L"button3"})
    EXPECT_NE(box.FindChildByName(name), nullptr) << std::wstring(name);
}

// Opens the test window again, separately from the earlier test, to look at its two caption
// buttons.
TEST(Layouts, TestWindowCaptionButtonsUseTheKitSkins) {
  RecordingHost host(L"LAYOUT:XML_TESTWND");
  ASSERT_TRUE(host.Open());
  SOUI::SWindow* min = host.FindChildByID(65537);
  SOUI::SWindow* close = host.FindChildByID(65538);
  ASSERT_NE(min, nullptr);
  ASSERT_NE(close, nullptr);
  // The sizes match the kit's own minimise and close skins: 38 by 30 and 45 by 30.
  EXPECT_EQ(min->GetWindowRect().Size(), SOUI::CSize(38, 30));
  EXPECT_EQ(close->GetWindowRect().Size(), SOUI::CSize(45, 30));
  // The two buttons touch, with no gap: the minimise button's right edge is the close button's
  // left edge.
  EXPECT_EQ(min->GetWindowRect().right, close->GetWindowRect().left);
  EXPECT_EQ(std::wstring(close->GetToolTipText()), L"close");
}

TEST(Icon, LogoAtBothSizes) {
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    // The icon name carries the requested size after the colon, for example "ICON_LOGO:16".
    HICON icon = app.LoadIcon(L"ICON_LOGO:" + std::to_wstring(size));
    ASSERT_NE(icon, nullptr);
    SOUI::CAutoRefPtr<SOUI::IBitmap> bmp;
    // Attach takes over the bitmap returned by BitmapFromIcon, so the smart pointer releases it at
    // the end of each pass.
    bmp.Attach(SOUI::BitmapFromIcon(icon));
    ASSERT_NE(bmp.get(), nullptr);
    // The bitmap must match the requested size, so 16 by 16 on the first pass and 32 by 32 on the
    // second.
    EXPECT_EQ(bmp->Size(), SOUI::CSize(size, size));
    // The icon handle is destroyed separately from the bitmap made from it, once per size.
    DestroyIcon(icon);
  }
}

}  // namespace
