// quorvale_webview URL: one kit window holding one webview control of
// 960 x 640 on URL, for looking at pages. The program ends when the window
// closes.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "app/kit_setup.h"
#include "app/msg_loop_cef.h"
#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "soui/soui.h"
#include "webview/main_context_impl.h"

namespace {

// Client-area size of the viewer; the outer frame is grown around it before the window is created.
const int kWidth = 960, kHeight = 640;

class ViewerWnd : public SOUI::SHostWnd {
 public:
  // Posting quit here ends app->Run once the native window is destroyed.
  void OnFinalMessage(HWND) override { PostQuitMessage(0); }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // The first argument is the URL; without one, the page is about:blank.
  std::wstring url = argv && argc > 1 ? argv[1] : L"about:blank";
  if (argv) LocalFree(argv);

  base::ScopedOleInitializer ole;
  std::unique_ptr<SOUI::SApplication> app = quorvale::CreateKitApplication(instance);
  if (!app) return 1;
  {
    SOUI::CAutoRefPtr<SOUI::SMsgLoopFactory> factory;
    factory.Attach(new SOUI::SMsgLoopFactory());
    // The message-loop factory is installed on the application before CEF is initialised and
    // before Run.
    app->SetMsgLoopFactory(factory);
  }
  CefRefPtr<CefApp> cef_app = browser::CreateClientApp();
  auto context = std::make_unique<browser::MainContextImpl>();
  if (!cef_app || !context->Initialize(CefMainArgs(instance), cef_app, nullptr)) return 1;

  int code = 1;
  {
    ViewerWnd wnd;
    RECT frame = {0, 0, kWidth, kHeight};
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // Grows the rect by the frame and caption of this style, so the client area comes out exactly
    // 960 x 640.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    if (wnd.Create(nullptr, style, 0, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                   frame.bottom - frame.top)) {
      SetWindowTextW(wnd.m_hWnd, (L"quorvale_webview " + url).c_str());
      pugi::xml_document doc;
      // The URL is HTML-escaped via UTF-8 so that quotes and ampersands cannot break the attribute
      // in the XML below.
      const std::wstring attr =
          base::MultiByteToWide(base::EscapeHtml(base::WideToMultiByte(url, CP_UTF8)), CP_UTF8);
      // pos 0,0,-0,-0 stretches the control over the whole client area.
      std::wstring xml = L"<webview pos=\"0,0,-0,-0\" url=\"" + attr + L"\"/>";
      // If the XML fails to parse, the window still shows, only empty.
      if (doc.load_string(xml.c_str())) {
        SOUI::SWindow* root = wnd.GetRoot();
        SOUI::CAutoRefPtr<SOUI::SWindow> web;
        web.Attach(app->CreateWindowByName(L"webview"));
        root->InsertChild(web);
        web->InitFromXml(doc.first_child());
        root->UpdateChildrenPosition();
        web->SetFocus();
      }
      ::ShowWindow(wnd.m_hWnd, show);
      code = app->Run(wnd.m_hWnd);
    }
  }
  // The CEF context is shut down after the window is gone and before the application object is
  // released.
  context->Shutdown();
  context.reset();
  app.reset();
  return code;
}
