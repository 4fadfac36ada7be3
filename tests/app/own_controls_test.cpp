// The program's own controls: scroll-bar skin parts, the tab radio's
// attributes and drawing rectangles, their class names.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/own_controls.h"
#include "controls_kit_env.h"

namespace {

using SOUI::CRect;

SOUI::SSkinVScrollbar* ShippedScrollbar() {
  SOUI::ISkinObj* skin = SOUI::SApplication::getSingleton().GetSkin(L"_skin.vscrollbar");
  if (!skin || !skin->IsClass(L"vscrollbar")) return nullptr;
  return static_cast<SOUI::SSkinVScrollbar*>(skin);
}

TEST(VScrollbarSkin, LoadedFromTheSkinValuesWithItsAttributes) {
  SOUI::SSkinVScrollbar* skin = ShippedScrollbar();
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE(skin->IsClass(L"scrollbar"));
  EXPECT_STREQ(skin->GetObjectClass(), L"vscrollbar");
  EXPECT_EQ(skin->GetObjectType(), SOUI::Skin);
  EXPECT_EQ(skin->GetStates(), 3);
  EXPECT_EQ(skin->GetMargin(), CRect(4, 4, 4, 4));
  ASSERT_NE(skin->GetImage(), nullptr);
  EXPECT_EQ(skin->GetImage()->Size(), SOUI::CSize(24, 30));
  EXPECT_FALSE(skin->HasArrow());
  EXPECT_EQ(skin->GetIdealSize(), 8);
}

TEST(VScrollbarSkin, PartRectangles) {
  SOUI::SSkinVScrollbar* skin = ShippedScrollbar();
  ASSERT_NE(skin, nullptr);
  struct Case {
    int part, state;
    bool vertical;
    CRect want;
  } cases[] = {
      {SB_THUMBTRACK, SOUI::SBST_NORMAL, true, CRect(0, 0, 8, 15)},
      {SB_THUMBTRACK, SOUI::SBST_HOVER, true, CRect(8, 0, 16, 15)},
      {SB_THUMBTRACK, SOUI::SBST_PUSHDOWN, true, CRect(16, 0, 24, 15)},
      {SB_PAGEUP, SOUI::SBST_NORMAL, true, CRect(0, 15, 8, 30)},
      {SB_PAGEDOWN, SOUI::SBST_PUSHDOWN, true, CRect(16, 15, 24, 30)},
      // Inactive without "hasInactive": the normal column.
      {SB_THUMBTRACK, SOUI::SBST_INACTIVE, true, CRect(0, 0, 8, 15)},
      {SB_PAGEUP, SOUI::SBST_INACTIVE, true, CRect(0, 15, 8, 30)},
      // No arrows, corner or gripper; nothing horizontal.
      {SB_LINEUP, SOUI::SBST_NORMAL, true, CRect()},
      {SB_LINEDOWN, SOUI::SBST_HOVER, true, CRect()},
      {SOUI::SB_CORNER, SOUI::SBST_NORMAL, true, CRect()},
      {SOUI::SB_THUMBGRIPPER, SOUI::SBST_NORMAL, true, CRect()},
      {SB_THUMBTRACK, SOUI::SBST_NORMAL, false, CRect()},
      {SB_PAGEUP, SOUI::SBST_HOVER, false, CRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "part " << c.part << " state " << c.state << " vertical " << c.vertical);
    EXPECT_EQ(skin->GetPartRect(c.part, c.state, c.vertical), c.want);
  }
}

TEST(VScrollbarSkin, DefaultsAndOverrides) {
  SOUI::CAutoRefPtr<SOUI::SSkinVScrollbar> skin;
  skin.Attach(new SOUI::SSkinVScrollbar());
  EXPECT_EQ(skin->GetStates(), 4) << "four states until the skin says otherwise";
  EXPECT_EQ(skin->GetIdealSize(), 0) << "no image";
  EXPECT_EQ(skin->GetPartRect(SB_THUMBTRACK, 0, true), CRect());
  skin->SetAttribute(L"src", L"PNG:VSCROLL_BAR", TRUE);
  EXPECT_EQ(skin->GetIdealSize(), 6);  // 24 / 4
  skin->SetAttribute(L"states", L"3", TRUE);
  skin->SetAttribute(L"hasInactive", L"1", TRUE);
  EXPECT_EQ(skin->GetIdealSize(), 8);
  // With "hasInactive" the inactive column is asked for; this image has
  // none, so it falls back to the normal one rather than outside.
  EXPECT_EQ(skin->GetPartRect(SB_THUMBTRACK, SOUI::SBST_INACTIVE, true), CRect(0, 0, 8, 15));
}

// The kit's own scroll-bar skin, which the program's one refines: arrows,
// thumb, rail and an optional gripper, vertical rows then horizontal ones.
TEST(KitScrollbarSkin, PartRectangles) {
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  SOUI::CAutoRefPtr<SOUI::IBitmap> image;
  ASSERT_TRUE(app.GetRenderFactory()->CreateBitmap(&image));
  ASSERT_TRUE(image->Init(40, 80, nullptr));
  SOUI::CAutoRefPtr<SOUI::SSkinScrollbar> skin;
  skin.Attach(new SOUI::SSkinScrollbar());
  skin->SetImage(image);
  EXPECT_TRUE(skin->HasArrow());
  EXPECT_EQ(skin->GetStates(), 4);
  EXPECT_EQ(skin->GetIdealSize(), 10);
  struct Case {
    int part, state;
    bool vertical;
    CRect want;
  } plain[] = {
      {SB_LINEUP, 0, true, CRect(0, 0, 10, 10)},
      {SB_LINEDOWN, 1, true, CRect(10, 10, 20, 20)},
      {SB_THUMBTRACK, 2, true, CRect(20, 20, 30, 30)},
      {SB_PAGEUP, 3, true, CRect(30, 30, 40, 40)},
      {SB_PAGEDOWN, 0, true, CRect(0, 30, 10, 40)},
      {SB_LINEUP, 0, false, CRect(0, 40, 10, 50)},
      {SB_THUMBTRACK, 1, false, CRect(10, 60, 20, 70)},
      {SOUI::SB_THUMBGRIPPER, 0, true, CRect()},  // no gripper row
      {SB_THUMBTRACK, SOUI::SBST_INACTIVE, true, CRect(0, 20, 10, 30)},
  };
  for (const Case& c : plain) {
    SCOPED_TRACE(testing::Message() << "part " << c.part << " state " << c.state);
    EXPECT_EQ(skin->GetPartRect(c.part, c.state, c.vertical), c.want);
  }
  skin->SetAttribute(L"hasGripper", L"1", TRUE);  // ten rows of 8
  EXPECT_EQ(skin->GetPartRect(SOUI::SB_THUMBGRIPPER, 0, true), CRect(0, 32, 10, 40));
  EXPECT_EQ(skin->GetPartRect(SB_LINEUP, 0, false), CRect(0, 40, 10, 48));
}

TEST(OwnControls, ClassNamesAndTests) {
  SOUI::SApplication& app = SOUI::SApplication::getSingleton();
  struct Case {
    const wchar_t* name;
    int type;
    const wchar_t* base;
  } cases[] = {
      {L"vscrollbar", SOUI::Skin, L"scrollbar"},
      {L"radioex", SOUI::Window, L"radio"},
      {L"hotkeyex", SOUI::Window, L"hotkey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.name));
    EXPECT_TRUE(app.HasObjFactory(c.name, c.type));
    EXPECT_EQ(std::wstring(app.GetBaseClassName(c.name, c.type)), c.base);
  }
  // A made control is of its own class and of each class it derives from.
  const struct {
    const wchar_t* name;
    std::vector<const wchar_t*> is;
    std::vector<const wchar_t*> is_not;
  } made[] = {
      {L"radioex", {L"radioex", L"radio", L"window"}, {L"check"}},
      {L"hotkeyex", {L"hotkeyex", L"hotkey", L"window"}, {}},
  };
  for (const auto& m : made) {
    SCOPED_TRACE(testing::Message() << std::wstring(m.name));
    SOUI::CAutoRefPtr<SOUI::SWindow> control;
    control.Attach(app.CreateWindowByName(m.name));
    ASSERT_NE(control.get(), nullptr);
    for (const wchar_t* cls : m.is) EXPECT_TRUE(control->IsClass(cls)) << std::wstring(cls);
    for (const wchar_t* cls : m.is_not) EXPECT_FALSE(control->IsClass(cls)) << std::wstring(cls);
  }
  // Registering a taken name keeps the first registration.
  EXPECT_FALSE(app.RegisterWindowClass<SOUI::SRadioBoxEx>(false));
}

TEST(OwnControls, SetKeyEventClass) {
  quorvale::EventSetKey evt(nullptr);
  EXPECT_EQ(evt.GetID(), 10100003);
  EXPECT_STREQ(evt.GetName(), L"on_hot_key_event");
  EXPECT_TRUE(evt.IsClass(L"on_hot_key_event"));
  EXPECT_TRUE(evt.IsClass(L"eventargs"));
  EXPECT_FALSE(evt.IsClass(L"on_command"));
  EXPECT_EQ(evt.vKey, 0);
  EXPECT_EQ(evt.wModifiers, 0);
}

// A radioex alone in a host, to measure its rectangles.
class RadioEx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Open());
    radio_ = host_.FindChildByID2<SOUI::SRadioBoxEx>(1008601);
    ASSERT_NE(radio_, nullptr);
  }
  kittest::RecordingHost host_{L"LAYOUT:XML_CONFIGWND"};
  SOUI::SRadioBoxEx* radio_ = nullptr;
};

TEST_F(RadioEx, AttributesOfItsOwn) {
  struct Case {
    const wchar_t* attr;
    const wchar_t* value;
    int icon_x, icon_y, text_offset;
  } cases[] = {
      {L"iconPos", L"5,7", 5, 7, 0},
      {L"iconPos", L"9", 9, 7, 0},  // one number: x only
      {L"textOffset", L"0x10", 9, 7, 16},
      {L"textOffset", L"12", 9, 7, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.attr) << "=" << std::wstring(c.value));
    radio_->SetAttribute(c.attr, c.value, FALSE);
    EXPECT_EQ(radio_->GetIconPos(), SOUI::CPoint(c.icon_x, c.icon_y));
    EXPECT_EQ(radio_->GetTextOffset(), c.text_offset);
  }
  radio_->SetAttribute(L"iconSkin", L"_skin.no.such.skin", FALSE);
  EXPECT_EQ(radio_->GetIconSkin(), nullptr);
  EXPECT_TRUE(radio_->GetIconRect().IsRectEmpty());
  radio_->SetAttribute(L"iconSkin", L"_skin.pubg.icon", FALSE);
  ASSERT_NE(radio_->GetIconSkin(), nullptr);
  CRect client = radio_->GetClientRect();
  EXPECT_EQ(radio_->GetIconRect(),
            CRect(client.left + 9, client.top + 7, client.left + 9 + 30, client.top + 7 + 22));
}

TEST_F(RadioEx, TextRectMovesByTheOffsetOnly) {
  CRect before;
  radio_->GetTextRect(&before);
  EXPECT_EQ(before, radio_->GetClientRect()) << "no shift past a box";
  radio_->SetAttribute(L"textOffset", L"0x10", FALSE);
  CRect after;
  radio_->GetTextRect(&after);
  EXPECT_EQ(after.left, before.left + 16);
  EXPECT_EQ(after.right, before.right);
}

TEST_F(RadioEx, SkinStateIndexAndDesiredSize) {
  EXPECT_TRUE(radio_->IsChecked());
  EXPECT_EQ(radio_->GetSkinStateIndex(), 2);
  radio_->SetCheck(false);
  EXPECT_EQ(radio_->GetSkinStateIndex(), 0);
  radio_->ModifyState(SOUI::WndState_Hover, 0);
  EXPECT_EQ(radio_->GetSkinStateIndex(), 1);
  radio_->ModifyState(SOUI::WndState_PushDown, 0);
  EXPECT_EQ(radio_->GetSkinStateIndex(), 2);
  // The check skin's own size (one of its three stacked 94x48 states).
  EXPECT_EQ(radio_->GetDesiredSize(500, 500), SOUI::CSize(94, 48));
}

// Paints the radio alone onto a transparent target the size of the host and
// tells which of the probed points got any paint.
class RadioExPaint : public RadioEx {
 protected:
  std::vector<bool> Painted(const std::vector<SOUI::CPoint>& points) {
    RECT client;
    ::GetClientRect(host_.m_hWnd, &client);
    SOUI::CAutoRefPtr<SOUI::IRenderTarget> rt;
    SOUI::SApplication::getSingleton().GetRenderFactory()->CreateRenderTarget(&rt, client.right,
                                                                              client.bottom);
    CRect all(0, 0, client.right, client.bottom);
    rt->Clear(&all);
    SOUI::SWindow::PaintContext ctx;
    ctx.rcDirty = radio_->GetWindowRect();
    radio_->PaintTree(rt, ctx);
    SOUI::IBitmap* bmp = rt->GetCurrentBitmap();
    const DWORD* bits = static_cast<const DWORD*>(bmp->LockPixelBits());
    std::vector<bool> out;
    for (const SOUI::CPoint& p : points) out.push_back((bits[p.y * bmp->Width() + p.x] >> 24) != 0);
    bmp->UnlockPixelBits(const_cast<DWORD*>(bits));
    return out;
  }
};

TEST_F(RadioExPaint, DrawsItsSkinIconAndTextOnlyWhenSet) {
  const CRect rc = radio_->GetWindowRect();
  const SOUI::CPoint corner(rc.left + 1, rc.top + 1);
  // A pixel of the 30 x 22 icon near its far corner (27,19), so it is only
  // painted when the icon is moved by its offset 5,7.
  const SOUI::CPoint icon(rc.left + 5 + 27, rc.top + 7 + 19);
  struct Case {
    const char* what;
    const wchar_t* skin;
    const wchar_t* iconSkin;
    const wchar_t* text;
    bool corner, icon;
  } cases[] = {
      {"check skin over the whole control", L"_skin.checkbox.bg", nullptr, L"", true, true},
      {"no skin, no icon, no text: nothing", L"_skin.no.such", nullptr, L"", false, false},
      {"an icon skin that names no skin", L"_skin.no.such", L"_skin.no.such", L"", false, false},
      {"the icon at its offset only", L"_skin.no.such", L"_skin.pubg.icon", L"", false, true},
  };
  radio_->SetAttribute(L"iconPos", L"5,7", FALSE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    radio_->SetAttribute(L"skin", c.skin, FALSE);
    radio_->SetAttribute(L"iconSkin", c.iconSkin ? c.iconSkin : L"_skin.no.such", FALSE);
    radio_->SetWindowText(c.text);
    std::vector<bool> got = Painted({corner, icon});
    EXPECT_EQ(got[0], c.corner);
    EXPECT_EQ(got[1], c.icon);
  }
  // Without skins only the text shows: some pixel of the centred text, none
  // in the corner.
  radio_->SetAttribute(L"iconSkin", L"_skin.no.such", FALSE);
  radio_->SetWindowText(L"WWWW");
  std::vector<SOUI::CPoint> probes = {corner};
  for (int y = rc.top + 1; y < rc.bottom - 1; ++y)
    for (int x = rc.left + 1; x < rc.right - 1; ++x) probes.push_back(SOUI::CPoint(x, y));
  std::vector<bool> got = Painted(probes);
  EXPECT_FALSE(got[0]);
  EXPECT_NE(std::count(got.begin() + 1, got.end(), true), 0);
  // The text stays in the middle: the control's edges get none of it.
  EXPECT_FALSE(got[1 + (rc.Height() - 3) * (rc.Width() - 2)]);  // bottom-left
}

}  // namespace
