/*
 * Tests the helper program that a CEF browser runs as its renderer process. The covered parts are
 * the render-process app's handlers and command-line switches, the crash-dump path builder and
 * writer, the executable's manifest, and its exit codes when started by hand. The RunAsRenderer
 * fixture starts a real windowless browser that launches a copy of the program from a temporary
 * folder, so listing that folder shows whether anything was written. The crash tests navigate the
 * renderer to a crash page and find its notice box by enumerating windows of the renderer's
 * process id. They read the box's child texts, press OK, and then check the exit code, the dump
 * file and the termination status reported to the client.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "cef_client.h"
#include "crash_dump.h"
#include "render_process_client_app.h"
#include "test/cef_test_hooks.h"
#include "test_util.h"
#include "cef_pump.h"

namespace {

// The built program, as a Windows path.
std::wstring BuiltProgram() {
  // A path starting with '/' gets "Z:" in front and every '/' becomes '\', so "/b/q.exe" becomes
  // "Z:\b\q.exe".
  std::wstring p = testutil::Wide(QUORVALEPROCESS_EXE);
  if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
  for (auto& c : p) {
    if (c == L'/') c = L'\\';
  }
  return p;
}

// A copy of the program in a fresh folder, so what it writes can be seen.
std::wstring CopyProgram(const testutil::TempDir& dir) {
  std::wstring target = dir / L"quorvaleprocess.exe";
  // FALSE lets the copy replace an existing file of that name.
  EXPECT_TRUE(CopyFileW(BuiltProgram().c_str(), target.c_str(), FALSE));
  return target;
}

bool PumpUntil(const std::function<bool()>& cond, DWORD timeout_ms = 20000) {
  return testutil::PumpUntil(cond, timeout_ms);
}

TEST(RenderProcessClientApp, HandlesEveryMessage) {
  CefRefPtr<RenderProcessClientApp> app = new RenderProcessClientApp();
  CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
  EXPECT_EQ(h.get(), static_cast<CefRenderProcessHandler*>(app.get()));
  // The handler answers true even with a null browser and an arbitrary message name, so every
  // message counts as handled.
  EXPECT_TRUE(h->OnProcessMessageReceived(nullptr, PID_BROWSER, CefProcessMessage::Create("any")));
  EXPECT_EQ(app->GetBrowserProcessHandler().get(), nullptr);
  // GetInstance returns the same object on each call.
  EXPECT_EQ(RenderProcessClientApp::GetInstance().get(),
            RenderProcessClientApp::GetInstance().get());
}

TEST(RenderProcessClientApp, SwitchesOnlyWithoutProcessType) {
  const struct {
    const char* name;
    const char* type;
    const wchar_t* line;
    bool surfaces;
    bool appended;
  } cases[] = {
      {"renderer leaves the line", "renderer", L"p.exe --type=renderer", false, false},
      {"browser gets everything", "", L"p.exe", true, true},
      {"extensions off: no surfaces switch", "", L"p.exe --disable-extensions", false, true},
      {"pdf off: no surfaces switch", "", L"p.exe --disable-pdf-extension", false, true},
  };
  // Each case gets a fresh app and command line. Only an empty process type appends switches;
  // "renderer" leaves the line exactly as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefApp> app = new RenderProcessClientApp();
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromString(c.line);
    const std::wstring before = cl->GetCommandLineString().ToWString();
    app->OnBeforeCommandLineProcessing(c.type, cl);
    EXPECT_EQ(cl->HasSwitch("disable-surfaces"), c.surfaces);
    // The certificate switch is never added in any case.
    EXPECT_FALSE(cl->HasSwitch("ignore-certificate-errors"));
    if (!c.appended) {
      EXPECT_EQ(cl->GetCommandLineString().ToWString(), before);
      continue;
    }
    // Appended after what the line held, in this order.
    std::vector<std::string> expected;
    if (c.surfaces) expected.push_back("--disable-surfaces");
    for (const char* s :
         {"--disable-gpu", "--disable-gpu-compositing", "--enable-begin-frame-scheduling",
          "--no-proxy-server", "--process-per-site", "--renderer-process-limit=1",
          "--browser-subprocess-path=quorvaleprocess.exe"}) {
      expected.push_back(s);
    }
    std::vector<CefString> argv;
    cl->GetArgv(argv);
    std::vector<std::string> appended;
    // In the plain browser case argv holds only the program before the new switches. In the two
    // "off" cases the line's own switch sits at index 1, so appended switches start at index 2.
    const size_t kept = c.surfaces ? 1 : 2;  // the program, and the switch it came with
    for (size_t i = kept; i < argv.size(); ++i) appended.push_back(argv[i].ToString());
    EXPECT_EQ(appended, expected);
  }
}

TEST(CrashDump, PathsBesideTheProgramAndBounded) {
  wchar_t folder[MAX_PATH], file[MAX_PATH];
  // For a folder ending in a backslash, the dump folder is Log\DumpLog beneath it and the file is
  // WebProcess.dmp inside that.
  ASSERT_TRUE(DumpPathsFor(L"C:\\games\\q\\", folder, file));
  EXPECT_STREQ(folder, L"C:\\games\\q\\Log\\DumpLog");
  EXPECT_STREQ(file, L"C:\\games\\q\\Log\\DumpLog\\WebProcess.dmp");
  // A folder that leaves no room for the dump name is refused, not cut.
  std::wstring deep = L"C:\\" + std::wstring(230, L'a') + L"\\";
  // "C:\" plus 230 characters plus "\" is 234 characters. Adding the 26 characters of
  // Log\DumpLog\WebProcess.dmp reaches 260 and leaves no room for the terminator within MAX_PATH,
  // so the call fails and file is left empty.
  EXPECT_FALSE(DumpPathsFor(deep, folder, file));
  EXPECT_STREQ(file, L"");
  std::wstring deeper = L"C:\\" + std::wstring(250, L'a') + L"\\";
  EXPECT_FALSE(DumpPathsFor(deeper, folder, file));
  // An empty folder is refused as well.
  EXPECT_FALSE(DumpPathsFor(L"", folder, file));
}

TEST(CrashDump, WriterSaysWhetherTheDumpWasWritten) {
  testutil::TempDir dir;
  const struct {
    const char* name;
    std::wstring path;
    bool written;
  } cases[] = {
      {"into an existing folder", dir / L"WebProcess.dmp", true},
      {"into a folder that is missing", dir / L"missing\\WebProcess.dmp", false},
      {"over an earlier dump", dir / L"WebProcess.dmp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing folder is not created, so no file appears. The third case writes over the first
    // case's dump and must still succeed.
    EXPECT_EQ(WriteWebProcessDump(c.path.c_str(), nullptr), c.written);
    if (c.written)
      EXPECT_EQ(testutil::ReadBytes(c.path).substr(0, 4), "MDMP");
    else
      EXPECT_FALSE(testutil::FileExists(c.path));
  }
}

// Runs the program with the arguments and returns its exit code.
DWORD RunProgram(const std::wstring& exe, const std::wstring& args, const std::wstring& folder) {
  // The program path is quoted so spaces in the temporary path do not split it. CreateProcessW may
  // modify the command-line buffer, so a writable &line[0] is passed.
  std::wstring line = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                      &pi))
    return 0xDEAD;
  base::ScopedHandle process(pi.hProcess);
  base::ScopedHandle thread(pi.hThread);
  DWORD code = 0xBEEF;
  if (WaitForSingleObject(process.get(), 15000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.get(), &code);
  return code;
}

TEST(Subprocess, ManifestAsksForAdministratorRights) {
  base::ScopedModule module(
      LoadLibraryExW(BuiltProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module.is_valid());
  // Resource type 24 is RT_MANIFEST, and id 1 is the application manifest.
  HRSRC res = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_TRUE(res);
  HGLOBAL data = LoadResource(module.get(), res);
  // The text is copied before reset because the resource data belongs to the loaded module.
  std::string text(static_cast<const char*>(LockResource(data)), SizeofResource(module.get(), res));
  module.reset();
  EXPECT_NE(text.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
}

TEST(Subprocess, StartedByHandReturnsMinusOneAndWritesNothing) {
  testutil::TempDir dir;
  std::wstring exe = CopyProgram(dir);
  // -1 as a DWORD exit code is 0xFFFFFFFF.
  EXPECT_EQ(RunProgram(exe, L"", dir.path()), static_cast<DWORD>(-1));
  EXPECT_EQ(testutil::ListFolder(dir.path()), std::vector<std::wstring>{L"quorvaleprocess.exe"});
}

TEST(Subprocess, ProcessTypeWithoutBrowserEndsAtOnce) {
  // With a process type but no channel to a browser process there is
  // nothing to serve: the child ends with 0, whatever the type.
  const struct {
    const wchar_t* args;
    DWORD code;
  } cases[] = {
      {L"", static_cast<DWORD>(-1)},
      {L"--lang=zh-CN", static_cast<DWORD>(-1)},
      {L"--type=renderer", 0},
      {L"--type=Renderer", 0},
      {L"--type=gpu-process", 0},
      {L"--type=", 0},
      {L"--type=renderer --cef-channel=1,x", 0},
  };
  testutil::TempDir dir;
  std::wstring exe = CopyProgram(dir);
  // All cases share one copy of the program, and the folder is listed once after every run.
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.args));
    EXPECT_EQ(RunProgram(exe, c.args, dir.path()), c.code);
  }
  EXPECT_EQ(testutil::ListFolder(dir.path()), std::vector<std::wstring>{L"quorvaleprocess.exe"});
}

class BrowserApp : public CefApp {
 public:
  explicit BrowserApp(std::wstring path) : path_(std::move(path)) {}
  void OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> cl) override {
    // Points CEF at the copied program, so the renderer it launches is the program under test.
    cl->AppendSwitchWithValue("browser-subprocess-path", path_);
  }

 private:
  std::wstring path_;
  IMPLEMENT_REFCOUNTING(BrowserApp);
};

// Records what the browser reports. The fields are read by the pump conditions in the fixture and
// tests.
class Client : public CefClient,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = true; }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus s) override {
    terminated = s;
  }
  CefRefPtr<CefBrowser> browser;
  bool loaded = false, closed = false;
  // -1 means no termination was reported; otherwise this holds the TerminationStatus.
  int terminated = -1;
  IMPLEMENT_REFCOUNTING(Client);
};

class RunAsRenderer : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = CopyProgram(dir_);
    CefSettings settings;
    // Windowless rendering lets the browser run without a visible window.
    settings.windowless_rendering_enabled = 1;
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings,
                              new BrowserApp(exe_), nullptr));
    client_ = new Client();
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), "about:blank",
                                              CefBrowserSettings(), nullptr));
    // Waits for both the page load and the test hook reporting a renderer process id.
    ASSERT_TRUE(PumpUntil([&] { return client_->loaded && cef_test::RendererProcessId() != 0; }));
    // SYNCHRONIZE allows waiting on the process; PROCESS_QUERY_INFORMATION allows reading its exit
    // code and image name.
    process_.reset(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, cef_test::RendererProcessId()));
    ASSERT_TRUE(process_.is_valid());
  }
  void TearDown() override {
    // The browser is null if SetUp failed before OnAfterCreated ran, so closing is skipped then.
    if (client_ && client_->browser) {
      client_->browser->GetHost()->CloseBrowser(true);
      PumpUntil([&] { return client_->closed; });
    }
    CefShutdown();
    process_.reset();
  }

  // Makes sure a renderer runs (a navigation starts a new one after a crash)
  // and holds a handle to it.
  bool StartRenderer() {
    if (cef_test::RendererProcessId() == 0) {
      client_->loaded = false;
      client_->browser->GetMainFrame()->LoadURL("about:blank");
      if (!PumpUntil([&] { return client_->loaded && cef_test::RendererProcessId() != 0; }))
        return false;
    }
    // Reset so the next crash's termination report can be told apart from an earlier one.
    client_->terminated = -1;
    process_.reset(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, cef_test::RendererProcessId()));
    return process_.is_valid();
  }

  DWORD CrashAndConfirm(const std::wstring& wanted);

  testutil::TempDir dir_;
  std::wstring exe_;
  CefRefPtr<Client> client_;
  base::ScopedHandle process_;
};

TEST_F(RunAsRenderer, ServesTheBrowserAndExitsZeroAtShutdown) {
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  // Confirms that the renderer is running from the copied program.
  ASSERT_TRUE(QueryFullProcessImageNameW(process_.get(), 0, image, &size));
  EXPECT_NE(std::wstring(image).find(L"quorvaleprocess.exe"), std::wstring::npos);
  // Messages to it are taken (and answered by nothing).
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("ping");
  EXPECT_TRUE(client_->browser->SendProcessMessage(PID_RENDERER, m));
  client_->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client_->closed; }));
  CefShutdown();
  // CefShutdown ends the renderer, which must exit within 15 seconds with code 0 and write nothing
  // into the folder.
  ASSERT_EQ(WaitForSingleObject(process_.get(), 15000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process_.get(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(client_->terminated, -1) << "a normal end is no termination report";
  EXPECT_EQ(testutil::ListFolder(dir_.path()), std::vector<std::wstring>{L"quorvaleprocess.exe"});
}

// "呀，好像出错了！-_-!"
const wchar_t kCrashCaption[] = L"\x5440\xFF0C\x597D\x50CF\x51FA\x9519\x4E86\xFF01-_-!";

// pid is the process to search; hwnd receives the matching notice or stays null.
struct FoundBox {
  DWORD pid;
  HWND hwnd = nullptr;
};

// Windows of other processes are skipped. The caption is read up to 63 characters, and returning
// FALSE stops the enumeration at the first match.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM lp) {
  FoundBox* f = reinterpret_cast<FoundBox*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != f->pid) return TRUE;
  wchar_t caption[64] = {};
  GetWindowTextW(hwnd, caption, 64);
  if (std::wstring(caption) == kCrashCaption) {
    f->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Appends each child window's text plus a newline, up to 1023 characters per window.
BOOL CALLBACK CollectText(HWND hwnd, LPARAM lp) {
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  *reinterpret_cast<std::wstring*>(lp) += std::wstring(text) + L"\n";
  return TRUE;
}

// Crashes the renderer, waits for its notice (owned by that process, with the
// crash caption, and showing `wanted` once the box has filled in its text),
// presses OK and returns the renderer's exit code; 0xBEEF when it did not end.
DWORD RunAsRenderer::CrashAndConfirm(const std::wstring& wanted) {
  FoundBox box;
  box.pid = cef_test::RendererProcessId();
  client_->browser->GetMainFrame()->LoadURL("chrome://crash");
  std::wstring text;
  bool shown = PumpUntil([&] {
    // Both the handle and the text are cleared on every poll, so nothing from an earlier poll is
    // reused.
    box.hwnd = nullptr;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box.hwnd) return false;
    text.clear();
    EnumChildWindows(box.hwnd, CollectText, reinterpret_cast<LPARAM>(&text));
    return text.find(wanted) != std::wstring::npos;
  });
  EXPECT_TRUE(shown) << "no crash notice showing the expected text; last seen: "
                     << testutil::Utf8(text);
  // OK is posted whenever a box was found, even when its text never matched, so the renderer is
  // not left waiting.
  if (box.hwnd) PostMessageW(box.hwnd, WM_COMMAND, IDOK, 0);
  if (WaitForSingleObject(process_.get(), 15000) != WAIT_OBJECT_0) return 0xBEEF;
  DWORD code = 0xBEEF;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

TEST_F(RunAsRenderer, CrashWritesTheDumpTellsTheUserAndExitsWithTheExceptionCode) {
  const struct {
    const char* name;
    bool folders_exist;
    bool earlier_dump;
  } cases[] = {
      {"both folders are created", false, false},
      {"an earlier dump is replaced", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round deletes the Log tree first. Round one starts with neither folder; round two
    // builds both folders and an old dump.
    std::wstring dump_dir = dir_ / L"Log\\DumpLog";
    std::wstring dump = dump_dir + L"\\WebProcess.dmp";
    testutil::RemoveTree(dir_ / L"Log");
    if (c.folders_exist) {
      ASSERT_TRUE(CreateDirectoryW((dir_ / L"Log").c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryW(dump_dir.c_str(), nullptr));
    }
    if (c.earlier_dump) ASSERT_TRUE(testutil::WriteBytes(dump, "old dump"));
    // A renderer for this round: a fresh one after the previous crash.
    ASSERT_TRUE(StartRenderer());

    // The notice must show the dump's full path, and the renderer exits with the access-violation
    // code.
    EXPECT_EQ(CrashAndConfirm(dump), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(testutil::ReadBytes(dump).substr(0, 4), "MDMP");
    // The dump starts with MDMP, so the old content was replaced, and it is the folder's only
    // file.
    EXPECT_EQ(testutil::ListFolder(dump_dir + L"\\"), std::vector<std::wstring>{L"WebProcess.dmp"});
    // The browser's termination report arrives separately from the process exit, so it is awaited.
    ASSERT_TRUE(PumpUntil([&] { return client_->terminated != -1; }));
    EXPECT_EQ(client_->terminated, TS_PROCESS_CRASHED);
  }
}

TEST_F(RunAsRenderer, CrashWithoutPlaceForTheDumpSaysSoAndStillFails) {
  // A file where the dump folder belongs: the dump cannot be written.
  ASSERT_TRUE(testutil::WriteBytes(dir_ / L"Log", "in the way"));
  ASSERT_TRUE(StartRenderer());
  // "崩溃转储文件未能写入"
  EXPECT_EQ(CrashAndConfirm(L"\x5D29\x6E83\x8F6C\x50A8\x6587\x4EF6\x672A\x80FD\x5199\x5165"),
            static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  // The blocking file still holds its own content after the crash.
  EXPECT_EQ(testutil::ReadBytes(dir_ / L"Log"), "in the way");
}

}  // namespace
