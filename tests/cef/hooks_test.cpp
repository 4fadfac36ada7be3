// The page engine's test hooks and the wrapper's resource manager, seen
// through a browser's handlers.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "cef_app.h"
#include "cef_client.h"
#include "cef_task.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"
#include "wrapper/cef_resource_manager.h"
#include "cef_pump.h"

namespace {

using testutil::PumpUntil;

class App : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> cl) override {
    cl->AppendSwitchWithValue("browser-subprocess-path", "cef_test_child.exe");
  }
  IMPLEMENT_REFCOUNTING(App);
};

class Client : public CefClient,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefRenderHandler,
               public CefDisplayHandler,
               public CefKeyboardHandler,
               public CefDownloadHandler,
               public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    if (!browser)
      browser = b;
    else
      popup = b;
    ++created;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> b) override { ++closed; }
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                     const CefString&, cef_window_open_disposition_t d, bool gesture,
                     const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                     CefBrowserSettings&, bool*) override {
    events.push_back("popup " + url.ToString() + " " + std::to_string(d) + " " +
                     std::to_string(gesture));
    return cancel_popups;
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, int status) override {
    ++loads;
    last_status = status;
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString&,
                   const CefString& url) override {
    events.push_back("load-error " + std::to_string(code) + " " + url.ToString());
  }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& r) override {
    r = CefRect(0, 0, 40, 30);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList&, const void* buffer,
               int w, int h) override {
    first_pixel = *static_cast<const uint32_t*>(buffer);
    events.push_back("paint " + std::to_string(type) + " " + std::to_string(w) + "x" +
                     std::to_string(h));
  }
  void OnPopupShow(CefRefPtr<CefBrowser>, bool show) override {
    events.push_back(show ? "popup-show 1" : "popup-show 0");
  }
  void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& r) override {
    events.push_back("popup-size " + std::to_string(r.width));
  }
  bool StartDragging(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> data, DragOperationsMask ops,
                     int x, int y) override {
    events.push_back("drag " + data->GetFragmentText().ToString() + " " + std::to_string(ops));
    return true;
  }
  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange& range,
                                    const RectList& bounds) override {
    events.push_back("ime-range " + std::to_string(range.from) + "-" + std::to_string(range.to) +
                     " " + std::to_string(bounds.size()));
  }
  void OnCursorChange(CefRefPtr<CefBrowser>, HCURSOR cursor, CursorType type,
                      const CefCursorInfo&) override {
    events.push_back(std::string("cursor ") + (cursor ? "set " : "none ") + std::to_string(type));
  }
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& m, const CefString& s,
                        int line) override {
    events.push_back("console " + m.ToString() + " " + s.ToString() + " " + std::to_string(line));
    return false;
  }
  bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& e, CefEventHandle, bool*) override {
    events.push_back("pre-key " + std::to_string(e.character));
    return e.character == 27;
  }
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                        const CefString& name, CefRefPtr<CefBeforeDownloadCallback> cb) override {
    events.push_back("download " + name.ToString());
    cb->Continue(download_path, true);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override {
    events.push_back(std::string("download-") + (item->IsComplete() ? "complete" : "canceled"));
  }
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                   CefRefPtr<CefRequest> r,
                                   CefRefPtr<CefRequestCallback> cb) override {
    return manager->OnBeforeResourceLoad(b, f, r, cb);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                                   CefRefPtr<CefRequest> r) override {
    return manager->GetResourceHandler(b, f, r);
  }

  bool OnCertificateError(CefRefPtr<CefBrowser> b, cef_errorcode_t error, const CefString& url,
                          CefRefPtr<CefSSLInfo> ssl, CefRefPtr<CefRequestCallback> cb) override {
    CefRefPtr<CefX509Certificate> cert = ssl->GetX509Certificate();
    events.push_back("cert " + std::to_string(error) + " " + url.ToString() + " " +
                     cert->GetSubject()->GetDisplayName().ToString() + " " +
                     std::to_string(ssl->GetCertStatus()) + " " +
                     std::to_string(cert->GetIssuerChainSize()));
    if (cert_mode == 0) {
      b->GetMainFrame()->LoadURL("data:text/html,error page");
      return false;
    }
    cert_callback = cb;
    return true;
  }

  bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }

  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url) override {
    last_address = url.ToString();
  }
  CefRefPtr<CefResourceManager> manager = new CefResourceManager();
  CefRefPtr<CefBrowser> browser, popup;
  std::vector<std::string> events;
  bool cancel_popups = true;
  uint32_t first_pixel = 1;
  int cert_mode = 0;
  CefRefPtr<CefRequestCallback> cert_callback;
  std::string last_address;
  int created = 0, closed = 0, loads = 0, last_status = 0;
  std::wstring download_path;
  IMPLEMENT_REFCOUNTING(Client);
};

class Hooks : public testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    ASSERT_TRUE(
        CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new App(), nullptr));
    client_ = new Client();
  }
  void Open(const std::string& url) {
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, true);
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client_->loads > 0; }));
  }
  void TearDown() override {
    if (client_->browser) client_->browser->GetHost()->CloseBrowser(true);
    if (client_->popup) client_->popup->GetHost()->CloseBrowser(true);
    PumpUntil([&] { return client_->closed == client_->created; });
    client_ = nullptr;
    CefShutdown();
  }
  CefRefPtr<Client> client_;
};

// Answers nothing itself, but records the thread it ran on.
class PassProvider : public CefResourceManager::Provider {
 public:
  explicit PassProvider(bool* on_io) : on_io_(on_io) {}
  bool OnRequest(CefRefPtr<CefResourceManager::Request> r) override {
    *on_io_ = CefCurrentlyOn(TID_IO);
    return false;
  }

 private:
  bool* on_io_;
};

TEST_F(Hooks, ResourceManagerServesThroughFilterAndProvidersInOrder) {
  bool on_io = false;
  client_->manager->SetUrlFilter([](const std::string& url) { return url + ".html"; });
  client_->manager->AddContentProvider("http://local.test/page.html", "<p>served</p>", "text/html",
                                       10, "content");
  client_->manager->AddProvider(new PassProvider(&on_io), 0, "pass");
  Open("http://local.test/page");
  EXPECT_EQ(client_->last_status, 200);
  EXPECT_TRUE(on_io);
  client_->manager->RemoveProviders("content");
  client_->browser->GetMainFrame()->LoadURL("http://local.test/page");
  // Without its provider the address goes to the network, which the
  // scripted engine does not have.
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("load-error -106 http://local.test/page"); }));
  EXPECT_EQ(client_->loads, 1);
}

TEST_F(Hooks, PageEventsReachTheirHandlers) {
  Open("data:text/html,<p>x</p>");
  CefRefPtr<CefBrowser> b = client_->browser;
  cef_test::ConsoleMessage(b, "hi", "page.js", 7);
  cef_test::ShowPopupWidget(b, true, CefRect(1, 2, 10, 5));
  cef_test::ImeRangeChanged(b, CefRange(2, 4), {CefRect(), CefRect()});
  cef_test::ChangeCursor(b, CT_HAND);
  CefRefPtr<CefDragData> drag = CefDragData::Create();
  drag->SetFragmentText("dragged");
  cef_test::StartDrag(b, drag, DRAG_OPERATION_COPY, 1, 1);
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("drag dragged 1"); }));
  EXPECT_TRUE(client_->Has("console hi page.js 7"));
  EXPECT_TRUE(client_->Has("popup-show 1"));
  EXPECT_TRUE(client_->Has("popup-size 10"));
  EXPECT_TRUE(client_->Has("paint 1 10x5"));
  EXPECT_TRUE(client_->Has("ime-range 2-4 2"));
  EXPECT_TRUE(client_->Has("cursor set 2"));
}

TEST_F(Hooks, KeysPassThePreKeyHandlerBeforeThePage) {
  Open("about:blank");
  EXPECT_EQ(client_->first_pixel, 0u) << "a transparent browser's blank page is transparent";
  CefKeyEvent key;
  key.type = KEYEVENT_CHAR;
  key.character = 27;
  client_->browser->GetHost()->SendKeyEvent(key);
  key.character = 'a';
  key.windows_key_code = 'A';
  client_->browser->GetHost()->SendKeyEvent(key);
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("pre-key 97"); }));
  std::vector<std::string> log = cef_test::TakeInputLog(client_->browser);
  EXPECT_EQ(log, std::vector<std::string>{"key 3 65 97 0"}) << "the held-back Escape never arrives";
}

TEST_F(Hooks, PopupsAreCreatedOnlyWhenNotCancelled) {
  Open("about:blank");
  cef_test::OpenPopup(client_->browser, "about:blank#1", WOD_NEW_FOREGROUND_TAB, true);
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("popup about:blank#1 3 1"); }));
  EXPECT_EQ(client_->created, 1);
  client_->cancel_popups = false;
  cef_test::OpenPopup(client_->browser, "about:blank", WOD_NEW_POPUP, false);
  ASSERT_TRUE(PumpUntil([&] { return client_->created == 2; }));
  EXPECT_TRUE(client_->popup->IsPopup());
  EXPECT_NE(client_->popup->GetIdentifier(), client_->browser->GetIdentifier());
}

TEST_F(Hooks, DownloadsGoToThePathTheHandlerGives) {
  Open("about:blank");
  // The handler asks for the save dialog; the user takes the offered path.
  cef_test::ReplaceSaveDialog([](std::wstring*) { return true; });
  testutil::TempDir dir;
  client_->download_path = dir / L"file.bin";
  cef_test::StartDownload(client_->browser, "http://x/file.bin", "file.bin", "bytes");
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("download-complete"); }));
  EXPECT_TRUE(client_->Has("download file.bin"));
  EXPECT_EQ(testutil::ReadBytes(dir / L"file.bin"), "bytes");
  client_->download_path = dir / L"missing\\file.bin";
  cef_test::StartDownload(client_->browser, "http://x/file.bin", "file.bin", "bytes");
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("download-canceled"); }));
  // A write that fails (here a folder stands where the file would go) is
  // reported as cancelled, not complete.
  ASSERT_TRUE(CreateDirectoryW((dir / L"taken").c_str(), nullptr));
  client_->events.clear();
  client_->download_path = dir / L"taken";
  cef_test::StartDownload(client_->browser, "http://x/file.bin", "file.bin", "bytes");
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("download-canceled"); }));
  EXPECT_FALSE(client_->Has("download-complete"));
  cef_test::ReplaceSaveDialog(nullptr);
}

TEST_F(Hooks, CloseFromAnotherThreadRunsOnTheUiThread) {
  Open("about:blank");
  CefRefPtr<CefBrowserHost> host = client_->browser->GetHost();
  std::thread([host]() { host->CloseBrowser(true); }).join();
  ASSERT_TRUE(PumpUntil([&] { return client_->closed == 1; }));
  EXPECT_EQ(client_->browser->GetMainFrame().get(), nullptr);
  client_->browser = nullptr;
}

TEST_F(Hooks, CertificateErrorsGoToTheRequestHandler) {
  Open("about:blank");
  cef_test::TestCertificate cert;
  cert.subject = "bad.example";
  cert.status = CERT_STATUS_AUTHORITY_INVALID;
  cert.chain_der = {"a", "b"};
  CefRefPtr<CefSSLInfo> ssl = cef_test::MakeSslInfo(cert);

  // Refused at once: the load fails, then the handler's own page shows.
  cef_test::CertificateError(client_->browser, "https://bad.example/", ERR_CERT_AUTHORITY_INVALID,
                             ssl);
  ASSERT_TRUE(PumpUntil([&] { return client_->last_address == "data:text/html,error page"; }));
  EXPECT_TRUE(client_->Has("cert -202 https://bad.example/ bad.example 4 2"));
  EXPECT_TRUE(client_->Has("load-error -202 https://bad.example/"));
  EXPECT_EQ(client_->loads, 2);  // the blank page and the error page

  // Decided later through the callback.
  client_->cert_mode = 1;
  cef_test::CertificateError(client_->browser, "https://late.example/", ERR_CERT_DATE_INVALID, ssl);
  ASSERT_TRUE(PumpUntil([&] { return client_->cert_callback.get() != nullptr; }));
  client_->cert_callback->Continue(false);
  client_->cert_callback->Continue(true);  // only the first answer counts
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("load-error -201 https://late.example/"); }));
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(client_->Has("load-error -106 https://late.example/"));
}

TEST_F(Hooks, DelayedTasksWaitTheirTime) {
  DWORD posted = GetTickCount();
  DWORD ran = 0;
  CefPostDelayedTask(TID_UI, base::Bind([&ran]() { ran = GetTickCount(); }), 150);
  ASSERT_TRUE(PumpUntil([&] { return ran != 0; }));
  EXPECT_GE(ran - posted, 140u);
}

}  // namespace
