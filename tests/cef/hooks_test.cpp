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
#include "recording_client.h"

namespace {

using testutil::PumpUntil;

// Adds the browser-subprocess-path switch naming cef_test_child.exe to the command line the
// runtime processes at start, so its subprocesses run that program.
class App : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> cl) override {
    cl->AppendSwitchWithValue("browser-subprocess-path", "cef_test_child.exe");
  }
  IMPLEMENT_REFCOUNTING(App);
};

// A 40 x 30 view; Escape is held back from the page, downloads ask for the
// save dialog and requests go through a resource manager.
class Client : public testutil::RecordingClient {
 public:
  // These fields set how RecordingClient behaves. held_back_key 27 matches the Escape character
  // that KeysPassThePreKeyHandlerBeforeThePage sends and expects never to reach the input log.
  // manager starts with no providers, and each test adds its own.
  Client() {
    width = 40;
    height = 30;
    held_back_key = 27;
    download_dialog = true;
    manager = new CefResourceManager();
  }
};

// Each test gets a freshly initialized windowless runtime and a new Client. TearDown undoes both,
// so state does not carry from one test to the next.
class Hooks : public testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    ASSERT_TRUE(
        CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new App(), nullptr));
    client_ = new Client();
  }
  // The second argument of SetAsWindowless asks for a transparent view, which
  // KeysPassThePreKeyHandlerBeforeThePage checks through its last pixel. Waiting for loads > 0
  // means every test starts with its first page loaded.
  void Open(const std::string& url) {
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, true);
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client_->loads > 0; }));
  }
  // Both the main browser and any popup are force-closed. The wait compares closed with created,
  // so it also covers popups the tests created. client_ is released before CefShutdown, so the
  // fixture holds no reference to it when the runtime shuts down.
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
  // on_io points at the test's local flag, which must outlive the browser's requests; the test
  // reads it only after Open has returned.
  explicit PassProvider(bool* on_io) : on_io_(on_io) {}
  // Returning false declines the request, so the manager hands it to the next provider in order.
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
  // Once "content" is removed, only the declining pass provider is left. The request falls through
  // to the network, which fails with -106, and the failed load leaves loads at 1.
  client_->manager->RemoveProviders("content");
  client_->browser->GetMainFrame()->LoadURL("http://local.test/page");
  // Without its provider the address goes to the network, which the
  // scripted engine does not have.
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("load-error -106 http://local.test/page"); }));
  EXPECT_EQ(client_->loads, 1);
}

// Each hook drives one handler of the client. Only the drag, sent last, is waited for; the earlier
// events are expected to be recorded by then. The popup rect's width 10 and size 10x5 show up in
// the popup-size and paint lines.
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
  // A transparent page's last pixel reads as 0, with every channel including alpha zero.
  ASSERT_FALSE(client_->pixels.empty());
  EXPECT_EQ(client_->pixels.back(), 0u) << "a transparent browser's blank page is transparent";
  CefKeyEvent key;
  key.type = KEYEVENT_CHAR;
  key.character = 27;
  client_->browser->GetHost()->SendKeyEvent(key);
  key.character = 'a';
  key.windows_key_code = 'A';
  client_->browser->GetHost()->SendKeyEvent(key);
  // Escape (27) is held back by the pre-key handler, so only 'a' is logged there as 97.
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("pre-key 97"); }));
  std::vector<std::string> log = cef_test::TakeInputLog(client_->browser);
  // In the input log, 3 is KEYEVENT_CHAR, 65 the windows_key_code 'A' and 97 the character 'a'.
  EXPECT_EQ(log, std::vector<std::string>{"key 3 65 97 0"}) << "the held-back Escape never arrives";
}

// Sent on the UI thread, a key meets the pre-key handler before
// SendKeyEvent returns, as the key message is handled; the page gets it in
// turn with the rest of the input. Sent from another thread, it meets the
// handler on the UI thread in a later pass.
TEST_F(Hooks, KeysMeetThePreKeyHandlerAsTheyAreSent) {
  Open("about:blank");
  CefRefPtr<CefBrowserHost> host = client_->browser->GetHost();
  // Clears what the page logged while loading, so only this test's input is compared.
  cef_test::TakeInputLog(client_->browser);
  CefMouseEvent m;
  m.x = 1;
  m.y = 2;
  CefKeyEvent key;
  key.type = KEYEVENT_CHAR;
  key.windows_key_code = 'A';
  key.character = 'a';
  host->SendMouseClickEvent(m, MBT_LEFT, false, 1);
  host->SendKeyEvent(key);
  // No pumping happens between SendKeyEvent and this check, so it passes only if the handler ran
  // inside SendKeyEvent.
  EXPECT_TRUE(client_->Has("pre-key 97")) << "before the runtime's next pass";
  host->SendMouseClickEvent(m, MBT_LEFT, true, 1);
  std::vector<std::string> log;
  ASSERT_TRUE(PumpUntil([&] {
    for (const std::string& l : cef_test::TakeInputLog(client_->browser)) log.push_back(l);
    return log.size() >= 3;
  }));
  // The key sits between the mouse down and up, in the order it was sent, although its handler ran
  // earlier.
  EXPECT_EQ(log, (std::vector<std::string>{"click 1 2 0 0 down 1", "key 3 65 97 0",
                                           "click 1 2 0 0 up 1"}));

  key.windows_key_code = 'B';
  key.character = 'b';
  std::thread([&] { host->SendKeyEvent(key); }).join();
  // The thread has been joined, yet the handler has not run; it runs on the UI thread only once
  // the loop is pumped.
  EXPECT_FALSE(client_->Has("pre-key 98"));
  EXPECT_TRUE(PumpUntil([&] { return client_->Has("pre-key 98"); }));
  EXPECT_TRUE(PumpUntil([&] {
    std::vector<std::string> more = cef_test::TakeInputLog(client_->browser);
    return more == std::vector<std::string>{"key 3 66 98 0"};
  }));
}

TEST_F(Hooks, PopupsAreCreatedOnlyWhenNotCancelled) {
  Open("about:blank");
  // cancel_popups is left at its starting value here. The request is recorded as a popup line, but
  // created stays 1, the main browser only.
  cef_test::OpenPopup(client_->browser, "about:blank#1", WOD_NEW_FOREGROUND_TAB, true);
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("popup about:blank#1 3 1"); }));
  EXPECT_EQ(client_->created, 1);
  // Once cancelling is off, the next request yields a second browser, held in client_->popup.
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
  // The folder named here does not exist, so the download is cancelled.
  client_->download_path = dir / L"missing\\file.bin";
  cef_test::StartDownload(client_->browser, "http://x/file.bin", "file.bin", "bytes");
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("download-canceled"); }));
  // A write that fails (here a folder stands where the file would go) is
  // reported as cancelled, not complete.
  ASSERT_TRUE(CreateDirectoryW((dir / L"taken").c_str(), nullptr));
  // Clears the earlier download-complete and download-canceled lines, so the next checks see only
  // the third download.
  client_->events.clear();
  client_->download_path = dir / L"taken";
  cef_test::StartDownload(client_->browser, "http://x/file.bin", "file.bin", "bytes");
  ASSERT_TRUE(PumpUntil([&] { return client_->Has("download-canceled"); }));
  EXPECT_FALSE(client_->Has("download-complete"));
  cef_test::ReplaceSaveDialog(nullptr);
}

TEST_F(Hooks, CloseFromAnotherThreadRunsOnTheUiThread) {
  Open("about:blank");
  CefRefPtr<CefBrowser> b = client_->browser;
  CefRefPtr<CefBrowserHost> host = b->GetHost();
  // The thread is joined before pumping, so the close itself must be carried out on the UI thread
  // when the loop runs.
  std::thread([host]() { host->CloseBrowser(true); }).join();
  ASSERT_TRUE(PumpUntil([&] { return client_->closed == 1; }));
  // A closed browser no longer returns a main frame.
  EXPECT_EQ(b->GetMainFrame().get(), nullptr);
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
  ASSERT_TRUE(PumpUntil([&] { return client_->address == "data:text/html,error page"; }));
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
  // Pumps for the whole 200 with a predicate that never holds, so a wrongly honoured
  // Continue(true) has time to show up as a network load of late.example.
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(client_->Has("load-error -106 https://late.example/"));
}

TEST_F(Hooks, DelayedTasksWaitTheirTime) {
  DWORD posted = GetTickCount();
  DWORD ran = 0;
  CefPostDelayedTask(TID_UI, base::Bind([&ran]() { ran = GetTickCount(); }), 150);
  ASSERT_TRUE(PumpUntil([&] { return ran != 0; }));
  // The bound is 140 rather than 150 because GetTickCount moves in coarse steps of several
  // milliseconds.
  EXPECT_GE(ran - posted, 140u);
}

}  // namespace
