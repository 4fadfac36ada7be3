// layout_shots: paints the program's layouts with the kit and the program's
// own controls and writes each as a 32-bit BMP, for a person to look at.
//
//   layout_shots OUTDIR            every view, one BMP each
//   layout_shots --hold VIEW MS    shows one view on screen for MS ms (for
//                                  a screenshot of the real window)
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/named_ids.h"
#include "app/own_controls.h"
#include "base/file_util.h"
#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "soui/controls/combobox.h"
#include "soui/controls/scrollview.h"
#include "soui/controls/tabctrl.h"
#include "soui/soui.h"
#include "app/kit_setup.h"
#include "pump.h"

using namespace SOUI;

namespace {

// The browser control is not part of these pictures: an empty stand-in.
class BlankWebView : public SWindow {
  SOUI_CLASS_NAME(BlankWebView, SWindow, L"webview")
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override {
    if (name == L"url") return S_FALSE;
    return SWindow::SetAttribute(name, value, bLoading);
  }
};

struct View {
  const wchar_t* name;
  const wchar_t* layout;
  int page;           // configuration window: tab page, or -1
  int scroll;         // configuration window: scroll position, or -1 (bottom: 9999)
  int width, height;  // 0: the layout's size
};

const View kViews[] = {
    {L"config_basic", L"LAYOUT:XML_CONFIGWND", 0, 0, 0, 0},
    {L"config_presets", L"LAYOUT:XML_CONFIGWND", 0, 120, 0, 0},
    {L"config_hosts", L"LAYOUT:XML_CONFIGWND", 0, 9999, 0, 0},
    {L"config_advanced", L"LAYOUT:XML_CONFIGWND", 1, -1, 0, 0},
    {L"main", L"LAYOUT:XML_MAINWND", -1, -1, 0, 0},
    {L"map", L"LAYOUT:XML_MAPWND", -1, -1, 900, 900},
    {L"test", L"LAYOUT:XML_TESTWND", -1, -1, 0, 0},
};

bool WriteBmp(const std::wstring& path, IBitmap* bmp) {
  const void* bits = bmp ? bmp->GetPixelBits() : nullptr;
  if (!bits) return false;
  BITMAPFILEHEADER fh = {};
  const BITMAPINFOHEADER ih = base::TopDownBitmapInfo(bmp->Width(), bmp->Height()).bmiHeader;
  DWORD size = static_cast<DWORD>(bmp->Width()) * bmp->Height() * 4;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + size;
  return base::WriteFileBytes(path,
                              {std::string_view(reinterpret_cast<const char*>(&fh), sizeof(fh)),
                               std::string_view(reinterpret_cast<const char*>(&ih), sizeof(ih)),
                               std::string_view(static_cast<const char*>(bits), size)});
}

// Opens a view; the host stays open until destroyed.
bool Open(SHostWnd& host, const View& v) {
  HWND hwnd = host.Create(nullptr, 0, 0, v.width, v.height);
  if (!hwnd) return false;
  if (v.page >= 0) {
    if (auto* tab = host.FindChildByID2<STabCtrl>(quorvale::kIdConfigTabCtrl))
      tab->SetCurSel(v.page);
    if (auto* types = host.FindChildByID2<SComboBox>(quorvale::kIdConfigHostType)) {
      types->InsertItem(-1, L"游戏前端服务器", -1, 0);
      types->InsertItem(-1, L"Steam商店与社区", -1, 1);
      types->SetCurSel(0);
    }
    if (auto* proxies = host.FindChildByID2<SComboBox>(quorvale::kIdConfigHostProxy)) {
      proxies->InsertItem(-1, L"关闭", -1, 0);
      proxies->InsertItem(-1, L"127.0.0.1(3)", -1, 1);
      proxies->SetCurSel(0);
    }
    if (auto* hotkey = host.FindChildByID2<SHotKeyCtrlEx>(quorvale::kIdConfigShowMapHotKey))
      hotkey->SetHotKey(192, 0);
  }
  if (v.scroll >= 0) {
    if (auto* view = host.FindChildByID2<SScrollView>(quorvale::kIdConfigScrollView)) {
      view->SendSwndMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, v.scroll), 0);
      int pos = view->GetScrollPos();
      int radio = pos > 445 ? 1008603 : pos >= 120 ? 1008602 : 1008601;
      if (SWindow* r = host.FindChildByID(radio)) r->SetCheck(true);
    }
  }
  host.SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  host.ShowWindow(SW_SHOWNORMAL);
  host.UpdateHost();
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring out_dir = argc > 1 ? argv[1] : L".";
  std::wstring hold_view;
  DWORD hold_ms = 0;
  if (argc > 3 && std::wstring(argv[1]) == L"--hold") {
    hold_view = argv[2];
    hold_ms = static_cast<DWORD>(_wtoi(argv[3]));
  }
  LocalFree(argv);
  base::ScopedOleInitializer ole;
  int code = 0;
  {
    std::unique_ptr<SApplication> app = quorvale::CreateKitApplication(inst);
    if (!app) return 1;
    app->RegisterWindowClass<BlankWebView>(true);
    for (const View& v : kViews) {
      if (!hold_view.empty() && hold_view != v.name) continue;
      SHostWnd host(v.layout);
      if (!Open(host, v)) {
        code = 1;
        continue;
      }
      if (!hold_view.empty()) {
        if (v.page == 0 && v.scroll == 9999) {
          // Show the proxy list opened, as a user sees it.
          if (auto* proxies = host.FindChildByID2<SComboBox>(quorvale::kIdConfigHostProxy))
            proxies->DropDown();
        }
        testutil::PumpFor(hold_ms);
      } else {
        testutil::PumpFor(100);
        host.UpdateHost();
        std::wstring path = out_dir + L"\\" + v.name + L".bmp";
        if (!WriteBmp(path, host.GetMemRenderTarget()->GetCurrentBitmap())) code = 1;
      }
      host.DestroyWindow();
    }
  }
  return code;
}
