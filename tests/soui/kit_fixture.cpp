/*
 * Implements the probe control and the test fixture. Each probe adds itself to a static set while
 * it exists, so tests can check whether it is still alive, and it records the messages it gets.
 * SetUp builds the application over the test program's own PE resources and named-id table.
 * TearDown deletes the application and then drains any waiting WM_QUIT.
 */
#include "kit_fixture.h"

using namespace SOUI;

SProbe::SProbe() { Alive().insert(this); }
SProbe::~SProbe() { Alive().erase(this); }

// A function-local static, so the set already exists when the first probe is constructed.
std::set<const SProbe*>& SProbe::Alive() {
  static std::set<const SProbe*> alive;
  return alive;
}

BOOL SProbe::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Once the flag is set, any later message of any kind counts as arriving after destroy.
  if (gotDestroy) messageAfterDestroy = true;
  messages.push_back(msg);
  if (msg == WM_SHOWWINDOW) {
    ++showCount;
    lastShow = static_cast<int>(wp);
  }
  if (msg == WM_SIZE) ++sizeCount;
  // The flag is set only after the base class has handled WM_DESTROY, so messages sent during that
  // handling are not counted as coming after destroy.
  if (msg == WM_DESTROY) {
    BOOL r = SWindow::ProcessSwndMessage(msg, wp, lp, result);
    gotDestroy = true;
    return r;
  }
  return SWindow::ProcessSwndMessage(msg, wp, lp, result);
}

namespace {
// Rows are in ascending name order by character code ('_' sorts before 'b').
const SNamedValue kNamedIds[] = {
    {L"_name_start", 65535}, {L"btn_close", 65538}, {L"btn_min", 65537},
    {L"btn_ok", 70000},      {L"label", 65600},     {L"probe_inner", 65601},
};
}  // namespace

void KitTest::SetUp() {
  factory_.Attach(new SRenderFactory_GDI);
  CAutoRefPtr<IImgDecoderFactory> decoder;
  decoder.Attach(new SImgDecoderFactory_WIC);
  factory_->SetImgDecoderFactory(decoder);
  app_ = new SApplication(factory_, GetModuleHandleW(nullptr), L"kit_test");
  app_->RegisterWindowClass<SProbe>();
  CAutoRefPtr<SResProviderPE> sys;
  sys.Attach(new SResProviderPE);
  ASSERT_TRUE(sys->Init(GetModuleHandleW(nullptr)));
  app_->LoadSystemNamedResource(sys);
  CAutoRefPtr<SResProviderPE> res;
  res.Attach(new SResProviderPE);
  ASSERT_TRUE(res->Init(GetModuleHandleW(nullptr)));
  app_->InitXmlNamedID(kNamedIds, sizeof(kNamedIds) / sizeof(kNamedIds[0]), TRUE);
  ASSERT_TRUE(app_->AddResProvider(res, L"uidef:xml_init"));
}

void KitTest::TearDown() {
  delete app_;
  app_ = nullptr;
  // Runs after the application is deleted, so a WM_QUIT posted during shutdown does not reach the
  // next test.
  TakeQuit();
}

int TakeQuit() {
  int code = -1;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    code = static_cast<int>(msg.wParam);
  return code;
}

DWORD PixelAt(IRenderTarget* rt, int x, int y) {
  IBitmap* bmp = rt->GetCurrentBitmap();
  const DWORD* bits = static_cast<const DWORD*>(bmp->LockPixelBits());
  // Reads row-major with a stride of Width() pixels, so x and y must lie inside the bitmap; a null
  // pixel pointer yields a fixed value instead.
  DWORD v = bits ? bits[y * bmp->Width() + x] : 0xDEADBEEF;
  bmp->UnlockPixelBits(const_cast<DWORD*>(bits));
  return v;
}
