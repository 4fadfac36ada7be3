#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_task.h"
#include "test/cef_test_hooks.h"
#include "wrapper/cef_stream_resource_handler.h"
#include "cef_pump.h"
#include "page_handler.h"
#include "recording_client.h"

namespace {

using testutil::PumpUntil;

class TestApp : public CefApp, public CefBrowserProcessHandler {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty()) cl->AppendSwitchWithValue("--browser-subprocess-path", "cef_test_child.exe");
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override { context_initialized = true; }
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> cl) override {
    child_type = cl->GetSwitchValue("type").ToString();
  }
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra) override {
    extra->SetString(0, "hello");
  }
  bool context_initialized = false;
  std::string child_type;
  IMPLEMENT_REFCOUNTING(TestApp);
};

// A page under status 201 that notes whether the runtime asked for it on the
// IO thread.
class PageHandler : public testutil::BodyHandler {
 public:
  explicit PageHandler(std::string body) : BodyHandler("text/html", std::move(body), 201) {}
  bool ProcessRequest(CefRefPtr<CefRequest> r, CefRefPtr<CefCallback> callback) override {
    on_io = CefCurrentlyOn(TID_IO);
    return BodyHandler::ProcessRequest(r, callback);
  }
  static std::atomic<bool> on_io;
};
std::atomic<bool> PageHandler::on_io{false};

// A page that shows its own address.
CefRefPtr<CefResourceHandler> AddressPage(CefRefPtr<CefRequest> r) {
  return new PageHandler("<html>" + r->GetURL().ToString() + "</html>");
}

// A 100 x 50 view at scale 1.5.
class TestClient : public testutil::RecordingClient {
 public:
  TestClient() {
    width = 100;
    height = 50;
    scale = 1.5f;
  }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> r,
                      bool) override {
    std::string url = r->GetURL().ToString();
    browsed.push_back(url);
    return url.find("refused") != std::string::npos;
  }
  std::vector<std::string> browsed;  // asked of OnBeforeBrowse
};

// The last message named |name| from the renderer, waiting for one to come;
// null when none did.
CefRefPtr<CefProcessMessage> Received(CefRefPtr<TestClient> client, const std::string& name) {
  CefRefPtr<CefProcessMessage> found;
  PumpUntil([&] {
    for (auto& m : client->messages)
      if (m->GetName().ToString() == name) found = m;
    return found.get() != nullptr;
  });
  return found;
}

class Runtime : public testing::Test {
 protected:
  void SetUp() override {
    app_ = new TestApp();
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 1;
    ASSERT_TRUE(
        CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, app_.get(), nullptr));
  }
  void TearDown() override { CefShutdown(); }

  CefRefPtr<TestClient> Create(const std::string& url) {
    CefRefPtr<TestClient> client = new TestClient();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
    return client;
  }

  CefRefPtr<TestApp> app_;
};

TEST_F(Runtime, SecondInitializeFailsAndContextIsReady) {
  EXPECT_TRUE(app_->context_initialized);
  CefSettings settings;
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  ASSERT_TRUE(global.get());
  EXPECT_EQ(global->GetSwitchValue("browser-subprocess-path").ToString(), "cef_test_child.exe");
}

TEST_F(Runtime, TasksRunOnlyInsideMessageLoopWorkAndWakeTheThread) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  std::atomic<bool> ran{false}, io_ok{false};
  std::thread other([&]() {
    EXPECT_FALSE(CefCurrentlyOn(TID_UI));
    CefPostTask(TID_UI, base::Bind([&ran]() {
                  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
                  ran = true;
                }));
  });
  other.join();
  // The post left a message for the UI thread, so an idle loop wakes up.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  Sleep(50);
  EXPECT_FALSE(ran);
  CefDoMessageLoopWork();
  EXPECT_TRUE(ran);

  CefPostTask(TID_IO, base::Bind([&io_ok]() {
                io_ok = CefCurrentlyOn(TID_IO) && !CefCurrentlyOn(TID_UI);
              }));
  DWORD start = GetTickCount();
  while (!io_ok && GetTickCount() - start < 15000) Sleep(5);
  EXPECT_TRUE(io_ok);
}

TEST_F(Runtime, BrowserLivesThroughCreatePaintLoadMessagesAndClose) {
  ASSERT_TRUE(
      CefRegisterSchemeHandlerFactory("qvtest", "", new testutil::HandlerFactory(AddressPage)));
  CefRefPtr<TestClient> client = Create("qvtest://page/index.html");
  EXPECT_TRUE(client->events.empty()) << "nothing before the loop runs";
  ASSERT_TRUE(PumpUntil([&] { return client->loads > 0; }));
  EXPECT_TRUE(PageHandler::on_io);
  std::vector<std::string> expected = {
      "after-created", "paint 0 150x75", "address qvtest://page/index.html",
      "load-start",    "paint 0 150x75", "load-end 201"};
  EXPECT_EQ(client->events, expected);
  EXPECT_EQ(app_->child_type, "renderer");
  // A blank opaque page is white; a page with content is drawn opaque.
  ASSERT_EQ(client->pixels.size(), 2u);
  EXPECT_EQ(client->pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(client->pixels[1] >> 24, 0xFFu);

  // Page source arrives through a visitor on the UI thread.
  CefRefPtr<testutil::StringGetter> visitor = new testutil::StringGetter();
  client->browser->GetMainFrame()->GetSource(visitor.get());
  ASSERT_TRUE(PumpUntil([&] { return visitor->done; }));
  EXPECT_EQ(visitor->text, "<html>qvtest://page/index.html</html>");

  // Messages travel to the renderer and back with their typed arguments.
  ASSERT_TRUE(PumpUntil([&] { return !client->Log("browser-created").empty(); }));
  EXPECT_EQ(client->Log("browser-created"), "browser-created hello");
  CefRefPtr<CefProcessMessage> echo = CefProcessMessage::Create("echo");
  CefRefPtr<CefListValue> args = echo->GetArgumentList();
  args->SetBool(0, true);
  args->SetInt(1, -42);
  args->SetDouble(2, 2.5);
  args->SetString(3, "\xE4\xBD\xA0\xE5\xA5\xBD");
  args->SetBinary(4, CefBinaryValue::Create("\0\1\2", 3));
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetString(0, "in");
  args->SetList(5, inner);
  args->SetNull(6);
  ASSERT_TRUE(client->browser->SendProcessMessage(PID_RENDERER, echo));
  CefRefPtr<CefProcessMessage> reply = Received(client, "echo-reply");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->GetArgumentList()->IsEqual(args));

  // Focus in the page travels through the renderer.
  cef_test::FocusNode(client->browser, true, true);
  ASSERT_TRUE(PumpUntil([&] { return !client->Log("focus").empty(); }));
  EXPECT_EQ(client->Log("focus"), "focus editable");

  client->events.clear();
  client->browser->GetHost()->CloseBrowser(true);
  EXPECT_TRUE(client->events.empty());
  ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
  EXPECT_EQ(client->events, (std::vector<std::string>{"do-close", "before-close"}));
  EXPECT_EQ(client->browser.get(), nullptr);

  // The renderer ends with exit code 0 when the runtime shuts down.
  DWORD pid = cef_test::RendererProcessId();
  ASSERT_NE(pid, 0u);
  base::ScopedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid));
  ASSERT_TRUE(process);
  CefShutdown();
  EXPECT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
}

TEST_F(Runtime, FramesAreTheViewTimesTheScaleFloored) {
  const struct {
    float scale;
    const char* paint;
  } cases[] = {
      {1.0f, "paint 0 100x50"},
      {1.25f, "paint 0 125x62"},
      {1.5f, "paint 0 150x75"},
      // 1.8f is a little under 1.8; the product is taken in single precision.
      {1.8f, "paint 0 180x90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    CefRefPtr<TestClient> client = new TestClient();
    client->scale = c.scale;
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "about:blank",
                                              CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client->loads > 0; }));
    EXPECT_TRUE(client->Has(c.paint));
    client->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
  }
}

TEST_F(Runtime, DataUrlsLoadAndUnknownSchemesFail) {
  CefRefPtr<TestClient> client = Create("data:text/html;base64,PGI+aGk8L2I+");
  ASSERT_TRUE(PumpUntil([&] { return client->loads > 0; }));
  EXPECT_TRUE(client->Has("load-end 200"));
  client->browser->GetMainFrame()->LoadURL("nosuch://x/y");
  ASSERT_TRUE(PumpUntil([&] { return !client->errors.empty(); }));
  EXPECT_TRUE(client->Has("load-error -302 nosuch://x/y"));
  client->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
}

TEST_F(Runtime, TheRequestHandlerMayRefuseTheProgramsOwnLoads) {
  CefRefPtr<TestClient> client = Create("data:text/html,first");
  ASSERT_TRUE(PumpUntil([&] { return client->loads > 0; }));
  EXPECT_EQ(client->browsed, std::vector<std::string>{"data:text/html,first"});
  client->browser->GetMainFrame()->LoadURL("data:text/html,refused");
  client->browser->GetMainFrame()->LoadURL("data:text/html,second");
  ASSERT_TRUE(PumpUntil([&] { return client->loads > 1; }));
  EXPECT_EQ(client->browsed,
            (std::vector<std::string>{"data:text/html,first", "data:text/html,refused",
                                      "data:text/html,second"}));
  EXPECT_FALSE(client->Has("address data:text/html,refused")) << "a refused load never starts";
  EXPECT_TRUE(client->Has("address data:text/html,second"));
  EXPECT_EQ(client->browser->GetMainFrame()->GetURL().ToString(), "data:text/html,second");
  client->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
}

TEST_F(Runtime, RendererThatDiesIsReportedToTheRequestHandler) {
  CefRefPtr<TestClient> client = Create("data:text/html,shown");
  ASSERT_TRUE(
      PumpUntil([&] { return client->loads > 0 && !client->Log("browser-created").empty(); }));
  cef_test::TerminateRenderer();
  ASSERT_TRUE(PumpUntil([&] { return client->Has("terminated 1"); }));
  EXPECT_EQ(client->terminated_url, "data:text/html,shown");
  // A later navigation starts a new renderer, which learns of the browser.
  client->messages.clear();
  client->browser->GetMainFrame()->LoadURL("about:blank");
  ASSERT_TRUE(PumpUntil([&] { return !client->Log("browser-created").empty(); }));
  client->browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
}

// The renderer gets its channel's two pipe ends and no other handle of the
// browser process.
TEST_F(Runtime, TheRendererInheritsOnlyItsChannel) {
  // An inheritable handle: a pipe's writing end, whose reading end tells
  // whether any process still holds it.
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  base::ScopedHandle read, write;
  ASSERT_TRUE(CreatePipe(read.receive(), write.receive(), &sa, 0));
  CefRefPtr<TestClient> client = Create("about:blank");
  // The renderer started after it and talks through its channel.
  ASSERT_TRUE(PumpUntil([&] { return !client->Log("browser-created").empty(); }));
  write.reset();
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(read.get(), nullptr, 0, nullptr, &available, nullptr))
      << "the renderer holds a copy of the handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  client->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
}

// Notes at each termination report whether the renderer's process had ended.
class EndWatchingClient : public TestClient {
 public:
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> b, TerminationStatus status) override {
    ended_at_report.push_back(WaitForSingleObject(renderer, 0) == WAIT_OBJECT_0);
    TestClient::OnRenderProcessTerminated(b, status);
  }
  HANDLE renderer = nullptr;
  std::vector<bool> ended_at_report;
};

// A renderer that breaks its channel and runs on.
class HangingUpRenderer : public Runtime {
 protected:
  void TearDown() override {
    if (renderer_ && WaitForSingleObject(renderer_.get(), 0) != WAIT_OBJECT_0) {
      TerminateProcess(renderer_.get(), 99);
      WaitForSingleObject(renderer_.get(), 10000);
    }
    Runtime::TearDown();
  }

  // Opens a page and has its renderer break the channel; it then ends with
  // |exit_code| once the event |release| is set, or never when that is
  // empty. Returns once the browser side has let the channel go.
  void HangUp(const std::wstring& release, int exit_code) {
    client_ = new EndWatchingClient();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), "data:text/html,shown",
                                              CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return !client_->Log("browser-created").empty(); }));
    renderer_.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                FALSE, cef_test::RendererProcessId()));
    ASSERT_TRUE(renderer_);
    client_->renderer = renderer_.get();
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("hang-up");
    m->GetArgumentList()->SetString(0, release);
    m->GetArgumentList()->SetInt(1, exit_code);
    ASSERT_TRUE(client_->browser->SendProcessMessage(PID_RENDERER, m));
    ASSERT_TRUE(PumpUntil([] { return cef_test::RendererProcessId() == 0; }));
  }
  bool Ended() { return WaitForSingleObject(renderer_.get(), 0) == WAIT_OBJECT_0; }

  CefRefPtr<EndWatchingClient> client_;
  base::ScopedHandle renderer_;
};

TEST_F(HangingUpRenderer, OneThatEndsLaterIsReportedWithItsOwnEnd) {
  const std::wstring name = L"Local\\qv-renderer-release-" + std::to_wstring(GetCurrentProcessId());
  base::ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(release);
  HangUp(name, static_cast<int>(EXCEPTION_ACCESS_VIOLATION));
  ASSERT_FALSE(HasFatalFailure());
  // The UI thread went on without waiting for it.
  EXPECT_FALSE(Ended());
  EXPECT_TRUE(client_->terminated.empty()) << "reported while it still ran";
  SetEvent(release.get());
  ASSERT_TRUE(PumpUntil([&] { return !client_->terminated.empty(); }));
  EXPECT_EQ(client_->terminated,
            std::vector<CefRequestHandler::TerminationStatus>{TS_PROCESS_CRASHED});
  EXPECT_EQ(client_->ended_at_report, std::vector<bool>{true});
}

TEST_F(HangingUpRenderer, OneThatRunsOnIsEndedThenReported) {
  HangUp(L"", 0);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(PumpUntil([&] { return !client_->terminated.empty(); }));
  EXPECT_EQ(client_->terminated,
            std::vector<CefRequestHandler::TerminationStatus>{TS_PROCESS_WAS_KILLED});
  EXPECT_EQ(client_->ended_at_report, std::vector<bool>{true});
  EXPECT_TRUE(Ended());
}

TEST_F(HangingUpRenderer, ShutdownEndsOneThatRunsOn) {
  HangUp(L"", 0);
  ASSERT_FALSE(HasFatalFailure());
  CefShutdown();
  EXPECT_TRUE(Ended());
  EXPECT_TRUE(client_->terminated.empty());
}

// A list nested |levels| deep, the list itself being the first level.
CefRefPtr<CefListValue> NestedList(int levels) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, levels);
  for (int level = levels - 1; level >= 1; --level) {
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    outer->SetList(0, list);
    list = outer;
  }
  return list;
}

// Either side refuses to send what the other would drop on arrival.
TEST_F(Runtime, MessagesNestedPastTheWireLimitFailAtTheSender) {
  CefRefPtr<TestClient> client = Create("about:blank");
  ASSERT_TRUE(PumpUntil([&] { return !client->Log("browser-created").empty(); }));
  const int limit = 32;  // levels, the argument list included
  {
    SCOPED_TRACE("browser to renderer");
    CefRefPtr<CefProcessMessage> echo = CefProcessMessage::Create("echo");
    echo->GetArgumentList()->SetList(0, NestedList(limit - 1));
    ASSERT_TRUE(client->browser->SendProcessMessage(PID_RENDERER, echo));
    CefRefPtr<CefProcessMessage> reply = Received(client, "echo-reply");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->GetArgumentList()->IsEqual(echo->GetArgumentList()));
    CefRefPtr<CefProcessMessage> deeper = CefProcessMessage::Create("echo");
    deeper->GetArgumentList()->SetList(0, NestedList(limit));
    EXPECT_FALSE(client->browser->SendProcessMessage(PID_RENDERER, deeper));
  }
  {
    SCOPED_TRACE("renderer to browser");
    for (int levels : {limit, limit + 1}) {
      CefRefPtr<CefProcessMessage> nest = CefProcessMessage::Create("nest");
      nest->GetArgumentList()->SetInt(0, levels);
      ASSERT_TRUE(client->browser->SendProcessMessage(PID_RENDERER, nest));
    }
    ASSERT_TRUE(PumpUntil([&] { return !client->Log("nest 33").empty(); }));
    EXPECT_EQ(client->Log("nest 32"), "nest 32 sent");
    EXPECT_EQ(client->Log("nest 33"), "nest 33 refused");
    int replies = 0;
    for (auto& m : client->messages) replies += m->GetName().ToString() == "nest-reply";
    EXPECT_EQ(replies, 1);
  }
  client->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client->Has("before-close"); }));
}

// A child started with a channel serves until the browser side goes away,
// then ends with 0, whatever its process type.
// Shutdown runs the tasks still queued: a browser waiting to be created is
// not opened then, as nothing would close it.
TEST_F(Runtime, ShutdownOpensNoBrowserStillQueued) {
  CefRefPtr<TestClient> client = Create("data:text/html,queued");
  CefShutdown();
  EXPECT_EQ(client->created, client->closed) << "a browser opened is closed";
}

TEST(ExecuteProcess, ChildEndsWithZeroWhenTheChannelBreaks) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring child(self);
  child.resize(child.find_last_of(L'\\') + 1);
  child += L"cef_test_child.exe";
  for (const wchar_t* type : {L"renderer", L"gpu-process", L""}) {
    SCOPED_TRACE(testing::Message() << "type " << std::string(type, type + wcslen(type)));
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    base::ScopedHandle child_in, parent_out, parent_in, child_out;
    ASSERT_TRUE(CreatePipe(child_in.receive(), parent_out.receive(), &sa, 0));
    ASSERT_TRUE(CreatePipe(parent_in.receive(), child_out.receive(), &sa, 0));
    SetHandleInformation(parent_out.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(parent_in.get(), HANDLE_FLAG_INHERIT, 0);
    std::wstring line = L"\"" + child + L"\" --type=" + type + L" --cef-channel=" +
                        std::to_wstring(reinterpret_cast<uintptr_t>(child_in.get())) + L"," +
                        std::to_wstring(reinterpret_cast<uintptr_t>(child_out.get()));
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &si, &pi);
    child_in.reset();
    child_out.reset();
    if (!started) FAIL() << "child not started";
    base::ScopedHandle process(pi.hProcess), thread(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT))
        << "with a channel the child serves instead of ending";
    parent_out.reset();
    parent_in.reset();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }
}

}  // namespace
