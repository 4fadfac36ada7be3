// The renderer process: starting it with its channel, messages from it,
// its end and the termination report.
#include <windows.h>

#include <memory>
#include <mutex>
#include <new>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "base/run_beside.h"
#include "browser_internal.h"
#include "log_file.h"

namespace cef_internal {
namespace {

void OnRendererMessage(uint32_t kind, const std::string& payload) {
  if (kind != kProcessMessage) return;
  Reader r(payload);
  int id;
  std::string body;
  if (!r.I32(id) || !r.Bytes(body)) return;
  CefRefPtr<CefProcessMessage> message = DeserializeMessage(body);
  if (!message) return;
  PostMain([id, message]() {
    if (!g_rt) return;
    auto it = g_rt->browsers.find(id);
    if (it == g_rt->browsers.end() || it->second->IsClosing()) return;
    CefRefPtr<BrowserImpl> b = it->second;
    CefRefPtr<CefClient> client = b->Client();
    if (client) client->OnProcessMessageReceived(b.get(), PID_RENDERER, message);
  });
}

// How long a renderer whose channel broke may take to end by itself.
constexpr DWORD kRendererEndWaitMs = 5000;

cef_termination_status_t TerminationStatus(DWORD exit_code) {
  if (exit_code >= 0xC0000000u) return TS_PROCESS_CRASHED;
  if (exit_code == 1) return TS_PROCESS_WAS_KILLED;
  return TS_ABNORMAL_TERMINATION;
}

// UI thread: a renderer ended with |exit_code|.
void ReportRendererEnd(DWORD exit_code) {
  if (!g_rt || g_rt->renderer.shutting_down || exit_code == 0) return;
  const cef_termination_status_t status = TerminationStatus(exit_code);
  std::vector<CefRefPtr<BrowserImpl>> list;
  for (auto& b : g_rt->browsers) list.push_back(b.second);
  for (auto& b : list) {
    // The developer tools' page is the engine's own front end: our renderer
    // never served it.
    if (b->IsClosing() || b->windowed()) continue;
    CefRefPtr<CefClient> client = b->Client();
    CefRefPtr<CefRequestHandler> h = client ? client->GetRequestHandler() : nullptr;
    if (h) h->OnRenderProcessTerminated(b.get(), status);
  }
}

// Any thread: waits for the renderer to end, ending it when it doesn't in time
// or |stop| is set; its exit code.
DWORD AwaitRendererEnd(HANDLE process, HANDLE stop) {
  HANDLE handles[2] = {process, stop};
  if (WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, kRendererEndWaitMs) != WAIT_OBJECT_0) {
    // Without its channel it serves nobody.
    TerminateProcess(process, 1);
    WaitForSingleObject(process, kRendererEndWaitMs);
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

// UI thread: reports the watched renderers that have ended and lets them go.
void CollectEndedRenderers() {
  if (!g_rt) return;
  std::list<EndingRenderer>& ending = g_rt->renderer.ending;
  std::vector<DWORD> codes;
  for (auto it = ending.begin(); it != ending.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    if (it->watcher.valid()) it->watcher.wait();
    codes.push_back(it->exit_code);
    it = ending.erase(it);
  }
  for (DWORD code : codes) ReportRendererEnd(code);
}

// UI thread: the renderer's pipe broke. Its process is kept until it has
// ended, which is waited for off this thread.
void OnRendererGone(Channel* channel) {
  if (!g_rt) return;
  RendererHost& rh = g_rt->renderer;
  if (rh.channel != channel) return;
  base::ScopedHandle process;
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    rh.channel = nullptr;
    rh.pid = 0;
    process = std::move(rh.process);
  }
  channel->Join();
  delete channel;
  if (!process) return;
  if (!rh.stop_watching) rh.stop_watching.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  rh.ending.emplace_back();
  EndingRenderer* r = &rh.ending.back();
  r->process = std::move(process);
  HANDLE stop = rh.stop_watching.get();
  r->watcher = base::RunBeside([r, stop]() {
    r->exit_code = AwaitRendererEnd(r->process.get(), stop);
    r->ended = true;
    PostMain(CollectEndedRenderers);
  });
  // No thread: waited for here.
  if (!r->watcher.valid()) {
    r->exit_code = AwaitRendererEnd(r->process.get(), stop);
    r->ended = true;
    CollectEndedRenderers();
  }
}

// A process attribute list that limits what a child inherits to |handles|
// (which must stay valid until the child is created).
class InheritOnly {
 public:
  InheritOnly(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.reset(new (std::nothrow) uint64_t[size / sizeof(uint64_t) + 1]);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!list || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritOnly() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::unique_ptr<uint64_t[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::wstring SubprocessPath() {
  std::wstring path = g_rt->settings.browser_subprocess_path.ToWString();
  if (path.empty() && g_rt->command_line->HasSwitch("browser-subprocess-path")) {
    path = g_rt->command_line->GetSwitchValue("browser-subprocess-path").ToWString();
  }
  if (path.empty()) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
  }
  bool absolute = (path.size() > 1 && path[1] == L':') || path[0] == L'\\' || path[0] == L'/';
  return absolute ? path : base::GetModuleDirectory() + path;
}

}  // namespace

void SendToRenderer(uint32_t kind, const std::string& payload) {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (g_rt && g_rt->renderer.channel) g_rt->renderer.channel->Send(kind, payload);
}

// UI thread: starts the one renderer when none runs.
void EnsureRenderer() {
  if (!g_rt || g_rt->renderer.channel || g_rt->renderer.shutting_down) return;
  SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
  base::ScopedHandle child_in, parent_out, parent_in, child_out;
  if (!CreatePipe(child_in.receive(), parent_out.receive(), &sa, 0)) return;
  if (!CreatePipe(parent_in.receive(), child_out.receive(), &sa, 0)) return;
  SetHandleInformation(parent_out.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_in.get(), HANDLE_FLAG_INHERIT, 0);

  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->SetProgram(SubprocessPath());
  cl->AppendSwitchWithValue("type", "renderer");
  cl->AppendSwitchWithValue("cef-channel",
                            std::to_string(reinterpret_cast<uintptr_t>(child_in.get())) + "," +
                                std::to_string(reinterpret_cast<uintptr_t>(child_out.get())));
  AddLogSwitches(cl);
  CefRefPtr<CefBrowserProcessHandler> bph =
      g_rt->app ? g_rt->app->GetBrowserProcessHandler() : nullptr;
  if (bph) bph->OnBeforeChildProcessLaunch(cl);

  std::wstring text = cl->GetCommandLineString().ToWString();
  // The child inherits its two pipe ends and nothing else of ours (the page
  // engine's sockets, other programs' pipes).
  HANDLE inherited[2] = {child_in.get(), child_out.get()};
  InheritOnly inherit(inherited, 2);
  if (!inherit.get()) {
    LOG(ERROR) << "renderer not started: its handles can't be limited (" << GetLastError() << ")";
    return;
  }
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof(si);
  si.lpAttributeList = inherit.get();
  PROCESS_INFORMATION pi = {};
  BOOL ok = CreateProcessW(nullptr, &text[0], nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                           &si.StartupInfo, &pi);
  DWORD error = ok ? 0 : GetLastError();
  // The child holds its own copies of its ends now.
  child_in.reset();
  child_out.reset();
  if (!ok) {
    LOG(ERROR) << "renderer could not be started (" << error << ")";
    return;
  }
  base::ScopedProcessInformation started(pi);
  Channel* channel = new Channel(std::move(parent_in), std::move(parent_out));
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    g_rt->renderer.process = std::move(started.process);
    g_rt->renderer.pid = pi.dwProcessId;
    g_rt->renderer.channel = channel;
  }
  channel->Start(OnRendererMessage, [channel]() {
    if (!PostMain([channel]() { OnRendererGone(channel); })) {
      // The UI queue is gone (shutdown): the shutdown path joins the reader.
    }
  });
  CefRefPtr<CefListValue> extra = CefListValue::Create();
  if (bph) bph->OnRenderProcessThreadCreated(extra);
  std::string extra_bytes;
  if (!SerializeList(extra, extra_bytes)) {
    LOG(ERROR) << "the renderer's extra info nests too deep; it gets an empty list";
    SerializeList(CefListValue::Create(), extra_bytes);
  }
  channel->Send(kInit, extra_bytes);
  for (auto& b : g_rt->browsers) {
    if (!b.second->IsClosing() && b.second->page()) b.second->AnnounceToRenderer();
  }
}

void StopRenderer() {
  RendererHost& rh = g_rt->renderer;
  rh.shutting_down = true;
  if (rh.stop_watching) SetEvent(rh.stop_watching.get());
  for (EndingRenderer& r : rh.ending)
    if (r.watcher.valid()) r.watcher.wait();
  rh.ending.clear();
  Channel* channel;
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    channel = rh.channel;
    rh.channel = nullptr;
  }
  if (!channel) return;
  channel->Send(kShutdown, std::string());
  channel->CloseWrite();
  if (rh.process) {
    if (WaitForSingleObject(rh.process.get(), 5000) != WAIT_OBJECT_0) {
      TerminateProcess(rh.process.get(), 1);
      WaitForSingleObject(rh.process.get(), 5000);
    }
    rh.process.reset();
  }
  channel->Join();
  delete channel;
}

}  // namespace cef_internal
