/*
 * Supplies the shared parts of the webview tests. TestApp sends the browser process to the test
 * renderer program. HostWindows makes a hidden parent with a child host and counts Escape
 * key-downs at the parent. RecordingDelegate records created browsers, popups, addresses, load
 * ends and messages. BrowserTest moves into a temporary folder, starts the main context and
 * creates pages in the host window, and free helpers send CEF key events and set Shift in the
 * thread's keyboard state.
 */
#include "browser_env.h"

#include "string_getter.h"
#include "test/cef_test_hooks.h"
#include "base/window_class.h"

namespace webtest {

namespace {

// Global because the window procedure has no instance to write to; each HostWindows resets it.
int g_escapes = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only Escape key-downs whose lParam is exactly 0 are counted.
  if (msg == WM_KEYDOWN && wp == VK_ESCAPE && lp == 0) ++g_escapes;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

const wchar_t kParentClass[] = L"webview_test_parent";

}  // namespace

void TestApp::OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) {
  // An empty process type is the browser process; subprocesses are left unchanged.
  if (type.empty())
    cl->AppendSwitchWithValue("browser-subprocess-path", "webview_test_renderer.exe");
}

HostWindows::HostWindows() {
  base::RegisterWindowClass(kParentClass, ParentProc);
  g_escapes = 0;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  parent_ = CreateWindowExW(0, kParentClass, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                            nullptr, nullptr, inst, nullptr);
  // Neither window has WS_VISIBLE, so both stay hidden. Destroying the parent in the destructor
  // also destroys this child.
  host_ = CreateWindowExW(0, L"STATIC", L"host", WS_CHILD, 0, 0, 200, 100, parent_, nullptr, inst,
                          nullptr);
}

HostWindows::~HostWindows() { DestroyWindow(parent_); }

int HostWindows::escapes() const { return g_escapes; }

void RecordingDelegate::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  created.push_back(browser->GetIdentifier());
  // The id is recorded first, then start_url is loaded if one is set.
  if (!start_url.empty()) browser->GetMainFrame()->LoadURL(start_url);
}

bool RecordingDelegate::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  rect = CefRect(0, 0, 200, 100);
  return true;
}

void RecordingDelegate::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString& target_url, const CefString&,
                                      CefLifeSpanHandler::WindowOpenDisposition, bool,
                                      const CefPopupFeatures&, CefWindowInfo&,
                                      CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  popups.push_back(target_url.ToString());
}

void RecordingDelegate::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        const CefString& url) {
  addresses.push_back(url.ToString());
}

void RecordingDelegate::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) { ++load_ends; }

bool RecordingDelegate::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                                 CefRefPtr<CefProcessMessage>) {
  ++messages;
  // Returning false leaves the message unhandled, after counting it.
  return false;
}

void BrowserTest::SetUp() {
  // The handler takes the console log path from the working folder.
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  old_cwd_ = cwd;
  // The working folder is restored in TearDown.
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
  context_.reset(new browser::MainContextImpl());
  ASSERT_TRUE(context_->Initialize(CefMainArgs(GetModuleHandleW(nullptr)), new TestApp(), nullptr));
  windows_.reset(new HostWindows());
  handler_ = new browser::BrowserHandler();
}

void BrowserTest::TearDown() {
  if (handler_) {
    // The delegate is detached before the context shuts down, and the host windows are destroyed
    // only after shutdown.
    handler_->CloseBrowser(true);
    handler_->SetOsrDelegate(nullptr);
    handler_->RemoveMessageHandler(&delegate_);
  }
  handler_ = nullptr;
  if (context_) {
    context_->Shutdown();
    context_.reset();
  }
  windows_.reset();
  SetCurrentDirectoryW(old_cwd_.c_str());
}

void BrowserTest::CreatePage(const std::string& url) {
  // An empty url falls back to a small inline page.
  delegate_.start_url = url.empty() ? "data:text/html,<html><body>page</body></html>" : url;
  RECT rect = {0, 0, 200, 100};
  ASSERT_TRUE(handler_->CreateBrowser(windows_->host(), rect));
  handler_->SetOsrDelegate(&delegate_);
  handler_->SetMessageHandler(&delegate_);
  // Waits for the first load end recorded by the delegate.
  ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > 0; }));
  ASSERT_TRUE(handler_->GetBrowser());
}

void BrowserTest::CloseAll() {
  handler_->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return Count() == 0; }));
}

std::string BrowserTest::Source(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<testutil::StringGetter> visitor = new testutil::StringGetter();
  browser->GetMainFrame()->GetSource(visitor);
  EXPECT_TRUE(PumpUntil([&] { return visitor->done; }));
  return visitor->text;
}

void SendKey(CefRefPtr<CefBrowser> browser, cef_key_event_type_t type, int code) {
  CefKeyEvent event;
  event.type = type;
  event.windows_key_code = code;
  browser->GetHost()->SendKeyEvent(event);
}

void SetShift(bool down) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  // The high bit 0x80 marks a key as down; both the generic and the left Shift entries are set.
  state[VK_SHIFT] = down ? 0x80 : 0;
  state[VK_LSHIFT] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

}  // namespace webtest
