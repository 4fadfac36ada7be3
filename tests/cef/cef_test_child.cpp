// Renderer for the runtime tests: answers "echo" with "echo-reply" carrying
// the same arguments and "nest" (levels) with a list nested that deep,
// breaks its channel on "hang-up" and reports its callbacks as "log"
// messages.
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_command_line.h"

namespace {

class ChildApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override {
    extra_ = extra_info->GetString(0).ToString();
  }
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override {
    Send(browser, "browser-created " + extra_);
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context>) override {
    Send(browser, "context-created");
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                         CefRefPtr<CefV8Context>) override {
    Send(browser, "context-released");
  }
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                            CefRefPtr<CefDOMNode> node) override {
    Send(browser, !node ? "focus none" : node->IsEditable() ? "focus editable" : "focus plain");
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName().ToString() == "nest") {
      // Sends back a list nested as deep as asked and says whether it went.
      const int levels = message->GetArgumentList()->GetInt(0);
      CefRefPtr<CefListValue> inner = CefListValue::Create();
      inner->SetInt(0, levels);
      for (int level = levels - 1; level >= 2; --level) {
        CefRefPtr<CefListValue> outer = CefListValue::Create();
        outer->SetList(0, inner);
        inner = outer;
      }
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("nest-reply");
      reply->GetArgumentList()->SetList(0, inner);
      const bool sent = browser->SendProcessMessage(PID_BROWSER, reply);
      Send(browser, "nest " + std::to_string(levels) + (sent ? " sent" : " refused"));
      return true;
    }
    if (message->GetName().ToString() == "hang-up") HangUp(message->GetArgumentList());
    if (message->GetName().ToString() != "echo") return false;
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("echo-reply");
    CefRefPtr<CefListValue> in = message->GetArgumentList();
    CefRefPtr<CefListValue> out = reply->GetArgumentList();
    CefRefPtr<CefListValue> copy = in->Copy();
    for (size_t i = 0; i < copy->GetSize(); ++i) {
      switch (copy->GetType(i)) {
        case VTYPE_BOOL:
          out->SetBool(i, copy->GetBool(i));
          break;
        case VTYPE_INT:
          out->SetInt(i, copy->GetInt(i));
          break;
        case VTYPE_DOUBLE:
          out->SetDouble(i, copy->GetDouble(i));
          break;
        case VTYPE_STRING:
          out->SetString(i, copy->GetString(i));
          break;
        case VTYPE_BINARY:
          out->SetBinary(i, copy->GetBinary(i));
          break;
        case VTYPE_LIST:
          out->SetList(i, copy->GetList(i));
          break;
        default:
          out->SetNull(i);
          break;
      }
    }
    browser->SendProcessMessage(PID_BROWSER, reply);
    return true;
  }

 private:
  // Closes this side's writing end of the channel, so the browser sees its
  // renderer go while the process runs on; then, once the event named (0)
  // is set, ends with the exit code (1), or never without a name. The
  // channel's own code never runs again: this thread stays here until the
  // process ends.
  static void HangUp(CefRefPtr<CefListValue> args) {
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromString(GetCommandLineW());
    const std::wstring channel = cl->GetSwitchValue("cef-channel").ToWString();
    const size_t comma = channel.find(L',');
    if (comma == std::wstring::npos) return;
    base::ScopedHandle write(reinterpret_cast<HANDLE>(
        static_cast<uintptr_t>(wcstoull(&channel[comma + 1], nullptr, 10))));
    write.reset();
    const std::wstring release_name = args->GetString(0).ToWString();
    if (release_name.empty()) Sleep(INFINITE);
    base::ScopedHandle release(OpenEventW(SYNCHRONIZE, FALSE, release_name.c_str()));
    WaitForSingleObject(release.get(), INFINITE);
    ExitProcess(static_cast<UINT>(args->GetInt(1)));
  }
  void Send(CefRefPtr<CefBrowser> browser, const std::string& text) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("log");
    m->GetArgumentList()->SetString(0, text);
    browser->SendProcessMessage(PID_BROWSER, m);
  }
  std::string extra_;
  IMPLEMENT_REFCOUNTING(ChildApp);
};

}  // namespace

int wmain(int, wchar_t**) {
  CefMainArgs args(GetModuleHandleW(nullptr));
  CefRefPtr<CefApp> app = new ChildApp();
  return CefExecuteProcess(args, app, nullptr);
}
