// The application: class registry, resources, UI definition, skins, loop factory.
#include "base/scoped_gdi.h"
#include "kit_fixture.h"

using namespace SOUI;

namespace {

class SOtherProbe : public SOUI::SWindow {
  SOUI_CLASS_NAME(SOtherProbe, SOUI::SWindow, L"Probe")
};

class LoopCounter : public TObjRefImpl<IMsgLoopFactory> {
 public:
  SMessageLoop* CreateMsgLoop() override {
    ++created;
    return new SMessageLoop;
  }
  void DestroyMsgLoop(SMessageLoop* loop) override {
    if (loop) ++destroyed;
    delete loop;
  }
  int created = 0;
  int destroyed = 0;
};

// Decodes with WIC and counts the calls.
class CountingDecoder : public TObjRefImpl<IImgDecoderFactory> {
 public:
  CountingDecoder() { wic_.Attach(new SImgDecoderFactory_WIC); }
  bool Decode(const void* data, size_t size, int* w, int* h, std::vector<BYTE>* pixels) override {
    ++calls;
    return wic_->Decode(data, size, w, h, pixels);
  }
  int calls = 0;

 private:
  CAutoRefPtr<IImgDecoderFactory> wic_;
};

// One in-memory resource, "PNG:LATE".
class OnePngProvider : public TObjRefImpl<IResProvider> {
 public:
  explicit OnePngProvider(std::string png) : png_(std::move(png)) {}
  bool HasResource(LPCWSTR type, LPCWSTR name) override {
    return _wcsicmp(type, L"PNG") == 0 && _wcsicmp(name, L"LATE") == 0;
  }
  bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) override {
    if (!HasResource(type, name)) return false;
    *out = png_;
    return true;
  }
  HICON LoadIcon(LPCWSTR, int, int) override { return nullptr; }

 private:
  std::string png_;
};

}  // namespace

TEST_F(KitTest, SkinImagesDecodeOnFirstUseAndDrawAsDecodedAtOnce) {
  CAutoRefPtr<CountingDecoder> counter;
  counter.Attach(new CountingDecoder);
  factory_->SetImgDecoderFactory(counter);
  // Loading the UI definition decoded nothing; the first size decodes once.
  ISkinObj* dot = app_->GetSkin(L"_skin.dot");
  ISkinObj* frame = app_->GetSkin(L"_skin.frame");
  ASSERT_TRUE(dot && frame);
  EXPECT_EQ(dot->GetSkinSize(), CSize(1, 2));
  EXPECT_EQ(counter->calls, 1);
  // Drawn, it gives the pixels of the image decoded on its own.
  CAutoRefPtr<IBitmap> decoded;
  decoded.Attach(app_->LoadImage(L"PNG:DOT"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(counter->calls, 2);
  const DWORD* px = static_cast<const DWORD*>(decoded->GetPixelBits());
  CAutoRefPtr<IRenderTarget> rt;
  factory_->CreateRenderTarget(&rt, 2, 2);
  frame->Draw(rt, CRect(0, 0, 2, 2), 0);
  EXPECT_EQ(counter->calls, 3);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PixelAt(rt, i % 2, i / 2), px[i]);
  }
  EXPECT_EQ(static_cast<SSkinImgList*>(frame)->GetImage()->Size(), CSize(2, 2));
  dot->Draw(rt, CRect(0, 0, 2, 2), 1);
  frame->Draw(rt, CRect(0, 0, 2, 2), 0);
  EXPECT_EQ(counter->calls, 3);  // each decoded once
  // A missing image decodes nothing; bytes that aren't an image are tried once.
  ISkinObj* missing = app_->GetSkin(L"_skin.missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->GetSkinSize(), CSize());
  EXPECT_EQ(counter->calls, 3);
  CAutoRefPtr<ISkinObj> broken;
  broken.Attach(app_->CreateSkinByName(L"imglist"));
  ASSERT_TRUE(broken);
  broken->SetAttribute(L"src", L"PNG:NOTPNG", TRUE);
  EXPECT_EQ(counter->calls, 3);
  EXPECT_EQ(broken->GetSkinSize(), CSize());
  broken->Draw(rt, CRect(0, 0, 2, 2), 0);
  EXPECT_EQ(broken->GetSkinSize(), CSize());
  EXPECT_EQ(counter->calls, 4);
}

TEST_F(KitTest, SkinImageIsTheOneItsProvidersHeldWhenLoaded) {
  std::string png;
  ASSERT_TRUE(app_->GetRawBuffer(L"PNG:DOT", &png));
  CAutoRefPtr<OnePngProvider> late;
  late.Attach(new OnePngProvider(png));
  // A UI definition no provider holds fails the addition; the provider is
  // added all the same.
  EXPECT_FALSE(app_->AddResProvider(late, L"uidef:xml_missing"));
  EXPECT_TRUE(app_->GetRawBuffer(L"PNG:LATE", &png));
  app_->RemoveResProvider(late);
  EXPECT_TRUE(app_->AddResProvider(late, nullptr));
  CAutoRefPtr<ISkinObj> skin;
  skin.Attach(app_->CreateSkinByName(L"imglist"));
  ASSERT_TRUE(skin);
  skin->SetAttribute(L"src", L"PNG:LATE", TRUE);
  app_->RemoveResProvider(late);
  EXPECT_FALSE(app_->GetRawBuffer(L"PNG:LATE", &png));
  // Decoded only now, after its provider left.
  EXPECT_EQ(skin->GetSkinSize(), CSize(2, 2));
}

TEST_F(KitTest, RegistryKeepsOrReplacesAClass) {
  EXPECT_TRUE(app_->HasObjFactory(L"window", Window));
  EXPECT_TRUE(app_->HasObjFactory(L"caption", Window));
  EXPECT_TRUE(app_->HasObjFactory(L"imglist", Skin));
  EXPECT_TRUE(app_->HasObjFactory(L"imgframe", Skin));
  EXPECT_FALSE(app_->HasObjFactory(L"imglist", Window));
  // "Probe" is stored lower case and collides with the registered "probe".
  EXPECT_FALSE(app_->RegisterWindowClass<SOtherProbe>(false));
  CAutoRefPtr<SWindow> w;
  w.Attach(app_->CreateWindowByName(L"PROBE"));
  ASSERT_TRUE(w);
  EXPECT_TRUE(SProbe::Alive().count(static_cast<SProbe*>(w.get())));
  EXPECT_TRUE(app_->RegisterWindowClass<SOtherProbe>(true));
  w.Attach(app_->CreateWindowByName(L"probe"));
  EXPECT_STREQ(w->GetObjectClass(), L"Probe");
  EXPECT_TRUE(w->IsClass(L"window"));
  EXPECT_EQ(app_->GetBaseClassName(L"probe", Window), std::wstring(L"window"));
  EXPECT_EQ(app_->CreateWindowByName(L"nosuchclass"), nullptr);
  EXPECT_EQ(app_->CreateSkinByName(L"window"), nullptr);
}

TEST_F(KitTest, ResourcesComeFromThePeProvider) {
  std::string buf;
  EXPECT_TRUE(app_->GetRawBuffer(L"LAYOUT:XML_HOST", &buf));
  EXPECT_NE(buf.find("hostwnd"), std::string::npos);
  EXPECT_TRUE(app_->GetRawBuffer(L"layout:xml_host", &buf));  // names ignore case
  EXPECT_FALSE(app_->GetRawBuffer(L"LAYOUT:NO_SUCH", &buf));
  EXPECT_FALSE(app_->GetRawBuffer(L"NOCOLON", &buf));
  pugi::xml_document doc;
  EXPECT_TRUE(app_->LoadXmlDocument(doc, L"XML_HOST", L"LAYOUT"));
  EXPECT_STREQ(doc.document_element().name(), L"SOUI");
  EXPECT_FALSE(app_->LoadXmlDocument(doc, L"LAYOUT:BROKEN"));
  EXPECT_FALSE(app_->LoadXmlDocument(doc, L"LAYOUT:NO_SUCH"));
  SStringW dir = app_->GetAppDir();
  EXPECT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), L'\\');
  EXPECT_EQ(GetFileAttributesW((dir + L"\\soui_test.exe").c_str()) != INVALID_FILE_ATTRIBUTES,
            true);
}

TEST_F(KitTest, UiDefinitionLoadsFontValuesSkinsAndStyles) {
  EXPECT_EQ(app_->GetDefaultFont().lfHeight, -14);
  EXPECT_STREQ(app_->GetDefaultFont().lfFaceName, L"Tahoma");
  EXPECT_EQ(app_->GetString(L"title"), std::wstring(L"quorvale"));
  EXPECT_EQ(app_->GetString(L"absent"), std::wstring());
  COLORREF cr = 0;
  EXPECT_TRUE(app_->GetColor(L"red", &cr));
  EXPECT_EQ(cr, RGBA(255, 0, 0, 255));
  EXPECT_FALSE(app_->GetColor(L"absent", &cr));
  ASSERT_TRUE(app_->GetStyle(L"redtext"));
  EXPECT_EQ(app_->GetStyle(L"redtext")->size(), 3u);
  EXPECT_TRUE(app_->GetSkin(L"_skin.inline"));
  EXPECT_TRUE(app_->GetSkin(L"_skin.sys.dot"));  // system resources
  ISkinObj* dot = app_->GetSkin(L"_skin.dot");
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->GetStates(), 2);
  EXPECT_EQ(dot->GetSkinSize(), CSize(1, 2));
  // A skin whose image is missing still exists and draws nothing.
  ISkinObj* missing = app_->GetSkin(L"_skin.missing");
  ASSERT_TRUE(missing);
  CAutoRefPtr<IRenderTarget> rt;
  factory_->CreateRenderTarget(&rt, 4, 4);
  missing->Draw(rt, CRect(0, 0, 4, 4), 0);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0u);
  // State 1 of the two-state list is the right column, stretched.
  dot->Draw(rt, CRect(0, 0, 4, 4), 1);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0x80008000u);
  EXPECT_EQ(PixelAt(rt, 3, 3), 0xFFFFFFFFu);
  // A state past the list draws state 0.
  rt->Clear(CRect(0, 0, 4, 4));
  dot->Draw(rt, CRect(0, 0, 4, 4), 7);
  EXPECT_EQ(PixelAt(rt, 0, 0), 0xFFFF0000u);
}

TEST_F(KitTest, LoopFactoryRulesAndRun) {
  LoopCounter* f = new LoopCounter;
  EXPECT_TRUE(app_->SetMsgLoopFactory(f));
  EXPECT_EQ(f->created, 1);
  SMessageLoop* loop = app_->GetMsgLoop();
  ASSERT_TRUE(loop);
  // Running: a new factory is refused and the loop stays.
  struct Idle : IIdleHandler {
    SApplication* app;
    IMsgLoopFactory* other;
    bool refused = false;
    BOOL OnIdle() override {
      refused = !app->SetMsgLoopFactory(other);
      PostQuitMessage(5);
      return FALSE;
    }
  } idle;
  CAutoRefPtr<LoopCounter> other;
  other.Attach(new LoopCounter);
  idle.app = app_;
  idle.other = other;
  loop->AddIdleHandler(&idle);
  HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(app_->Run(w), 5);
  EXPECT_TRUE(idle.refused);
  EXPECT_EQ(other->created, 0);
  EXPECT_FALSE(IsWindow(w));  // Run destroys a main window still alive
  loop->RemoveIdleHandler(&idle);
  // Not running: the old factory destroys its loop, the new one makes the next.
  EXPECT_TRUE(app_->SetMsgLoopFactory(other));
  EXPECT_EQ(f->destroyed, 1);
  EXPECT_EQ(other->created, 1);
  f->Release();
}

TEST_F(KitTest, IconsLoadByNameAndSize) {
  struct Case {
    const wchar_t* id;
    int size;
    bool found;
    int expect;
  };
  const Case cases[] = {
      {L"ICON_LOGO:32", 0, true, 32},
      {L"ICON_LOGO:16", 0, true, 16},
      {L"ICON:ICON_LOGO", 24, true, 24},
      {L"ICON_NONE:16", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil_trace(c.id));
    HICON icon = app_->LoadIcon(c.id, c.size);
    EXPECT_EQ(icon != nullptr, c.found);
    if (!icon) continue;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    const base::ScopedBitmap color(info.hbmColor), mask(info.hbmMask);
    BITMAP bm = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, c.expect);
    DestroyIcon(icon);
  }
}
