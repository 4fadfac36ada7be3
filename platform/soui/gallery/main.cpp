// soui_gallery: shows one layout resource of the program in a kit host
// window, for a person to look at a layout (under Xvfb too).
//
//   soui_gallery LAYOUT:XML_CONFIGWND          show it until closed
//   soui_gallery --list                         print the LAYOUT resources
//   soui_gallery LAYOUT:XML_MAINWND --dump      print the window tree and exit
//   soui_gallery LAYOUT:XML_MAINWND --shot a.bmp
//                                               write the painted window to a
//                                               32-bit BMP and exit
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "soui/soui.h"

using namespace SOUI;

namespace {

// Callback for EnumResourceNamesW. Resources named by integer id are skipped. Returning TRUE keeps
// the enumeration going over every LAYOUT name.
BOOL CALLBACK ListName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  auto* names = reinterpret_cast<std::vector<std::wstring>*>(out);
  if (!IS_INTRESOURCE(name)) names->push_back(name);
  return TRUE;
}

// Writes the pixels (premultiplied BGRA, top-down) as a BMP; false on failure.
bool WriteBmp(const std::wstring& path, IBitmap* bmp) {
  // A bitmap with no pixel bits gives false before anything is written.
  const void* bits = bmp->GetPixelBits();
  if (!bits) return false;
  int w = bmp->Width(), h = bmp->Height();
  BITMAPFILEHEADER fh = {};
  const BITMAPINFOHEADER ih = base::TopDownBitmapInfo(w, h).bmiHeader;
  // At 32 bits a pixel, rows need no padding, so the pixel data is exactly w * h * 4 bytes. The
  // top-down header matches the order of the bits.
  DWORD size = static_cast<DWORD>(w) * h * 4;
  fh.bfType = 0x4D42;
  // The pixels start right after the two headers, and the file size adds the pixel bytes to that
  // offset.
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + size;
  return base::WriteFileBytes(path, {{reinterpret_cast<const char*>(&fh), sizeof(fh)},
                                     {reinterpret_cast<const char*>(&ih), sizeof(ih)},
                                     {static_cast<const char*>(bits), size}});
}

void Print(const std::wstring& text) {
  // Three UTF-8 bytes are reserved per UTF-16 unit, plus the terminator. The count returned
  // includes the terminator, so it is dropped; a failed conversion leaves an empty string.
  std::string out(text.size() * 3 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()),
                              nullptr, nullptr);
  out.resize(n > 0 ? n - 1 : 0);
  DWORD written = 0;
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  // This is a GUI program, so output appears only when standard output is a console or is
  // redirected.
  if (h && h != INVALID_HANDLE_VALUE)
    WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// Closes on the layouts' close buttons and ends the loop with the window.
class GalleryHost : public SHostWnd {
 public:
  explicit GalleryHost(LPCWSTR layout) : SHostWnd(layout) {}
  void OnClose() { DestroyWindow(); }
  void OnMin() { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE); }
  // Posting quit here, after the native window is gone, is what ends app.Run for the interactive
  // mode.
  void OnFinalMessage(HWND) override { PostQuitMessage(0); }

  // Both entries match EVT_CMD by the sender's name, so any layout with controls named btn_close
  // or btn_min works without ids.
  EVENT_MAP_BEGIN()
  EVENT_NAME_COMMAND(L"btn_close", OnClose)
  EVENT_NAME_COMMAND(L"btn_min", OnMin)
  EVENT_MAP_END()
};

void Dump(SWindow* w, int depth) {
  CRect rc = w->GetWindowRect();
  wchar_t line[512];
  // The empty string printed at width depth * 2 gives the indent; depth 3 gives six spaces.
  // Controls that are not visible get a trailing " hidden".
  swprintf(line, 512, L"%*ls%ls name=%ls id=%d rect=(%ld,%ld,%ld,%ld)%ls\n", depth * 2, L"",
           w->GetObjectClass(), w->GetName(), w->GetID(), rc.left, rc.top, rc.right, rc.bottom,
           w->IsVisible(false) ? L"" : L" hidden");
  Print(line);
  // Children are printed in preorder, so each line follows its parent.
  for (int i = 0; i < w->GetChildrenCount(); ++i) Dump(w->GetChild(i), depth + 1);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring layout, shot;
  bool list = false, dump = false;
  // The last plain argument wins as the layout. A --shot with nothing after it falls through and
  // becomes the layout itself.
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--list")
      list = true;
    else if (a == L"--dump")
      dump = true;
    else if (a == L"--shot" && i + 1 < argc)
      shot = argv[++i];
    else
      layout = a;
  }
  LocalFree(argv);
  // --list wins over every other argument and needs no window.
  if (list) {
    std::vector<std::wstring> names;
    EnumResourceNamesW(inst, L"LAYOUT", ListName, reinterpret_cast<LONG_PTR>(&names));
    for (const auto& n : names) Print(L"LAYOUT:" + n + L"\n");
    return 0;
  }
  if (layout.empty()) {
    Print(L"usage: soui_gallery LAYOUT:NAME [--shot file.bmp] | --list\n");
    return 2;
  }
  // A bare name such as XML_MAINWND becomes LAYOUT:XML_MAINWND.
  if (layout.find(L':') == std::wstring::npos) layout = L"LAYOUT:" + layout;

  // ole lives outside the block below, so the application, host and log are all destroyed before
  // it.
  base::ScopedOleInitializer ole;
  int code = 0;
  {
    CAutoRefPtr<IRenderFactory> factory;
    factory.Attach(new SRenderFactory_GDI);
    CAutoRefPtr<IImgDecoderFactory> decoder;
    decoder.Attach(new SImgDecoderFactory_WIC);
    factory->SetImgDecoderFactory(decoder);
    CAutoRefPtr<ILog4zManager> log;
    CreateLog4zManager(&log);
    log->SetLoggerDisplay(0, true);
    log->Start();
    SApplication app(factory, inst, L"soui_gallery");
    app.SetLogManager(log);
    CAutoRefPtr<SResProviderPE> res;
    res.Attach(new SResProviderPE);
    res->Init(inst);
    app.LoadSystemNamedResource(res);
    app.AddResProvider(res, L"uidef:xml_init");
    SNotifyCenter notify;
    GalleryHost host(layout.c_str());
    // Zero width and height make Create take the size from the layout's width and height.
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    if (!hwnd) {
      Print(L"no such layout, or it does not parse: " + layout + L"\n");
      code = 1;
    } else {
      SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
      CRect rc;
      GetClientRect(hwnd, &rc);
      if (rc.IsRectEmpty()) {
        // Windows sized by their creator (the map overlay) get a size here.
        SetWindowPos(hwnd, nullptr, 0, 0, 640, 640, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      // Passing the window's own handle makes CenterWindow ignore it as a reference and center on
      // the monitor's work area.
      host.CenterWindow(hwnd);
      ShowWindow(hwnd, SW_SHOWNORMAL);
      if (dump) {
        Dump(host.GetRoot(), 0);
        // The tree is printed after the window is shown and sized, and the window is destroyed
        // without running the message loop.
        host.DestroyWindow();
      } else if (!shot.empty()) {
        // Paints whatever is still pending into the backing bitmap before its pixels are read.
        host.UpdateHost();
        // The exit code is 0 when the BMP was written and 1 otherwise.
        code = WriteBmp(shot, host.GetMemRenderTarget()->GetCurrentBitmap()) ? 0 : 1;
        host.DestroyWindow();
      } else {
        code = app.Run(hwnd);
      }
    }
    // The log is detached from the application before it is stopped.
    app.SetLogManager(nullptr);
    log->Stop();
  }
  return code;
}
