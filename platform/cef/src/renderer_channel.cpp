// The renderer process: starting it with its channel, messages from it,
// its end and the termination report.
#include <windows.h>

#include <mutex>

#include "base/cef_logging.h"
#include "browser_internal.h"

namespace cef_internal {
namespace {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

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

// UI thread: the renderer's pipe broke.
void OnRendererGone(Channel* channel) {
  if (!g_rt) return;
  RendererHost& rh = g_rt->renderer;
  if (rh.channel != channel) return;
  DWORD code = 0;
  if (rh.process) {
    WaitForSingleObject(rh.process, 5000);
    GetExitCodeProcess(rh.process, &code);
    CloseHandle(rh.process);
  }
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    rh.channel = nullptr;
  }
  channel->Join();
  delete channel;
  rh.process = nullptr;
  rh.pid = 0;
  if (rh.shutting_down || code == 0) return;
  cef_termination_status_t status = TS_ABNORMAL_TERMINATION;
  if (code >= 0xC0000000u)
    status = TS_PROCESS_CRASHED;
  else if (code == 1)
    status = TS_PROCESS_WAS_KILLED;
  std::vector<CefRefPtr<BrowserImpl>> list;
  for (auto& b : g_rt->browsers) list.push_back(b.second);
  for (auto& b : list) {
    if (b->IsClosing()) continue;
    CefRefPtr<CefClient> client = b->Client();
    CefRefPtr<CefRequestHandler> h = client ? client->GetRequestHandler() : nullptr;
    if (h) h->OnRenderProcessTerminated(b.get(), status);
  }
}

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
  return absolute ? path : ProgramFolder() + path;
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
  HANDLE child_in = nullptr, parent_out = nullptr, parent_in = nullptr, child_out = nullptr;
  if (!CreatePipe(&child_in, &parent_out, &sa, 0)) return;
  if (!CreatePipe(&parent_in, &child_out, &sa, 0)) {
    CloseHandle(child_in);
    CloseHandle(parent_out);
    return;
  }
  SetHandleInformation(parent_out, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_in, HANDLE_FLAG_INHERIT, 0);

  CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
  cl->SetProgram(SubprocessPath());
  cl->AppendSwitchWithValue("type", "renderer");
  cl->AppendSwitchWithValue("cef-channel",
                            std::to_string(reinterpret_cast<uintptr_t>(child_in)) + "," +
                                std::to_string(reinterpret_cast<uintptr_t>(child_out)));
  CefRefPtr<CefBrowserProcessHandler> bph =
      g_rt->app ? g_rt->app->GetBrowserProcessHandler() : nullptr;
  if (bph) bph->OnBeforeChildProcessLaunch(cl);

  std::wstring text = cl->GetCommandLineString().ToWString();
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  BOOL ok = CreateProcessW(nullptr, &text[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &si, &pi);
  CloseHandle(child_in);
  CloseHandle(child_out);
  if (!ok) {
    LOG(ERROR) << "renderer could not be started (" << GetLastError() << ")";
    CloseHandle(parent_in);
    CloseHandle(parent_out);
    return;
  }
  CloseHandle(pi.hThread);
  Channel* channel = new Channel(parent_in, parent_out);
  {
    std::lock_guard<std::mutex> l(g_rt_m);
    g_rt->renderer.process = pi.hProcess;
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
  channel->Send(kInit, SerializeList(extra));
  for (auto& b : g_rt->browsers) {
    if (!b.second->IsClosing() && b.second->page()) b.second->AnnounceToRenderer();
  }
}

void StopRenderer() {
  RendererHost& rh = g_rt->renderer;
  rh.shutting_down = true;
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
    if (WaitForSingleObject(rh.process, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(rh.process, 1);
      WaitForSingleObject(rh.process, 5000);
    }
    CloseHandle(rh.process);
    rh.process = nullptr;
  }
  channel->Join();
  delete channel;
}

}  // namespace cef_internal
