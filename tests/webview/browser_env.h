// Shared by the handler and scheme tests: a started runtime through the main
// context, host windows and a delegate that records what the handler gives it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "browser_handler.h"
#include "cef_pump.h"
#include "main_context_impl.h"
#include "test_util.h"

namespace webtest {

using testutil::PumpUntil;

// Runs the program's renderer application in the test renderer child.
class TestApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override;
  IMPLEMENT_REFCOUNTING(TestApp);
};

// A top-level parent with a child host window, as the kit's host window
// sits in the program's main window. Counts Escape key downs at the parent.
class HostWindows {
 public:
  HostWindows();
  ~HostWindows();
  HWND parent() const { return parent_; }
  HWND host() const { return host_; }
  int escapes() const;

 private:
  HWND parent_ = nullptr;
  HWND host_ = nullptr;
};

// A windowless browser's client with nothing but the answers a browser
// needs: the runtime's defaults (its context menu, say) stay in force.
class PlainClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, 50, 50);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int,
               int) override {}
  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  IMPLEMENT_REFCOUNTING(PlainClient);
};

// Records every delegate call it cares about; the view is 200 x 100.
class RecordingDelegate : public browser::BrowserHandler::OsrDelegate,
                          public browser::BrowserHandler::MessageHandler {
 public:
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {}
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override { return false; }
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                      int& screenY) override {
    return false;
  }
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override {
    return false;
  }
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override {}
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override {}
  void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
               const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
               int height) override {}
  void OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor,
                      CefRenderHandler::CursorType type,
                      const CefCursorInfo& custom_cursor_info) override {}
  bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                     CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) override {
    return false;
  }
  void UpdateDragCursor(CefRefPtr<CefBrowser> browser,
                        CefRenderHandler::DragOperation operation) override {}
  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selected_range,
                                    const CefRenderHandler::RectList& character_bounds) override {}
  // Stands in for the shell: records what the control would open.
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& target_url, const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures,
                     CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings, bool* no_javascript_access) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // Loaded by OnAfterCreated when not empty, as the control loads its URL.
  std::string start_url;
  std::vector<int> created;  // browser ids
  std::vector<std::string> popups;
  std::vector<std::string> addresses;
  int load_ends = 0;
  int messages = 0;
};

// Working folder, runtime, host windows, one handler with its delegate set
// up the way the control does it. The browser exists after CreatePage.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the handler's browser and waits for its first load end of
  // |url| (a data: page by default).
  void CreatePage(const std::string& url = "");
  // Closes the handler's browsers and waits until the count is 0.
  void CloseAll();
  // Source of the main frame, read through the runtime.
  std::string Source(CefRefPtr<CefBrowser> browser);
  int Count() { return context_->GetBrowserCount(); }

  testutil::TempDir dir_;
  std::wstring old_cwd_;
  std::unique_ptr<browser::MainContextImpl> context_;
  std::unique_ptr<HostWindows> windows_;
  RecordingDelegate delegate_;
  CefRefPtr<browser::BrowserHandler> handler_;
};

// Sends a key event the way the control builds it (no character filled in).
void SendKey(CefRefPtr<CefBrowser> browser, cef_key_event_type_t type, int code);

// Sets or clears the Shift key in this thread's keyboard state.
void SetShift(bool down);

}  // namespace webtest
