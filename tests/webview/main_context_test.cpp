/*
 * Checks the program's main context: the runtime settings it starts with, the paths it builds from
 * the working and documents folders, its browser counter, and how Shutdown waits on that counter
 * before it stops the runtime. Most tests use the BrowserTest fixture's context_, handler_, dir_,
 * CreatePage and Count. The plain MainContext tests make their own context, or start the runtime
 * themselves. Shutdown is tested in two cases: a closing browser that reports through queued
 * runtime work, and a count that never comes down.
 */
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include "browser_env.h"
#include "quorvale/deployment.h"
#include "cef_task.h"
#include "test/cef_test_hooks.h"

namespace {

using webtest::BrowserTest;
using webtest::PumpUntil;

// Gives the running executable's folder as UTF-8 with no trailing backslash, by cutting the full
// path at its last backslash; for example, C:\t\run.exe gives C:\t.
std::string ModuleFolder() {
  wchar_t path[MAX_PATH] = {};
  // A null module handle asks for the path of the process's own executable.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return testutil::Utf8(folder.substr(0, folder.rfind(L'\\')));
}

// Reads back the CefSettings the context gave the runtime: no sandbox, windowless rendering on,
// and the cache beside the executable. Every other field listed here stays at its zero or empty
// default, so there is no separate message-loop thread and no external pump.
TEST_F(BrowserTest, RuntimeGetsTheProgramsSettings) {
  CefSettings settings;
  ASSERT_TRUE(cef_test::InitializedSettings(&settings));
  EXPECT_EQ(settings.no_sandbox, 1);
  EXPECT_EQ(settings.windowless_rendering_enabled, 1);
  EXPECT_EQ(settings.cache_path.ToString(), ModuleFolder());
  // This is checked apart from the equality above, so a change to ModuleFolder cannot let a
  // trailing separator through on both sides.
  EXPECT_NE(settings.cache_path.ToString().back(), '\\');
  EXPECT_EQ(settings.multi_threaded_message_loop, 0);
  EXPECT_EQ(settings.external_message_pump, 0);
  EXPECT_EQ(settings.single_process, 0);
  EXPECT_EQ(settings.command_line_args_disabled, 0);
  EXPECT_EQ(settings.ignore_certificate_errors, 0);
  EXPECT_EQ(settings.remote_debugging_port, 0);
  EXPECT_TRUE(settings.browser_subprocess_path.empty());
  EXPECT_TRUE(settings.user_agent.empty());
  EXPECT_TRUE(settings.locale.empty());
}

TEST_F(BrowserTest, PathsComeFromTheWorkingAndDocumentsFolders) {
  const std::string cwd = testutil::Utf8(dir_.path());  // ends with a backslash
  EXPECT_EQ(context_->GetWorkingDirectory(), cwd);
  // The working directory keeps its trailing backslash, so the log name is appended with no
  // separator added.
  EXPECT_EQ(context_->GetConsoleLogPath(), cwd + "console.log");

  wchar_t documents[MAX_PATH] = {};
  // CSIDL_FLAG_CREATE creates the documents folder if it is missing; any negative HRESULT stops
  // the test before paths are compared.
  ASSERT_GE(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, documents),
            0);
  // A name with non-ASCII UTF-8 bytes must come back unchanged after the documents folder and one
  // backslash.
  EXPECT_EQ(context_->GetDownloadPath("a \xE6\x96\x87.txt"),
            testutil::Utf8(documents) + "\\a \xE6\x96\x87.txt");
  EXPECT_EQ(context_->GetMainURL(), quorvale::deployment::kPortalUrl);
}

// Each call returns the count after its change, so the values step 0→1→2→1→0.
TEST_F(BrowserTest, BrowserCountFollowsCreationAndClosing) {
  EXPECT_EQ(browser::MainContext::Get(), context_.get());
  EXPECT_EQ(context_->OnBrowserCreated(), 1);
  EXPECT_EQ(context_->OnBrowserCreated(), 2);
  EXPECT_EQ(context_->OnBrowserClosed(), 1);
  EXPECT_EQ(context_->OnBrowserClosed(), 0);
  EXPECT_EQ(context_->GetBrowserCount(), 0);
}

// CloseBrowser only asks for the close, so Count stays 1 until Shutdown runs the runtime's work
// and the close is reported.
TEST_F(BrowserTest, ShutdownLetsClosingBrowsersReportFirst) {
  CreatePage();
  ASSERT_EQ(Count(), 1);
  // Closing only starts here; the report comes through the runtime's work.
  handler_->CloseBrowser(true);
  ASSERT_EQ(Count(), 1);
  // Keeps a reference of its own, so the handler can still be asked for its browser after
  // Shutdown.
  CefRefPtr<browser::BrowserHandler> handler = handler_;
  context_->Shutdown();
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(handler->GetBrowser());

  // A count that never comes down: Shutdown waits about two seconds, then
  // stops the runtime all the same.
  ASSERT_TRUE(context_->Initialize(CefMainArgs(GetModuleHandleW(nullptr)), new webtest::TestApp(),
                                   nullptr));
  // This browser is never reported closed, so the count stays at 1 and Shutdown can only finish
  // through its timeout.
  context_->OnBrowserCreated();
  DWORD start = GetTickCount();
  context_->Shutdown();
  DWORD waited = GetTickCount() - start;
  // The lower bound leaves room for GetTickCount's coarse resolution around the two-second wait;
  // the upper bound shows that Shutdown did not hang.
  EXPECT_GE(waited, 1900u);
  EXPECT_LT(waited, 6000u);
  CefSettings settings;
  EXPECT_FALSE(cef_test::InitializedSettings(&settings)) << "the runtime is stopped";
  // Matches the OnBrowserCreated above, so the counter is back at zero when the test ends.
  context_->OnBrowserClosed();
}

// The close is queued as a UI task before Shutdown starts. Finishing far under the two-second
// timeout shows that Shutdown runs that work while it waits and returns as soon as the count
// reaches zero.
TEST_F(BrowserTest, ShutdownRunsTheRuntimesWorkUntilTheCountIsZero) {
  context_->OnBrowserCreated();
  browser::MainContextImpl* context = context_.get();
  CefPostTask(TID_UI, base::Bind([context] { context->OnBrowserClosed(); }));
  DWORD start = GetTickCount();
  context_->Shutdown();
  EXPECT_LT(GetTickCount() - start, 1500u);
  EXPECT_EQ(Count(), 0);
}

// Get is null when no context exists and points at the single instance while it lives; a new
// context starts with no browsers and no client.
TEST(MainContext, GetIsNullBeforeAndAfterTheContext) {
  EXPECT_EQ(browser::MainContext::Get(), nullptr);
  {
    browser::MainContextImpl context;
    EXPECT_EQ(browser::MainContext::Get(), &context);
    EXPECT_EQ(context.GetBrowserCount(), 0);
    EXPECT_EQ(context.GetBrowserClient(), nullptr);
  }
  EXPECT_EQ(browser::MainContext::Get(), nullptr);
}

// In this process the app has a browser-process handler and no render-process handler.
TEST(MainContext, ThisProcessGetsTheBrowserApplication) {
  CefRefPtr<CefApp> app = browser::CreateClientApp();
  ASSERT_TRUE(app);
  EXPECT_TRUE(app->GetBrowserProcessHandler());
  EXPECT_FALSE(app->GetRenderProcessHandler());
}

TEST(MainContext, WithoutWindowlessSettingsNoBrowserIsCreated) {
  CefSettings settings;  // windowless rendering left off
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                            new webtest::TestApp(), nullptr));
  browser::MainContextImpl context;
  CefRefPtr<browser::BrowserHandler> handler = new browser::BrowserHandler();
  RECT rect = {0, 0, 10, 10};
  EXPECT_FALSE(handler->CreateBrowser(nullptr, rect));
  // A predicate that is never true just runs the runtime's work for 200 ms, so a browser created
  // late would still show up.
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(handler->GetBrowser());
  EXPECT_EQ(context.GetBrowserCount(), 0);
  // This test started the runtime itself, so it must also shut it down.
  CefShutdown();
}

}  // namespace
