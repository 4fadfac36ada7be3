// Without the Chromium engine's programs the runtime takes the scripted
// engine: its log says at warning level what it looked for and how to get
// it, and a page that only the network could serve shows a notice saying
// so instead of a flat view. The program's own pages, data: pages and
// about:blank show as before, and the failed load is reported as before.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "cef_app.h"
#include "cef_pump.h"
#include "page_handler.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"

namespace {

using testutil::PumpUntil;

const char kChromium[] = "/usr/bin/chromium";
const char kPerl[] = "/usr/bin/perl";
const char kNotInstalled[] = "This page needs the Chromium page engine, which is not installed.";

// Runs the renderer in the test child.
class ChildApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty()) cl->AppendSwitchWithValue("browser-subprocess-path", "cef_test_child.exe");
  }
  IMPLEMENT_REFCOUNTING(ChildApp);
};

// Puts the environment's engine choice back when it goes.
class EngineVariable {
 public:
  explicit EngineVariable(const wchar_t* value) {
    wchar_t old[32] = {};
    had_ = GetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", old, 32) > 0;
    old_ = old;
    SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", value);
  }
  ~EngineVariable() {
    SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", had_ ? old_.c_str() : nullptr);
  }
  EngineVariable(const EngineVariable&) = delete;
  EngineVariable& operator=(const EngineVariable&) = delete;

 private:
  bool had_ = false;
  std::wstring old_;
};

size_t Colours(const std::vector<uint32_t>& frame) {
  return std::set<uint32_t>(frame.begin(), frame.end()).size();
}

// The log's line that ends with |message|, at |severity|.
bool Logged(const std::string& log, const std::string& severity, const std::string& message) {
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find(":" + severity + ":") != std::string::npos && line.size() >= message.size() &&
        line.compare(line.size() - message.size(), message.size(), message) == 0)
      return true;
    at = end + 1;
  }
  return false;
}

struct Case {
  const char* name;
  const char* hidden;    // the engine's program not found; null: the choice is forced
  const char* severity;  // of the engine's log line
  const char* line;      // its message
  const char* notice;    // what a page the engine can't show says
};

const Case kCases[] = {
    {"no chromium", kChromium, "WARNING",
     "page engine: scripted: no /usr/bin/chromium; install Debian's chromium package to show "
     "web pages",
     kNotInstalled},
    {"no perl", kPerl, "WARNING",
     "page engine: scripted: no /usr/bin/perl for the start-up bridge; install Debian's perl "
     "package to show web pages",
     kNotInstalled},
    {"forced", nullptr, "INFO", "page engine: scripted (QUORVALE_PAGE_ENGINE=scripted)",
     "This page needs the Chromium page engine."},
};

TEST(EngineChoice, WithoutChromiumAWebPageSaysItNeedsTheEngineAndTheLogSaysWhatToInstall) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const EngineVariable variable(c.hidden ? nullptr : L"scripted");
    const std::string hidden = c.hidden ? c.hidden : "";
    cef_test::ReplaceEngineLookup([hidden](const std::string& path) { return path != hidden; });
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 1;
    settings.log_file = dir / L"debug.log";
    const bool started =
        CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new ChildApp(), nullptr);
    cef_test::ReplaceEngineLookup(nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(
        "http", "served.test", new testutil::HandlerFactory([](CefRefPtr<CefRequest>) {
          return new testutil::BodyHandler("text/html", "<p>the program's own page</p>");
        })));

    CefRefPtr<testutil::RecordingClient> client = new testutil::RecordingClient();
    client->width = 200;
    client->height = 120;
    client->scale = 1.5f;
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    const std::string url = "http://portal.quorvale.localhost/?page=home-info";
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return !client->errors.empty() && client->address == url; }));
    ASSERT_TRUE(PumpUntil([&] { return client->frames > 1; }));
    // Reported as before: the load failed, and the engine's error page holds it.
    EXPECT_EQ(client->errors, std::vector<std::string>{"-106 " + url});
    EXPECT_EQ(client->loads, 0);
    CefRefPtr<testutil::StringGetter> source = new testutil::StringGetter();
    client->browser->GetMainFrame()->GetSource(source.get());
    ASSERT_TRUE(PumpUntil([&] { return source->done; }));
    EXPECT_NE(source->text.find("ERR_INTERNET_DISCONNECTED (-106)"), std::string::npos);
    // The view is the notice the runtime draws for this view.
    cef_internal::Frame notice;
    ASSERT_TRUE(cef_internal::NoticeFrame(c.notice, 300, 180, 1.5f, &notice));
    ASSERT_EQ(client->frame_w, 300);
    ASSERT_EQ(client->frame_h, 180);
    EXPECT_GT(Colours(client->frame), 2u) << "text, not a flat view";
    EXPECT_TRUE(client->frame == notice.pixels);

    // What the engine can show, it shows as before: a flat view of its colour.
    for (const char* shown : {"http://served.test/", "data:text/html,<p>data</p>", "about:blank"}) {
      SCOPED_TRACE(shown);
      const int frames = client->frames;
      client->browser->GetMainFrame()->LoadURL(shown);
      ASSERT_TRUE(PumpUntil([&] { return client->address == shown && client->frames > frames; }));
      EXPECT_EQ(Colours(client->frame), 1u);
    }
    EXPECT_EQ(client->errors.size(), 1u);
    // Back to the web page: the notice again.
    const int frames = client->frames;
    client->browser->GetMainFrame()->LoadURL(url);
    ASSERT_TRUE(PumpUntil([&] { return client->address == url && client->frames > frames; }));
    EXPECT_TRUE(client->frame == notice.pixels);

    client->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return client->closed > 0; }));
    CefShutdown();
    EXPECT_TRUE(Logged(testutil::ReadBytes(dir / L"debug.log"), c.severity, c.line))
        << testutil::ReadBytes(dir / L"debug.log");
  }
}

}  // namespace
