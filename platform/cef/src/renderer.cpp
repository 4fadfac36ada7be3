// Child processes: CefExecuteProcess and the renderer's side of the channel.
#include <windows.h>

#include <map>
#include <mutex>

#include "base/cef_logging.h"
#include "cef_app.h"
#include "log_file.h"
#include "runtime_internal.h"
#include "values_internal.h"
#include "internal/cef_renderer_browser_base.h"

namespace cef_internal {
namespace {

Channel* g_channel = nullptr;  // the renderer's channel while it runs
std::mutex g_channel_m;

class RendererBrowser;

class RendererFrame : public CefRendererFrameBase {
 public:
  explicit RendererFrame(CefRefPtr<CefBrowser> b) : b_(b) {}
  int64_t GetIdentifier() override { return static_cast<int64_t>(b_->GetIdentifier()) << 16; }
  CefString GetURL() override { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return b_; }

 private:
  CefRefPtr<CefBrowser> b_;
  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class RendererBrowser : public CefRendererBrowserBase {
 public:
  RendererBrowser(int id, bool popup) : id_(id), popup_(popup) {}
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return has_document; }
  CefRefPtr<CefFrame> GetMainFrame() override { return new RendererFrame(this); }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override {
    return name.empty() ? GetMainFrame() : nullptr;
  }
  size_t GetFrameCount() override { return 1; }
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(1, CefString()); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    std::string body;
    if (target != PID_BROWSER || !message || !SerializeMessage(message, body)) return false;
    Writer w;
    w.I32(id_);
    w.Bytes(body);
    std::lock_guard<std::mutex> l(g_channel_m);
    return g_channel && g_channel->Send(kProcessMessage, w.out);
  }
  bool has_document = false;

 private:
  int id_;
  bool popup_;
  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

class V8ContextImpl : public CefV8Context {
 public:
  V8ContextImpl(CefRefPtr<CefBrowser> b) : b_(b) {}
  bool IsValid() override { return valid; }
  CefRefPtr<CefBrowser> GetBrowser() override { return b_; }
  CefRefPtr<CefFrame> GetFrame() override { return b_->GetMainFrame(); }
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool valid = true;

 private:
  CefRefPtr<CefBrowser> b_;
  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

class DOMNodeImpl : public CefDOMNode {
 public:
  explicit DOMNodeImpl(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }
  bool IsElement() override { return true; }
  CefString GetElementTagName() override { return editable_ ? "INPUT" : "DIV"; }
  CefString GetName() override { return GetElementTagName(); }

 private:
  bool editable_;
  IMPLEMENT_REFCOUNTING(DOMNodeImpl);
};

struct RendererState {
  CefRefPtr<CefRenderProcessHandler> handler;
  std::map<int, CefRefPtr<RendererBrowser>> browsers;
  std::map<int, CefRefPtr<V8ContextImpl>> contexts;
  bool quit = false;
};

void Crash() {
  // What a crashing page does to its renderer.
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

void Handle(RendererState& st, uint32_t kind, const std::string& payload) {
  Reader r(payload);
  CefRefPtr<CefRenderProcessHandler> h = st.handler;
  if (kind == kShutdown) {
    st.quit = true;
    return;
  }
  if (kind == kCrash) Crash();
  if (kind == kInit) {
    CefRefPtr<CefListValue> extra = CefListValue::Create();
    DeserializeList(payload, extra);
    if (h) {
      h->OnRenderThreadCreated(extra);
      h->OnWebKitInitialized();
    }
    return;
  }
  int id;
  if (!r.I32(id)) return;
  auto it = st.browsers.find(id);
  CefRefPtr<RendererBrowser> b = it == st.browsers.end() ? nullptr : it->second;
  switch (kind) {
    case kBrowserCreated: {
      int popup = 0;
      r.I32(popup);
      if (b) return;
      b = new RendererBrowser(id, popup != 0);
      st.browsers[id] = b;
      if (h) h->OnBrowserCreated(b.get());
      break;
    }
    case kBrowserDestroyed:
      if (!b) return;
      if (st.contexts.count(id)) {
        st.contexts[id]->valid = false;
        st.contexts.erase(id);
      }
      if (h) h->OnBrowserDestroyed(b.get());
      st.browsers.erase(id);
      break;
    case kContextCreated: {
      if (!b) return;
      CefRefPtr<V8ContextImpl> ctx = new V8ContextImpl(b.get());
      st.contexts[id] = ctx;
      b->has_document = true;
      if (h) h->OnContextCreated(b.get(), b->GetMainFrame(), ctx.get());
      break;
    }
    case kContextReleased: {
      if (!b || !st.contexts.count(id)) return;
      CefRefPtr<V8ContextImpl> ctx = st.contexts[id];
      st.contexts.erase(id);
      if (h) h->OnContextReleased(b.get(), b->GetMainFrame(), ctx.get());
      ctx->valid = false;
      break;
    }
    case kFocusNode: {
      int has = 0, editable = 0;
      if (!b || !r.I32(has) || !r.I32(editable)) return;
      CefRefPtr<CefDOMNode> node = has ? new DOMNodeImpl(editable != 0) : nullptr;
      if (h) h->OnFocusedNodeChanged(b.get(), b->GetMainFrame(), node);
      break;
    }
    case kProcessMessage: {
      std::string body;
      if (!b || !r.Bytes(body)) return;
      CefRefPtr<CefProcessMessage> m = DeserializeMessage(body);
      if (m && h) h->OnProcessMessageReceived(b.get(), PID_BROWSER, m);
      break;
    }
    default:
      break;
  }
}

bool ParseChannel(const std::wstring& text, HANDLE& in, HANDLE& out) {
  size_t comma = text.find(L',');
  if (comma == std::wstring::npos) return false;
  wchar_t* end = nullptr;
  unsigned long long a = wcstoull(text.c_str(), &end, 10);
  if (end != text.c_str() + comma) return false;
  unsigned long long b = wcstoull(text.c_str() + comma + 1, &end, 10);
  if (*end || !a || !b) return false;
  in = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(a));
  out = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(b));
  return true;
}

}  // namespace
}  // namespace cef_internal

using namespace cef_internal;

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info) {
  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->InitFromString(GetCommandLineW());
  if (!cl->HasSwitch("type")) return -1;
  CefString type = cl->GetSwitchValue("type");
  if (application) application->OnBeforeCommandLineProcessing(type, cl);

  HANDLE in = nullptr, out = nullptr;
  if (!ParseChannel(cl->GetSwitchValue("cef-channel").ToWString(), in, out)) {
    // Without a channel there is no browser process to serve.
    return 0;
  }
  // The browser's log file, added to.
  OpenLogFileFromSwitches(cl);
  RendererState st;
  if (type == CefString("renderer") && application)
    st.handler = application->GetRenderProcessHandler();

  StartMainQueue(false);
  StartIoThread();
  Channel* channel = new Channel(base::ScopedHandle(in), base::ScopedHandle(out));
  {
    std::lock_guard<std::mutex> l(g_channel_m);
    g_channel = channel;
  }
  RendererState* state = &st;
  channel->Start(
      [state](uint32_t kind, const std::string& payload) {
        PostMain([state, kind, payload]() { Handle(*state, kind, payload); });
      },
      [state]() { PostMain([state]() { state->quit = true; }); });

  while (!st.quit) {
    RunMainTasks();
    if (st.quit) break;
    WaitForMainTask(INFINITE);
  }
  {
    std::lock_guard<std::mutex> l(g_channel_m);
    g_channel = nullptr;
  }
  channel->CloseWrite();
  channel->Detach();
  StopIoThread();
  StopMainQueue();
  st.browsers.clear();
  st.contexts.clear();
  st.handler = nullptr;
  CloseLogFile();
  // The reader thread may still block on the pipe; it ends with the process.
  return 0;
}
