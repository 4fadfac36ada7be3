/*
 * Checks the application objects each process of the embedded browser gets: which process type a
 * command line names, which switches the browser-side object adds and for which process types, how
 * browser-process and render-process callbacks reach sets of delegates, and how the renderer's
 * default message router answers. Test delegates and a recording command line note what reached
 * them, so each test compares counts, pointers or call logs against a table. Most tests run
 * without the runtime; the scheme-list test starts it with CefInitialize and ends it with
 * CefShutdown within that one test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "client_app_browser.h"
#include "client_app_other.h"
#include "client_app_renderer.h"
#include "cef_cookie.h"

namespace {

using browser::ClientApp;
using browser::ClientAppBrowser;
using browser::ClientAppRenderer;

// The cases pin the matching rules: no --type switch means the browser process, and the switch
// name matches in any case (--TYPE). Only the exact lowercase value "renderer" gives the renderer,
// so "Renderer", an empty value and any other value all fall to OtherProcess.
TEST(ClientApp, ProcessTypeFromTypeSwitch) {
  const struct {
    const wchar_t* line;
    ClientApp::ProcessType type;
  } cases[] = {
      {L"quorvale.exe -launch", ClientApp::BrowserProcess},
      {L"quorvale.exe --type=renderer", ClientApp::RendererProcess},
      {L"quorvale.exe --type=Renderer", ClientApp::OtherProcess},
      {L"quorvale.exe --type=gpu-process", ClientApp::OtherProcess},
      {L"quorvale.exe --type=", ClientApp::OtherProcess},
      {L"quorvale.exe --TYPE=renderer --lang=zh-CN", ClientApp::RendererProcess},
  };
  for (const auto& c : cases) {
    // Tags any failure with the command line of its case, since the loop runs every case inside
    // one test.
    SCOPED_TRACE(testing::Message() << c.line);
    // A fresh command line per case, so switches from an earlier case cannot carry into the next.
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromString(c.line);
    EXPECT_EQ(ClientApp::GetProcessType(cl), c.type);
  }
}

// Counts both browser callbacks in one counter. saw_switches is taken while the delegate runs, so
// a true value shows the application object had already added its switches before handing the
// command line on.
class RecordingBrowserDelegate : public ClientAppBrowser::Delegate {
 public:
  void OnBeforeCommandLineProcessing(CefRefPtr<ClientAppBrowser>,
                                     CefRefPtr<CefCommandLine> cl) override {
    saw_switches = cl->HasSwitch("process-per-site");
    ++calls;
  }
  void OnContextInitialized(CefRefPtr<ClientAppBrowser>) override { ++calls; }
  bool saw_switches = false;
  int calls = 0;
  IMPLEMENT_REFCOUNTING(RecordingBrowserDelegate);
};

// Returns the arguments without argv[0], the program path, so the comparisons depend only on the
// switches and their order.
std::vector<std::string> Argv(CefRefPtr<CefCommandLine> cl) {
  std::vector<CefString> argv;
  cl->GetArgv(argv);
  std::vector<std::string> out;
  for (size_t i = 1; i < argv.size(); ++i) out.push_back(argv[i].ToString());
  return out;
}

// An empty process type marks the browser process. Only that type gets the six switches, appended
// after "-launch" in this order; renderer, GPU and utility processes keep their command line
// untouched.
TEST(ClientAppBrowser, SwitchesOnlyForTheBrowserProcess) {
  const struct {
    const char* process_type;
    std::vector<std::string> appended;
  } cases[] = {
      {"",
       {"--disable-gpu", "--no-proxy-server", "--renderer-process-limit=1",
        "--browser-subprocess-path=quorvaleprocess.exe", "--enable-media-stream",
        "--process-per-site"}},
      {"renderer", {}},
      {"gpu-process", {}},
      {"utility", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.process_type);
    CefRefPtr<RecordingBrowserDelegate> delegate = new RecordingBrowserDelegate();
    ClientAppBrowser::DelegateSet set;
    set.insert(delegate.get());
    CefRefPtr<CefApp> app = new ClientAppBrowser(set);
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromString(L"quorvale.exe -launch");
    // Called through the CefApp interface, the way the runtime calls it.
    app->OnBeforeCommandLineProcessing(c.process_type, cl);
    // Switches go after the switches already present, in the table's order.
    std::vector<std::string> expected = {"-launch"};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(Argv(cl), expected);
    // Certificate checks are never switched off.
    EXPECT_FALSE(cl->HasSwitch("ignore-certificate-errors"));
    // The first character of process_type is zero only for the empty browser type, so the delegate
    // must be called exactly once there and never for a child process.
    EXPECT_EQ(delegate->calls, *c.process_type ? 0 : 1);
    // True only when the delegate already saw process-per-site, which pins the order: switches
    // first, delegates second.
    EXPECT_EQ(delegate->saw_switches, !*c.process_type);
  }
}

// A command line that keeps each append call exactly as the caller made it.
class RecordingCommandLine : public CefCommandLine {
 public:
  // Reports itself valid and writable so the code under test appends to it; every query is
  // forwarded to real_, which holds the actual state.
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefCommandLine> Copy() override { return real_->Copy(); }
  void InitFromArgv(int argc, const char* const* argv) override { real_->InitFromArgv(argc, argv); }
  void InitFromString(const CefString& s) override { real_->InitFromString(s); }
  void Reset() override { real_->Reset(); }
  void GetArgv(std::vector<CefString>& argv) override { real_->GetArgv(argv); }
  CefString GetCommandLineString() override { return real_->GetCommandLineString(); }
  CefString GetProgram() override { return real_->GetProgram(); }
  void SetProgram(const CefString& p) override { real_->SetProgram(p); }
  bool HasSwitches() override { return real_->HasSwitches(); }
  bool HasSwitch(const CefString& n) override { return real_->HasSwitch(n); }
  CefString GetSwitchValue(const CefString& n) override { return real_->GetSwitchValue(n); }
  void GetSwitches(SwitchMap& m) override { real_->GetSwitches(m); }
  // Each append is logged with its arguments as given, then passed on. The log keeps spellings
  // argv hides: the first test sees "--process-per-site" in argv although the call passed
  // "process-per-site".
  void AppendSwitch(const CefString& n) override {
    calls.push_back("AppendSwitch(" + n.ToString() + ")");
    real_->AppendSwitch(n);
  }
  void AppendSwitchWithValue(const CefString& n, const CefString& v) override {
    calls.push_back("AppendSwitchWithValue(" + n.ToString() + ", " + v.ToString() + ")");
    real_->AppendSwitchWithValue(n, v);
  }
  bool HasArguments() override { return real_->HasArguments(); }
  void GetArguments(ArgumentList& a) override { real_->GetArguments(a); }
  void AppendArgument(const CefString& a) override {
    calls.push_back("AppendArgument(" + a.ToString() + ")");
    real_->AppendArgument(a);
  }
  void PrependWrapper(const CefString& w) override {
    calls.push_back("PrependWrapper(" + w.ToString() + ")");
    real_->PrependWrapper(w);
  }

  // One entry per append, wrapper or argument call, in call order.
  std::vector<std::string> calls;

 private:
  // Created empty with each instance, so only the calls made by the code under test fill it.
  CefRefPtr<CefCommandLine> real_ = CefCommandLine::CreateCommandLine();
  IMPLEMENT_REFCOUNTING(RecordingCommandLine);
};

// Unlike the argv test, this one checks the exact call shapes. Valued switches go through
// AppendSwitchWithValue with name and value apart, and process-per-site is appended without
// leading dashes. The application object here has no delegates.
TEST(ClientAppBrowser, SwitchesArePassedExactlyAsWritten) {
  const struct {
    const char* process_type;
    std::vector<std::string> calls;
  } cases[] = {
      {"",
       {"AppendSwitch(--disable-gpu)", "AppendSwitch(--no-proxy-server)",
        "AppendSwitchWithValue(--renderer-process-limit, 1)",
        "AppendSwitchWithValue(--browser-subprocess-path, quorvaleprocess.exe)",
        "AppendSwitch(--enable-media-stream)", "AppendSwitch(process-per-site)"}},
      {"renderer", {}},
      {"gpu-process", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.process_type);
    CefRefPtr<CefApp> app = new ClientAppBrowser();
    CefRefPtr<RecordingCommandLine> cl = new RecordingCommandLine();
    // cl.get() is wrapped into a new CefRefPtr for the call; the test's own reference keeps the
    // recorder alive so its log can be read afterwards.
    app->OnBeforeCommandLineProcessing(c.process_type, cl.get());
    EXPECT_EQ(cl->calls, c.calls);
  }
}

// Notes what reached it, with the objects it was given.
class ForwardingProbe : public ClientAppBrowser::Delegate {
 public:
  // Both callbacks write to the same list, so the order of seen shows the order the callbacks
  // arrived in, and app shows which application object forwarded them.
  void OnBeforeChildProcessLaunch(CefRefPtr<ClientAppBrowser> a,
                                  CefRefPtr<CefCommandLine> cl) override {
    app = a.get();
    seen.push_back(cl.get());
  }
  void OnRenderProcessThreadCreated(CefRefPtr<ClientAppBrowser> a,
                                    CefRefPtr<CefListValue> extra) override {
    app = a.get();
    seen.push_back(extra.get());
  }
  ClientAppBrowser* app = nullptr;
  std::vector<void*> seen;
  IMPLEMENT_REFCOUNTING(ForwardingProbe);
};

// Two delegates, each checked on its own, so the result does not depend on the set's iteration
// order.
TEST(ClientAppBrowser, ChildLaunchCallbacksReachEveryDelegateUnchanged) {
  CefRefPtr<ForwardingProbe> a = new ForwardingProbe(), b = new ForwardingProbe();
  ClientAppBrowser::DelegateSet set;
  set.insert(a.get());
  set.insert(b.get());
  CefRefPtr<ClientAppBrowser> app = new ClientAppBrowser(set);
  // Fetched through CefApp as the runtime would; the test then drives the handler directly,
  // without a runtime.
  CefRefPtr<CefBrowserProcessHandler> h =
      static_cast<CefApp*>(app.get())->GetBrowserProcessHandler();
  ASSERT_TRUE(h.get());
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString(L"quorvaleprocess.exe --type=renderer");
  CefRefPtr<CefListValue> extra = CefListValue::Create();
  // Launch first, then thread creation: each probe must record the command line and then the list,
  // in that order.
  h->OnBeforeChildProcessLaunch(cl);
  h->OnRenderProcessThreadCreated(extra);
  for (ForwardingProbe* probe : {a.get(), b.get()}) {
    EXPECT_EQ(probe->app, app.get());
    EXPECT_EQ(probe->seen, (std::vector<void*>{cl.get(), extra.get()}));
  }
  // Nothing else is touched.
  EXPECT_EQ(cl->GetCommandLineString().ToString(), "quorvaleprocess.exe --type=renderer");
  // Forwarding must leave the extra-info list empty.
  EXPECT_EQ(extra->GetSize(), 0u);
}

// Without CefInitialize there is no global cookie manager, so OnContextInitialized must cope with
// a null manager and still notify every delegate once.
TEST(ClientAppBrowser, ContextInitializedWithoutRuntimeStillReachesDelegates) {
  // No runtime, so no global cookie manager: nothing is dereferenced.
  ASSERT_EQ(CefCookieManager::GetGlobalManager(nullptr).get(), nullptr);
  CefRefPtr<RecordingBrowserDelegate> delegate = new RecordingBrowserDelegate();
  ClientAppBrowser::DelegateSet set;
  set.insert(delegate.get());
  CefRefPtr<CefApp> app = new ClientAppBrowser(set);
  app->GetBrowserProcessHandler()->OnContextInitialized();
  EXPECT_EQ(delegate->calls, 1);
  // The browser-side application offers neither a print handler nor a render-process handler.
  EXPECT_EQ(app->GetBrowserProcessHandler()->GetPrintHandler().get(), nullptr);
  EXPECT_EQ(app->GetRenderProcessHandler().get(), nullptr);
}

// Starts the real runtime. command_line_args_disabled keeps the runtime from taking the test
// program's own arguments, so the global command line holds only the switches the application
// object added.
TEST(ClientAppBrowser, ContextInitializedHandsTheEmptySchemeList) {
  CefRefPtr<CefApp> app = new ClientAppBrowser();
  CefSettings settings;
  settings.command_line_args_disabled = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, app, nullptr));
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  ASSERT_TRUE(manager.get());
  // A non-empty list set first, so an empty list afterwards shows that OnContextInitialized
  // replaced it.
  manager->SetSupportedSchemes({CefString("stale")}, nullptr);
  app->GetBrowserProcessHandler()->OnContextInitialized();
  EXPECT_TRUE(manager->GetSupportedSchemes().empty());
  // The runtime took the browser switches from the application object.
  EXPECT_EQ(
      CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("renderer-process-limit").ToString(),
      "1");
  // Ends the runtime started at the top of this test.
  CefShutdown();
}

// Every callback bumps the same counter and returns the scripted answer or handler, so calls tells
// how many callbacks reached this delegate.
class ScriptedRendererDelegate : public ClientAppRenderer::Delegate {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage>) override {
    ++calls;
    return answer;
  }
  bool OnBeforeNavigation(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                          CefRefPtr<CefRequest>, cef_navigation_type_t, bool) override {
    ++calls;
    return answer;
  }
  CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<ClientAppRenderer>) override {
    ++calls;
    return load_handler;
  }
  void OnWebKitInitialized(CefRefPtr<ClientAppRenderer>) override { ++calls; }
  bool answer = false;
  int calls = 0;
  CefRefPtr<CefLoadHandler> load_handler;
  IMPLEMENT_REFCOUNTING(ScriptedRendererDelegate);
};

// A load handler with no overrides; only its identity is compared.
class AnyLoadHandler : public CefLoadHandler {
  IMPLEMENT_REFCOUNTING(AnyLoadHandler);
};

// With no delegates the handler gives neutral answers: no load handler and false for navigation
// and messages. The null browser, frame and request are never dereferenced, since nothing receives
// them. The renderer application has no browser-process handler.
TEST(ClientAppRenderer, EmptyDelegateSetGivesNeutralAnswers) {
  CefRefPtr<CefApp> app = new ClientAppRenderer(ClientAppRenderer::DelegateSet());
  CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
  ASSERT_TRUE(h.get());
  EXPECT_EQ(h->GetLoadHandler().get(), nullptr);
  EXPECT_FALSE(h->OnBeforeNavigation(nullptr, nullptr, nullptr, NAVIGATION_OTHER, false));
  EXPECT_FALSE(h->OnProcessMessageReceived(nullptr, PID_BROWSER, CefProcessMessage::Create("x")));
  EXPECT_EQ(app->GetBrowserProcessHandler().get(), nullptr);
}

// The walk goes in set order and stops at the first delegate that answers true or returns a
// non-null load handler.
TEST(ClientAppRenderer, FirstTrueAnswerStopsTheWalk) {
  CefRefPtr<ScriptedRendererDelegate> a = new ScriptedRendererDelegate();
  CefRefPtr<ScriptedRendererDelegate> b = new ScriptedRendererDelegate();
  // The set orders by address; make the first in set order answer true.
  CefRefPtr<ScriptedRendererDelegate> first = a.get() < b.get() ? a : b;
  CefRefPtr<ScriptedRendererDelegate> second = a.get() < b.get() ? b : a;
  first->answer = true;
  first->load_handler = new AnyLoadHandler();
  second->load_handler = new AnyLoadHandler();
  ClientAppRenderer::DelegateSet set;
  set.insert(a.get());
  set.insert(b.get());
  CefRefPtr<CefApp> app = new ClientAppRenderer(set);
  CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
  EXPECT_TRUE(h->OnProcessMessageReceived(nullptr, PID_BROWSER, CefProcessMessage::Create("x")));
  EXPECT_TRUE(h->OnBeforeNavigation(nullptr, nullptr, nullptr, NAVIGATION_OTHER, false));
  // Both delegates hold a handler; getting first's shows the walk stopped before second.
  EXPECT_EQ(h->GetLoadHandler().get(), first->load_handler.get());
  // Three calls to first (message, navigation, load handler) and none to second.
  EXPECT_EQ(first->calls, 3);
  EXPECT_EQ(second->calls, 0);
  // Callbacks without a result reach every delegate.
  h->OnWebKitInitialized();
  // OnWebKitInitialized returns nothing, so it reaches every delegate: first goes to 4 and second
  // gets its first call.
  EXPECT_EQ(first->calls, 4);
  EXPECT_EQ(second->calls, 1);
}

// Each case builds a fresh default renderer application, whose router is made only in
// OnWebKitInitialized. Before that even a router query is unhandled; after it, messages the router
// does not take, such as the focus message, are still unhandled.
TEST(ClientAppRenderer, RouterAnswersThroughTheRendererDelegate) {
  // The default router configuration names its query messages after the page
  // function "cefQuery"; what the router takes counts as handled.
  const struct {
    const char* message;
    CefProcessId source;
    bool webkit_ready;
    bool handled;
  } cases[] = {
      {"cefQueryMsg", PID_BROWSER, true, true},
      {"cefQueryMsg", PID_BROWSER, false, false},  // no router before WebKit
      {"ClientRenderer.FocusedNodeChanged", PID_BROWSER, true, false},
      {"x", PID_BROWSER, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << " ready " << c.webkit_ready);
    CefRefPtr<CefApp> app = new ClientAppRenderer();
    CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
    // Only cases marked ready let the router be created.
    if (c.webkit_ready) h->OnWebKitInitialized();
    EXPECT_EQ(h->OnProcessMessageReceived(nullptr, c.source, CefProcessMessage::Create(c.message)),
              c.handled);
  }
}

// Default construction adds the renderer delegate, yet an unknown message still comes back
// unhandled after WebKit starts. The application for other processes offers neither handler.
TEST(ClientAppRenderer, DefaultConstructionAddsTheRendererDelegate) {
  CefRefPtr<CefApp> app = new ClientAppRenderer();
  CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
  h->OnWebKitInitialized();
  // The router does not know this message.
  EXPECT_FALSE(h->OnProcessMessageReceived(nullptr, PID_BROWSER, CefProcessMessage::Create("x")));
  CefRefPtr<CefApp> other = new browser::ClientAppOther();
  EXPECT_EQ(other->GetRenderProcessHandler().get(), nullptr);
  EXPECT_EQ(other->GetBrowserProcessHandler().get(), nullptr);
}

}  // namespace
