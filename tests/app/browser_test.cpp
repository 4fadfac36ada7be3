// The main window with the browser runtime running: the portal's address
// change loads the player's statistics page in the hidden webview, and its
// load end logs what the page holds. Pages come from scheme handler
// factories of the test; the program's renderer child runs them.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/msg_loop_cef.h"
#include "app/named_ids.h"
#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_pump.h"
#include "cef_scheme.h"
#include "kit_env.h"
#include "log_recorder.h"
#include "optimize/hosts_mgr.h"
#include "quorvale/deployment.h"
#include "optimize/optimize_mgr.h"
#include "optimize/reshade_effect_table.h"
#include "test_util.h"
#include "webview/cef_webview.h"
#include "webview/main_context_impl.h"
#include "wrapper/cef_stream_resource_handler.h"

namespace quorvale {
namespace {

// Dispatches messages and runs the runtime's UI work, as the program's loop does.
using testutil::PumpUntil;

testing::Environment* const g_kit =
    testing::AddGlobalTestEnvironment(new testutil::KitEnvironment());

// The program's renderer child, from the environment (a Unix path).
std::string ChildPath() {
  const char* unix_path = getenv("QUORVALEPROCESS_EXE");
  std::string path = std::string("Z:") + (unix_path ? unix_path : "");
  for (auto& c : path)
    if (c == '/') c = '\\';
  return path;
}

class RuntimeApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty()) cl->AppendSwitchWithValue("browser-subprocess-path", ChildPath());
  }
  IMPLEMENT_REFCOUNTING(RuntimeApp);
};

// Serves one fixed page for every request of its scheme and host.
class PageFactory : public CefSchemeHandlerFactory {
 public:
  explicit PageFactory(std::string html) : html_(std::move(html)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new CefStreamResourceHandler(
        "text/html", CefStreamReader::CreateForData(const_cast<char*>(html_.data()), html_.size()));
  }

 private:
  const std::string html_;
  IMPLEMENT_REFCOUNTING(PageFactory);
};

using testutil::LogRecorder;

// The hosts of this build's deployment settings (with a port, when they
// name one), served by the test's own scheme handlers, which go by the name.
const std::string kPortalHost = std::string(deployment::kPortalUrl).substr(strlen("http://"));
const std::string kStatsHost =
    testutil::Utf8(deployment::kStatisticsBase).substr(strlen("https://"));
std::string DomainOf(const std::string& host) { return host.substr(0, host.find(':')); }

class MainWndBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    old_cwd_ = cwd;
    SetCurrentDirectoryW(temp_.path().c_str());  // the console log goes here
    context_ = std::make_unique<browser::MainContextImpl>();
    ASSERT_TRUE(
        context_->Initialize(CefMainArgs(GetModuleHandleW(nullptr)), new RuntimeApp(), nullptr));
    log_ = std::make_unique<LogRecorder>();

    SOptimizeMgrPlace place;
    place.config_path = temp_ / L"config.ini";
    place.game_appdata_folder = temp_ / L"appdata\\";
    ReshadeFolders folders;
    folders.presetFile = temp_ / L"boxShader.ini";
    BuildReshadeEffectTable(table_, folders);
    place.reshade_table = &table_;
    optimize_ = std::make_unique<SOptimizeMgr>(place);
  }
  void TearDown() override {
    if (wnd_) {
      if (wnd_->IsWindow()) wnd_->DestroyWindow();
      PumpUntil([&] { return context_->GetBrowserCount() == 0; }, 5000);
      wnd_.reset();
    }
    CefClearSchemeHandlerFactories();
    context_->Shutdown();
    context_.reset();
    log_.reset();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    SetCurrentDirectoryW(old_cwd_.c_str());
  }

  SMainWnd& Open() {
    SMainWndDeps deps;
    deps.optimize = optimize_.get();
    deps.config.optimize = optimize_.get();
    deps.game_running = [] { return false; };
    wnd_ = std::make_unique<SMainWnd>(deps);
    EXPECT_TRUE(wnd_->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, 0, 0, 0, 0));
    ::SendMessageW(wnd_->m_hWnd, WM_INITDIALOG, 0, 0);
    ::ShowWindow(wnd_->m_hWnd, SW_SHOWNOACTIVATE);
    return *wnd_;
  }

  testutil::TempDir temp_;
  std::wstring old_cwd_;
  std::unique_ptr<browser::MainContextImpl> context_;
  std::unique_ptr<LogRecorder> log_;
  ReshadeEffectTable table_{L""};
  std::unique_ptr<SOptimizeMgr> optimize_;
  std::unique_ptr<SMainWnd> wnd_;
};

TEST_F(MainWndBrowserTest, PortalAddressWithANameLoadsAndReadsItsStatisticsPage) {
  // The heading the page holds for its own address, twice, with a
  // parenthesis that a pattern would take for a group.
  const std::string heading = "<h1>//" + kStatsHost + "/player/a%28b</h1>";
  const std::string page = "<html><body>" + heading + "<p>x</p>" + heading + "</body></html>";
  ASSERT_TRUE(
      CefRegisterSchemeHandlerFactory("https", DomainOf(kStatsHost), new PageFactory(page)));
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", DomainOf(kPortalHost),
                                              new PageFactory("<html>portal</html>")));
  SMainWnd& wnd = Open();
  SOUI::SCefWebView* web = wnd.main_web();
  SOUI::SCefWebView* data = wnd.main_data_proxy();
  ASSERT_TRUE(web);
  ASSERT_TRUE(data);
  ASSERT_TRUE(PumpUntil([&] { return web->GetBrowserHandler()->GetBrowser() != nullptr; }, 15000));

  web->LoadURL((testutil::Wide(deployment::kPortalUrl) + L"/?page=home-info&bindName=a(b").c_str());
  ASSERT_TRUE(PumpUntil([&] { return log_->Tagged("result").size() >= 2; }, 15000));
  EXPECT_EQ(std::wstring(deployment::kStatisticsBase) + L"/player/a%28b",
            std::wstring(data->GetUrl().c_str()));
  const std::vector<LogRecorder::Line> load_end = log_->Tagged("load end");
  ASSERT_EQ(1u, load_end.size());
  EXPECT_EQ("web load end200", load_end[0].msg);
  EXPECT_EQ(SOUI::LOG_LEVEL_INFO, load_end[0].level);
  EXPECT_EQ(0, load_end[0].id);
  const std::vector<LogRecorder::Line> results = log_->Tagged("result");
  ASSERT_EQ(2u, results.size());
  // The first pass searched the whole source, the second what followed the
  // first match.
  EXPECT_NE(std::string::npos, results[0].msg.find(heading + "<p>x</p>" + heading));
  EXPECT_EQ(std::string::npos, results[1].msg.find(heading + "<p>x</p>"));
  EXPECT_NE(std::string::npos, results[1].msg.find("<p>x</p>" + heading));
}

TEST_F(MainWndBrowserTest, PortalAddressWithoutANameLoadsNothing) {
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", DomainOf(kPortalHost),
                                              new PageFactory("<html>portal</html>")));
  SMainWnd& wnd = Open();
  SOUI::SCefWebView* web = wnd.main_web();
  ASSERT_TRUE(web);
  ASSERT_TRUE(PumpUntil([&] { return !web->GetUrl().empty(); }, 15000));
  // The layout's start page, on the portal of the deployment settings.
  EXPECT_EQ(testutil::Wide(deployment::kPortalUrl) + L"/?page=home-info",
            std::wstring(web->GetUrl().c_str()));
  web->LoadURL((testutil::Wide(deployment::kPortalUrl) + L"/?page=other").c_str());
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start > 1000; });
  EXPECT_TRUE(wnd.main_data_proxy()->GetUrl().empty());
  EXPECT_TRUE(log_->Tagged("load end").empty());
}

// Quits the loop from its idle step once |done| holds.
struct QuitWhen : SOUI::IIdleHandler {
  std::function<bool()> done;
  BOOL OnIdle() override {
    if (done && done()) {
      done = nullptr;
      PostQuitMessage(7);
    }
    return FALSE;
  }
};

TEST_F(MainWndBrowserTest, ProgramsLoopAloneDrivesThePages) {
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", DomainOf(kPortalHost),
                                              new PageFactory("<html>portal</html>")));
  SOUI::SApplication* app = testutil::KitApp();
  SOUI::CAutoRefPtr<SOUI::SMsgLoopFactory> factory;
  factory.Attach(new SOUI::SMsgLoopFactory());
  ASSERT_TRUE(app->SetMsgLoopFactory(factory));
  SMainWnd& wnd = Open();
  SOUI::SCefWebView* web = wnd.main_web();
  ASSERT_TRUE(web);
  QuitWhen quit;
  quit.done = [&] { return web->GetViewBitmap() != nullptr && !web->GetUrl().empty(); };
  app->GetMsgLoop()->AddIdleHandler(&quit);
  // Nothing but the page's own work wakes the loop; a stuck loop ends here.
  base::ScopedHandle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread watchdog([thread = GetCurrentThreadId(), ended = ended.get()] {
    if (WaitForSingleObject(ended, 15000) == WAIT_TIMEOUT)
      PostThreadMessageW(thread, WM_QUIT, 0, 0);
  });
  const int code = app->Run(nullptr);
  SetEvent(ended.get());
  app->GetMsgLoop()->RemoveIdleHandler(&quit);
  EXPECT_EQ(7, code);
  EXPECT_TRUE(web->GetViewBitmap());
  watchdog.join();
}

}  // namespace
}  // namespace quorvale
