/*
 * Tests the renderer-side delegate that tells the browser process whether the focused DOM node is
 * editable. The unit tests call OnFocusedNodeChanged through ClientAppRenderer's render-process
 * handler, using FakeBrowser, which captures each sent flag, and Node, a minimal element. The last
 * test runs two windowless browsers in real renderer processes and collects the messages that
 * arrive in Client. In every case a message is expected only when a browser's editable state
 * changes.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "client_app_renderer.h"
#include "client_renderer.h"
#include "cef_client.h"
#include "test/cef_test_hooks.h"
#include "cef_pump.h"
#include "internal/cef_renderer_browser_base.h"

namespace {

using testutil::PumpUntil;

using browser::ClientAppRenderer;

// A renderer-side browser that keeps what it sends.
class FakeBrowser : public CefRendererBrowserBase {
 public:
  explicit FakeBrowser(int id) : id_(id) {}
  int GetIdentifier() override { return id_; }
  // Identity is by object address; no two FakeBrowser objects are the same.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameNames(std::vector<CefString>&) override {}
  // Fails the test on any message that is not a single-bool FocusedNodeChanged sent to the browser
  // process, and records that bool.
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> m) override {
    EXPECT_EQ(target, PID_BROWSER);
    EXPECT_EQ(m->GetName().ToString(), "ClientRenderer.FocusedNodeChanged");
    EXPECT_EQ(m->GetArgumentList()->GetSize(), 1u);
    EXPECT_EQ(m->GetArgumentList()->GetType(0), VTYPE_BOOL);
    sent.push_back(m->GetArgumentList()->GetBool(0));
    return true;
  }
  std::vector<bool> sent;

 private:
  int id_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// The only answer that varies is IsEditable, which is all the delegate is shown to look at.
class Node : public CefDOMNode {
 public:
  explicit Node(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }
  bool IsElement() override { return true; }
  CefString GetElementTagName() override { return "X"; }
  CefString GetName() override { return "X"; }

 private:
  bool editable_;
  IMPLEMENT_REFCOUNTING(Node);
};

enum Focus { kNone, kPlain, kEditable };

// kNone gives a null node, which stands for focus leaving every node.
CefRefPtr<CefDOMNode> MakeNode(Focus f) { return f == kNone ? nullptr : new Node(f == kEditable); }

// The start state counts as not editable, so a plain node first sends nothing. In the last case
// the final kNone sends nothing, because the state is already false.
TEST(RenderDelegate, SendsOnlyWhenEditableStateChanges) {
  const struct {
    const char* name;
    std::vector<Focus> moves;
    std::vector<bool> sent;
  } cases[] = {
      {"plain first sends nothing", {kPlain}, {}},
      {"editable first sends true", {kEditable}, {true}},
      {"editable to editable sends once", {kEditable, kEditable}, {true}},
      {"leaving to nothing sends false", {kEditable, kNone}, {true, false}},
      {"plain after editable sends false", {kPlain, kEditable, kPlain, kNone}, {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientAppRenderer::DelegateSet set;
    browser::renderer::CreateRenderDelegates(set);
    // CreateRenderDelegates must add exactly one delegate; the app is built from that set.
    ASSERT_EQ(set.size(), 1u);
    CefRefPtr<CefApp> app = new ClientAppRenderer(set);
    CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
    // Called before any focus event, as the runtime does.
    h->OnWebKitInitialized();
    CefRefPtr<FakeBrowser> b = new FakeBrowser(1);
    // The frame is passed as null.
    for (Focus f : c.moves) h->OnFocusedNodeChanged(b.get(), nullptr, MakeNode(f));
    EXPECT_EQ(b->sent, c.sent);
  }
}

// Uses the default-constructed app and expects it to hold the same delegate.
TEST(RenderDelegate, EditableStateIsKeptPerBrowser) {
  CefRefPtr<CefApp> app = new ClientAppRenderer();
  CefRefPtr<CefRenderProcessHandler> h = app->GetRenderProcessHandler();
  h->OnWebKitInitialized();
  CefRefPtr<FakeBrowser> a = new FakeBrowser(1), b = new FakeBrowser(2);
  h->OnFocusedNodeChanged(a.get(), nullptr, MakeNode(kEditable));
  // State is per browser, so b sends true even though a is already editable.
  h->OnFocusedNodeChanged(b.get(), nullptr, MakeNode(kEditable));
  EXPECT_EQ(a->sent, std::vector<bool>{true});
  EXPECT_EQ(b->sent, std::vector<bool>{true});
  // A browser that goes away and one with its number starts fresh.
  h->OnBrowserDestroyed(a.get());
  CefRefPtr<FakeBrowser> again = new FakeBrowser(1);
  // If a's editable state were left over for identifier 1, this plain node would send false.
  h->OnFocusedNodeChanged(again.get(), nullptr, MakeNode(kPlain));
  EXPECT_TRUE(again->sent.empty());
}

// End to end: the page's focus change travels through a real renderer
// process running the program's renderer application object.

class App : public CefApp {
 public:
  // Adds the subprocess path switch to every command line the runtime builds, so each renderer
  // runs the test renderer executable.
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    cl->AppendSwitchWithValue("browser-subprocess-path", "webview_test_renderer.exe");
  }
  IMPLEMENT_REFCOUNTING(App);
};

class Client : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = true; }
  // Checks that each message comes from the renderer of this client's own browser, records only
  // focus messages, and always reports the message as handled.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefProcessId source,
                                CefRefPtr<CefProcessMessage> m) override {
    EXPECT_EQ(b.get(), browser.get());
    EXPECT_EQ(source, PID_RENDERER);
    if (m->GetName().ToString() == "ClientRenderer.FocusedNodeChanged")
      focus.push_back(m->GetArgumentList()->GetBool(0));
    return true;
  }
  CefRefPtr<CefBrowser> browser;
  bool loaded = false, closed = false;
  std::vector<bool> focus;
  IMPLEMENT_REFCOUNTING(Client);
};

TEST(RenderDelegate, FocusChangeInThePageReachesTheBrowserProcess) {
  CefSettings settings;
  settings.windowless_rendering_enabled = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new App(), nullptr));
  CefRefPtr<Client> one = new Client(), two = new Client();
  CefWindowInfo info;
  // Windowless with a null parent, so no window is needed.
  info.SetAsWindowless(nullptr, false);
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, one.get(), "about:blank", CefBrowserSettings(), nullptr));
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, two.get(), "about:blank", CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return one->loaded && two->loaded; }));

  // Browser one goes plain, editable, editable again, and then leaves; two goes editable once. The
  // repeated editable and the plain first step must send nothing.
  cef_test::FocusNode(one->browser, true, false);
  cef_test::FocusNode(one->browser, true, true);
  cef_test::FocusNode(one->browser, true, true);
  cef_test::FocusNode(two->browser, true, true);
  cef_test::FocusNode(one->browser, false, false);
  ASSERT_TRUE(PumpUntil([&] { return one->focus.size() >= 2 && two->focus.size() >= 1; }));
  // Keeps pumping after the expected messages arrive, so an extra message would show up in the
  // vectors.
  PumpUntil([] { return false; }, 200);  // nothing more may arrive
  EXPECT_EQ(one->focus, (std::vector<bool>{true, false}));
  EXPECT_EQ(two->focus, std::vector<bool>{true});

  one->browser->GetHost()->CloseBrowser(true);
  two->browser->GetHost()->CloseBrowser(true);
  // Both browsers must be fully closed before CefShutdown.
  ASSERT_TRUE(PumpUntil([&] { return one->closed && two->closed; }));
  CefShutdown();
}

}  // namespace
