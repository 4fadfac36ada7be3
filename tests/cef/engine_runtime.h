// How the tests of the real page engine start the runtime: windowless, the
// engine's profile under a cache folder and the test child beside them as
// the renderer; the data: address of a page; and Linux processes (the
// engine's among them) started, found and ended.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_parser.h"
#include "src/devtools_client.h"
#include "test_util.h"

namespace testutil {

class EngineTestApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    if (type.empty())
      cl->AppendSwitchWithValue("--browser-subprocess-path", "..\\cef\\cef_test_child.exe");
  }
  IMPLEMENT_REFCOUNTING(EngineTestApp);
};

// CefInitialize for windowless browsers; cache is a folder without its
// trailing backslash; the log goes to log_file when one is given.
inline bool InitializeWithCache(const std::wstring& cache,
                                const std::wstring& log_file = std::wstring()) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.windowless_rendering_enabled = 1;
  settings.cache_path = cache;
  if (!log_file.empty()) settings.log_file = log_file;
  return CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new EngineTestApp(),
                       nullptr);
}

inline std::string DataUrl(const std::string& html) {
  return "data:text/html;base64," + CefBase64Encode(html.data(), html.size()).ToString();
}

// A socket bound to a free loopback port, not listening yet; |port| gets
// the port. Invalid when it couldn't be bound. Winsock must be started.
inline base::ScopedSocket BoundLoopbackSocket(int* port) {
  base::ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (!s || bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return base::ScopedSocket();
  }
  *port = ntohs(addr.sin_port);
  return s;
}

// Starts a Linux program by its path (Wine gives no handle to wait on);
// false when it can't be started.
inline bool StartLinuxProgram(const std::wstring& program, std::wstring command_line) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &si, &pi)) {
    return false;
  }
  const base::ScopedProcessInformation owned(pi);
  return true;
}

// Ends a Linux process at once (through kill, a Linux program of its own),
// waiting for nothing.
inline void KillLinuxProcess(unsigned long pid) {
  StartLinuxProgram(L"/bin/kill", L"/bin/kill -9 " + std::to_wstring(pid));
}

// Whether a Linux process lives, through Wine's view of /proc.
inline bool ProcessAlive(unsigned long pid) {
  std::wstring dir = cef_internal::DosPath("/proc/" + std::to_string(pid) + "/cmdline");
  return !dir.empty() && GetFileAttributesW(dir.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Linux processes whose command line names |text| (the engine and its
// helpers all carry the profile folder).
inline std::vector<unsigned long> ProcessesNaming(const std::string& text) {
  std::vector<unsigned long> out;
  std::wstring proc = cef_internal::DosPath("/proc");
  WIN32_FIND_DATAW fd;
  base::ScopedFindHandle find(FindFirstFileW((proc + L"\\*").c_str(), &fd));
  if (!find) return out;
  do {
    wchar_t* end = nullptr;
    unsigned long pid = wcstoul(fd.cFileName, &end, 10);
    if (!pid || *end) continue;
    std::string cmdline = ReadBytes(proc + L"\\" + fd.cFileName + L"\\cmdline");
    if (cmdline.find(text) != std::string::npos) out.push_back(pid);
  } while (FindNextFileW(find.get(), &fd));
  return out;
}

}  // namespace testutil
