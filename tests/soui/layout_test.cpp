// The layout language: pos forms, sizes, sibling references, named ids,
// values and relayout.
#include "kit_fixture.h"

using namespace SOUI;

namespace {

// Builds children of a w x h parent at (0,0) from XML.
CAutoRefPtr<SWindow> Build(const wchar_t* xml, int w = 200, int h = 100) {
  // A parse failure is reported but not fatal, and the root is still built.
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml));
  CAutoRefPtr<SWindow> root;
  root.Attach(new SWindow);
  root->CreateChildren(doc.document_element());
  // Moving the root is what lays out the children, so rectangles are only valid after this call.
  root->Move(CRect(0, 0, w, h));
  return root;
}

}  // namespace

TEST(KitParse, PosForms) {
  struct Case {
    const wchar_t* text;
    int count;
    PosItem::Type types[4];
    float values[4];
  };
  const Case cases[] = {
      {L"1,2,3,4", 4, {PosItem::Abs, PosItem::Abs, PosItem::Abs, PosItem::Abs}, {1, 2, 3, 4}},
      {L"-5,-0", 2, {PosItem::FromEnd, PosItem::FromEnd}, {5, 0}},
      {L"|-15, |3", 2, {PosItem::Center, PosItem::Center}, {-15, 3}},
      {L"%50,%25,@10,@20",
       4,
       {PosItem::Percent, PosItem::Percent, PosItem::Size, PosItem::Size},
       {50, 25, 10, 20}},
      {L"[1,{2,]3,}4",
       4,
       {PosItem::PrevFar, PosItem::PrevNear, PosItem::NextNear, PosItem::NextFar},
       {1, 2, 3, 4}},
      {L"", 0, {}, {}},
      {L"1,2,3", 0, {}, {}},
      {L"@5,0", 0, {}, {}},  // a size can't start a rectangle
      {L"a,1", 0, {}, {}},
      {L"1x,2", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil_trace(c.text));
    PosItem items[4];
    int count = -1;
    bool ok = ParsePos(c.text, items, &count);
    // A failed parse must also set count to 0, which is why count starts at -1.
    EXPECT_EQ(ok, c.count != 0);
    EXPECT_EQ(count, c.count);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(items[i].type, c.types[i]) << i;
      EXPECT_EQ(items[i].value, c.values[i]) << i;
    }
  }
}

// Short forms expand each digit ("#fff" gives 255,255,255). Eight digits carry alpha last.
// Function names are case-insensitive and allow spaces. A component above 255, a wrong digit count
// or a colour name fails, and cr is then not checked.
TEST(KitParse, Colors) {
  struct Case {
    const wchar_t* text;
    bool ok;
    COLORREF cr;
  };
  const Case cases[] = {
      {L"#151e27", true, RGBA(0x15, 0x1e, 0x27, 255)},
      {L"#fff", true, RGBA(255, 255, 255, 255)},
      {L"#11223344", true, RGBA(0x11, 0x22, 0x33, 0x44)},
      {L"rgb(33,41,50)", true, RGBA(33, 41, 50, 255)},
      {L"RGBA(255, 255, 255, 204)", true, RGBA(255, 255, 255, 204)},
      {L"rgb(1,2)", false, 0},
      {L"rgb(256,0,0)", false, 0},
      {L"#12345", false, 0},
      {L"#gg0000", false, 0},
      {L"red", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil_trace(c.text));
    COLORREF cr = 0;
    EXPECT_EQ(ParseColor(c.text, &cr), c.ok);
    if (c.ok) EXPECT_EQ(cr, c.cr);
  }
}

TEST(KitParse, FontDescriptorsBuildOnTheDefault) {
  LOGFONTW base = {};
  base.lfHeight = -15;
  wcscpy(base.lfFaceName, L"Base");
  LOGFONTW lf;
  // adding grows the height's magnitude (-15 becomes -17), and the face stays the base's unless
  // face is given.
  ParseFontDesc(L"adding:2,bold:1", base, &lf);
  EXPECT_EQ(lf.lfHeight, -17);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, L"Base");
  ParseFontDesc(L"face:Other,size:20,underline:1,italic:1", base, &lf);
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_TRUE(lf.lfUnderline);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_STREQ(lf.lfFaceName, L"Other");
  // lf still holds the previous result here, so getting -15 shows that each call starts again from
  // base.
  ParseFontDesc(L"", base, &lf);
  EXPECT_EQ(lf.lfHeight, -15);
}

TEST_F(KitTest, LayoutPositionForms) {
  struct Case {
    const wchar_t* attrs;
    CRect expect;
  };
  // Parent client: (0,0)-(200,100).
  const Case cases[] = {
      {L"pos=\"10,20,30,40\"", CRect(10, 20, 30, 40)},
      {L"pos=\"5,3,-5,-7\"", CRect(5, 3, 195, 93)},
      {L"pos=\"-875,0,-0,-0\"", CRect(-675, 0, 200, 100)},
      {L"pos=\"|-15,|-11,@30,@22\"", CRect(85, 39, 115, 61)},
      {L"pos=\"%25,%50,%75,%100\"", CRect(50, 50, 150, 100)},
      {L"pos=\"-50,14\" width=\"20\" height=\"10\"", CRect(150, 14, 170, 24)},
      {L"pos=\"12,|-17,@100,@34\"", CRect(12, 33, 112, 67)},
      {L"pos=\"1,2\" width=\"full\" height=\"5\"", CRect(1, 2, 200, 7)},
      {L"pos=\"0,0\" size=\"7,8\"", CRect(0, 0, 7, 8)},
      {L"pos=\"10,10,@20,@20\" offset=\"-0.5,-0.5\"", CRect(0, 0, 20, 20)},
      {L"width=\"30\" height=\"40\"", CRect(0, 0, 30, 40)},
      {L"height=\"40\"", CRect(0, 0, 200, 40)},
      {L"text=\"no pos, no size\"", CRect(0, 0, 200, 100)},
      {L"pos=\"10,10,5,5\"", CRect(10, 10, 10, 10)},  // inverted: empty, not negative
      {L"pos=\"bad\" width=\"3\" height=\"4\"", CRect(0, 0, 3, 4)},
  };
  // Traces against the 200x100 parent: "-875" gives 200-875 = -675. "|-15,|-11,@30,@22" gives a
  // left of 100-15 = 85 and a top of 50-11 = 39, then adds the sizes to reach 115,61. The offset
  // of -0.5 shifts the 20x20 box at (10,10) by half its size, to (0,0). Height alone fills the
  // width, and a bad pos falls back to width and height at the origin.
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil_trace(c.attrs));
    // Each case gets a fresh root, so no layout state carries over between cases.
    std::wstring xml = std::wstring(L"<r><window name=\"w\" ") + c.attrs + L"/></r>";
    CAutoRefPtr<SWindow> root = Build(xml.c_str());
    SWindow* w = root->FindChildByName(L"w");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetWindowRect(), c.expect);
  }
}

TEST_F(KitTest, LayoutSiblingReferencesResolveBothWays) {
  // The main window's arrangement: content frame, caption, web holder that
  // starts at the panel's right edge, panel below the caption, bottom bar.
  CAutoRefPtr<SWindow> root = Build(
      L"<r><window name=\"content\" pos=\"5,3,-5,-7\">"
      L"<caption name=\"caption\" pos=\"0,0,-0,39\"/>"
      L"<window name=\"holder\" pos=\"}0,[0,-1,-58\"/>"
      L"<window name=\"panel\" pos=\"1,{0,@75,-1\"/>"
      L"<window name=\"bottom\" pos=\"{0,-58,-1,-1\"/>"
      L"</window></r>",
      300, 200);
  // content: (5,3)-(295,193)
  EXPECT_EQ(root->FindChildByName(L"caption")->GetWindowRect(), CRect(5, 3, 295, 42));
  // Panel: left is content.left+1 = 6. "{0" takes the previous sibling's (the holder's) top, 42.
  // Width 75 gives 81, and "-1" gives 193-1 = 192.
  EXPECT_EQ(root->FindChildByName(L"panel")->GetWindowRect(), CRect(6, 42, 81, 192));
  // The holder's left "}0" takes the next sibling's (the panel's) far x edge, 81, while the panel
  // in turn reads the holder's top. References therefore resolve forwards and backwards. "[0"
  // takes the caption's bottom, 42, and "-58" gives 193-58 = 135.
  EXPECT_EQ(root->FindChildByName(L"holder")->GetWindowRect(), CRect(81, 42, 294, 135));
  EXPECT_EQ(root->FindChildByName(L"bottom")->GetWindowRect(), CRect(6, 135, 294, 192));

  // Buttons stacked below each other.
  CAutoRefPtr<SWindow> col = Build(
      L"<r><window name=\"a\" pos=\"5,5,@64,@16\"/><window name=\"b\" pos=\"{0,[5,@64,@16\"/>"
      L"<window name=\"c\" pos=\"{0,[5,@64,@16\"/></r>");
  // b's top is a's bottom, 21, plus 5, giving 26. "{0" copies a's left, 5.
  EXPECT_EQ(col->FindChildByName(L"b")->GetWindowRect(), CRect(5, 26, 69, 42));
  EXPECT_EQ(col->FindChildByName(L"c")->GetWindowRect(), CRect(5, 47, 69, 63));

  // A cycle leaves the windows empty instead of hanging.
  CAutoRefPtr<SWindow> cyc = Build(
      L"<r><window name=\"x\" pos=\"]0,0,@10,@10\"/><window name=\"y\" pos=\"[0,0,@10,@10\"/></r>");
  // x needs y's left and y needs x's right, so neither can resolve.
  EXPECT_TRUE(cyc->FindChildByName(L"x")->GetWindowRect().IsRectEmpty());
}

TEST_F(KitTest, WidthChangeAtRunTimeRelaysOutSiblings) {
  CAutoRefPtr<SWindow> root = Build(
      L"<r><probe name=\"panel\" pos=\"1,0,@75,-0\"/><window name=\"web\" "
      L"pos=\"[0,0,-0,-0\"/></r>");
  SProbe* panel = static_cast<SProbe*>(root->FindChildByName(L"panel"));
  SWindow* web = root->FindChildByName(L"web");
  // Initially the panel spans 1 to 76, and web's "[0" starts at the panel's right edge.
  EXPECT_EQ(web->GetWindowRect().left, 76);
  int sizes = panel->sizeCount;
  // Changing width alone relays out the panel and its dependent sibling, with no explicit Move.
  panel->SetAttribute(L"width", L"40", FALSE);
  EXPECT_EQ(panel->GetWindowRect(), CRect(1, 0, 41, 100));
  EXPECT_EQ(web->GetWindowRect().left, 41);
  // Exactly one WM_SIZE reaches the probe for the change.
  EXPECT_EQ(panel->sizeCount, sizes + 1);
  // A zero width is kept as zero rather than falling back to a default, so web starts at the
  // panel's left, 1.
  panel->SetAttribute(L"width", L"0", FALSE);
  EXPECT_EQ(panel->GetWindowRect().Width(), 0);
  EXPECT_EQ(web->GetWindowRect().left, 1);
}

TEST_F(KitTest, NamedIdsGiveIdsUnlessExplicit) {
  CAutoRefPtr<SWindow> root = Build(
      L"<r><window name=\"btn_close\"/><window name=\"btn_min\" id=\"9\"/>"
      L"<window name=\"not_in_table\"/><window id=\"65600\" name=\"label\"/></r>");
  EXPECT_EQ(root->FindChildByName(L"btn_close")->GetID(), 65538);
  // An explicit id attribute wins over the table value 65537.
  EXPECT_EQ(root->FindChildByName(L"btn_min")->GetID(), 9);
  // A name missing from the table leaves the id at 0.
  EXPECT_EQ(root->FindChildByName(L"not_in_table")->GetID(), 0);
  EXPECT_EQ(root->FindChildByName(L"label")->GetID(), 65600);
  EXPECT_EQ(app_->GetNamedID(L"btn_close"), 65538);
  EXPECT_EQ(app_->GetNamedID(L"_name_start"), 65535);
  // Lookup is exact: a case difference or an empty name gives 0.
  EXPECT_EQ(app_->GetNamedID(L"Btn_close"), 0);  // exact, case-sensitive
  EXPECT_EQ(app_->GetNamedID(L""), 0);
}

TEST_F(KitTest, UnsortedNamedIdTableIsSortedFirst) {
  const SNamedValue rows[] = {{L"zeta", 3}, {L"alpha", 1}, {L"config_Technicolor", 2}};
  // FALSE with rows out of order; all three still resolve, so the table is ordered before lookup.
  app_->InitXmlNamedID(rows, 3, FALSE);
  EXPECT_EQ(app_->GetNamedID(L"alpha"), 1);
  EXPECT_EQ(app_->GetNamedID(L"config_Technicolor"), 2);
  EXPECT_EQ(app_->GetNamedID(L"zeta"), 3);
}

TEST_F(KitTest, ValuesStylesAndUnknownAttributes) {
  CAutoRefPtr<SWindow> root = Build(
      L"<r><window name=\"a\" text=\"@string/hello\" colorText=\"@color/cfg\" tip=\"@string/title\""
      L" noSuchAttr=\"x\"/>"
      L"<window name=\"b\" class=\"redtext\"/><window name=\"c\" class=\"redtext\" tip=\"own\"/>"
      L"<window name=\"d\">inner \\n text</window></r>");
  SWindow* a = root->FindChildByName(L"a");
  // The "@string/..." and "@color/..." references resolve through the provider registered in
  // SetUp.
  EXPECT_EQ(a->GetWindowText(), std::wstring(L"你好"));
  EXPECT_EQ(a->GetToolTipText(), std::wstring(L"quorvale"));
  EXPECT_EQ(a->GetTextColor(0), RGBA(255, 255, 255, 153));
  SWindow* b = root->FindChildByName(L"b");
  // b's colour, tip and bold font all come from the "redtext" class. c shows that its own
  // attribute overrides the class.
  EXPECT_EQ(b->GetTextColor(0), RGBA(255, 0, 0, 255));
  EXPECT_EQ(b->GetToolTipText(), std::wstring(L"from style"));
  EXPECT_EQ(b->GetFont(0)->LogFont().lfWeight, FW_BOLD);
  EXPECT_EQ(root->FindChildByName(L"c")->GetToolTipText(), std::wstring(L"own"));
  // The XML holds a backslash followed by n, and the text comes back with a real newline.
  EXPECT_EQ(root->FindChildByName(L"d")->GetWindowText(), std::wstring(L"inner \n text"));
  // An unknown attribute is ignored when building but reported as E_FAIL by SetAttribute.
  EXPECT_EQ(a->SetAttribute(L"noSuchAttr", L"1", FALSE), E_FAIL);
}
