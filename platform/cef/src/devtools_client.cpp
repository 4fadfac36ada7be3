// The debugging-protocol connection. Messages on the wire are JSON texts
// ended by a NUL byte, as the engine's pipe mode frames them; the bridge
// passes them through unchanged.
#include "devtools_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2 before windows.h's own headers.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "base/string_util.h"

namespace cef_internal {

namespace {

const DWORD kConnectTimeoutMs = 30000;
// What a command's caller hears once the connection has ended.
const char kClosed[] = "connection closed";

// One argument quoted the way the command line is split again.
void AppendArg(std::wstring& cmd, const std::wstring& arg) {
  if (!cmd.empty()) cmd += L' ';
  cmd += base::QuoteCommandLineArg(arg);
}

// The current environment with some variables replaced.
std::wstring Environment(const std::map<std::wstring, std::wstring>& set) {
  std::wstring block;
  LPWCH env = GetEnvironmentStringsW();
  for (LPWCH p = env; p && *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    size_t eq = entry.find(L'=', 1);
    std::wstring name = eq == std::wstring::npos ? entry : entry.substr(0, eq);
    bool replaced = false;
    for (const auto& kv : set) {
      if (_wcsicmp(kv.first.c_str(), name.c_str()) == 0) replaced = true;
    }
    if (replaced) continue;
    block += entry;
    block += L'\0';
  }
  if (env) FreeEnvironmentStringsW(env);
  for (const auto& kv : set) {
    block += kv.first + L"=" + kv.second;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// Our Linux process as the bridge watches it: "<id> <start time>", the
// start telling our process from a later one given the same id; "0" when
// it is not known (not under Wine).
std::wstring BridgeOwner() {
  const unsigned long pid = LinuxProcessId();
  unsigned long long start = 0;
  if (!pid) return L"0";
  if (!LinuxProcessStart(pid, &start)) {
    LOG(WARNING) << "page engine: this program's Linux process can't be read; a chromium left "
                    "by a killed program is not ended";
    return L"0";
  }
  return std::to_wstring(pid) + L" " + std::to_wstring(start);
}

}  // namespace

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(bytes),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return std::string();
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : random) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string UnixPath(const std::wstring& path) {
  const auto fn = base::ModuleFunction<char*(CDECL*)(LPCWSTR)>(GetModuleHandleW(L"kernel32.dll"),
                                                               "wine_get_unix_file_name");
  if (!fn || path.empty()) return std::string();
  char* p = fn(path.c_str());
  if (!p) return std::string();
  std::string out(p);
  HeapFree(GetProcessHeap(), 0, p);
  return out;
}

std::wstring DosPath(const std::string& unix_path) {
  const auto fn = base::ModuleFunction<WCHAR*(CDECL*)(LPCSTR)>(GetModuleHandleW(L"kernel32.dll"),
                                                               "wine_get_dos_file_name");
  if (!fn || unix_path.empty()) return std::wstring();
  WCHAR* p = fn(unix_path.c_str());
  if (!p) return std::wstring();
  std::wstring out(p);
  HeapFree(GetProcessHeap(), 0, p);
  return out;
}

MessageSplitter::MessageSplitter(size_t max) : max_(max) { head_.reserve(kHeadBytes); }

void MessageSplitter::Drop(const OnDropped& on_dropped) {
  std::string().swap(message_);  // its memory goes back now
  skipping_ = true;
  on_dropped(head_);
}

void MessageSplitter::Feed(const char* data, size_t size, const OnMessage& on_message,
                           const OnDropped& on_dropped) {
  while (size) {
    const char* nul = static_cast<const char*>(memchr(data, '\0', size));
    const size_t part = nul ? static_cast<size_t>(nul - data) : size;
    if (!skipping_) {
      // Within the reserved room: never allocates.
      if (head_.size() < kHeadBytes) head_.append(data, std::min(part, kHeadBytes - head_.size()));
      if (part > max_ - message_.size()) {
        Drop(on_dropped);
      } else {
        try {
          message_.append(data, part);
        } catch (const std::bad_alloc&) {
          Drop(on_dropped);
        }
      }
    }
    if (!nul) return;
    data = nul + 1;
    size -= part + 1;
    head_.clear();
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    std::string text;
    text.swap(message_);
    on_message(std::move(text));
  }
}

int AnswerIdAtHead(const std::string& head) {
  static const char kStart[] = "{\"id\":";
  const size_t start = sizeof kStart - 1;
  if (head.compare(0, start, kStart) != 0) return -1;
  long long id = 0;
  size_t i = start;
  for (; i < head.size() && head[i] >= '0' && head[i] <= '9' && i < start + 10; ++i)
    id = id * 10 + (head[i] - '0');
  // The id must be whole: its end is seen and it fits.
  if (i == start || i >= head.size() || head[i] != ',' || id > INT_MAX) return -1;
  return static_cast<int>(id);
}

unsigned long LinuxProcessId() {
#if defined(__i386__)
  // Wine's file calls can't tell it: the wineserver opens files, so
  // /proc/self is the server. The kernel's own getpid (system call 20 of
  // 32-bit Linux) can; it is made only where that kernel is the host.
  typedef void(CDECL * HostVersion)(const char** sysname, const char** release);
  const auto host =
      base::ModuleFunction<HostVersion>(GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version");
  if (!host) return 0;
  const char* sysname = nullptr;
  const char* release = nullptr;
  host(&sysname, &release);
  if (!sysname || strcmp(sysname, "Linux") != 0) return 0;
  long pid = 20;
  __asm__ volatile("int $0x80" : "+a"(pid) : : "memory");
  return pid > 0 ? static_cast<unsigned long>(pid) : 0;
#else
  return 0;
#endif
}

bool ParseProcessStart(const std::string& stat, unsigned long pid, unsigned long long* start) {
  // "<pid> (<name>) <state> ..." with the start time the 20th field after
  // the name; the name may hold anything, ")" too, so the last ")" ends it.
  const std::string id = std::to_string(pid) + " (";
  const size_t name_end = stat.rfind(')');
  if (stat.compare(0, id.size(), id) != 0 || name_end == std::string::npos ||
      name_end < id.size()) {
    return false;
  }
  size_t at = name_end + 1;
  for (int field = 0;; ++field) {
    if (at >= stat.size() || stat[at] != ' ') return false;
    const size_t begin = ++at;
    while (at < stat.size() && stat[at] != ' ' && stat[at] != '\n') ++at;
    if (at == begin) return false;
    if (field == 0 && (stat[begin] == 'Z' || stat[begin] == 'X')) return false;  // ended
    if (field < 19) continue;
    unsigned long long value = 0;
    for (size_t i = begin; i < at; ++i) {
      const char c = stat[i];
      if (c < '0' || c > '9') return false;
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (value > (~0ull - digit) / 10) return false;
      value = value * 10 + digit;
    }
    *start = value;
    return true;
  }
}

bool LinuxProcessStart(unsigned long pid, unsigned long long* start) {
  std::string stat;
  // The entry is one short line; a longer read is not a process entry.
  return pid != 0 && base::ReadFileBytes(DosPath("/proc/" + std::to_string(pid) + "/stat"), stat) &&
         stat.size() < 4096 && ParseProcessStart(stat, pid, start);
}

struct DevToolsClient::State {
  // One command's answer. Call's waiter owns its event for as long as
  // anyone holds the waiter, so a reply that comes after Call gave up sets
  // that event and no other.
  struct Waiter {
    Reply reply;
    base::ScopedHandle done;  // set for Call
    json::Value result;
    std::string error;
  };

  // First, so it ends last: the sockets close while Winsock still runs.
  base::ScopedWinsock winsock;
  std::mutex m;
  std::mutex write_m;
  base::ScopedSocket listener;
  base::ScopedSocket sock;
  bool connected = false;
  bool closed = false;
  bool stop = false;  // Close asked while still waiting for the bridge
  std::string token;
  std::string queued;  // sent before the connection came
  int next_id = 1;
  std::map<int, std::shared_ptr<Waiter>> waiters;
  base::ScopedHandle reader;
  OnEvent on_event;
  OnClosed on_closed;
  Post post;
  Handoff handoff;

  bool WriteAll(const std::string& bytes) {
    std::lock_guard<std::mutex> l(write_m);
    size_t off = 0;
    while (off < bytes.size()) {
      int n = send(sock.get(), bytes.data() + off, static_cast<int>(bytes.size() - off), 0);
      if (n <= 0) return false;
      off += n;
    }
    return true;
  }

  // Reader thread: one accept, the token check, then messages until the end.
  void Run() {
    // Nothing the engine sends may end the program: a failure this far out
    // ends the connection instead, as if the engine had gone.
    try {
      Serve();
    } catch (const std::exception& e) {
      LOG(ERROR) << "page engine: the connection's reader failed (" << e.what() << ")";
    }
    std::map<int, std::shared_ptr<Waiter>> left;
    {
      std::lock_guard<std::mutex> l(m);
      closed = true;
      connected = false;
      left.swap(waiters);
    }
    for (auto& w : left) Deliver(w.second, json::Value(), kClosed);
    if (on_closed) on_closed();
  }

  void Serve() {
    // Short waits, so Close can end a wait for a bridge that never comes.
    DWORD start = GetTickCount();
    SOCKET s = INVALID_SOCKET;
    for (;;) {
      SOCKET l;
      {
        std::lock_guard<std::mutex> g(m);
        if (stop) return;
        l = listener.get();
      }
      if (GetTickCount() - start > kConnectTimeoutMs) {
        LOG(ERROR) << "page engine: the bridge never connected";
        return;
      }
      fd_set set;
      FD_ZERO(&set);
      FD_SET(l, &set);
      timeval tv = {0, 200000};
      if (select(0, &set, nullptr, nullptr, &tv) != 1) continue;
      s = accept(l, nullptr, nullptr);
      break;
    }
    {
      // Exactly one connection is taken; nothing else can reach the engine.
      std::lock_guard<std::mutex> g(m);
      listener.reset();
    }
    if (s == INVALID_SOCKET) return;
    {
      std::lock_guard<std::mutex> l(m);
      sock.reset(s);
    }
    // "<token> <pid>\n" first.
    std::string line;
    DWORD hello_timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&hello_timeout),
               sizeof hello_timeout);
    while (line.size() < 200) {
      char c;
      if (recv(s, &c, 1, 0) != 1) return;
      if (c == '\n') break;
      line += c;
    }
    size_t space = line.find(' ');
    std::string got = line.substr(0, space);
    unsigned diff = got.size() != token.size();
    for (size_t i = 0; i < got.size() && i < token.size(); ++i) diff |= got[i] ^ token[i];
    if (diff || space == std::string::npos) {
      LOG(ERROR) << "page engine: a connection without the token was refused";
      return;
    }
    DWORD none = 0;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&none), sizeof none);
    std::string pending;
    {
      std::lock_guard<std::mutex> l(m);
      connected = true;
      pending.swap(queued);
    }
    if (!pending.empty() && !WriteAll(pending)) return;

    MessageSplitter splitter(kMaxEngineMessage);
    const MessageSplitter::OnMessage on_message = [this](std::string&& text) {
      Dispatch(std::move(text));
    };
    const MessageSplitter::OnDropped on_dropped = [this](const std::string& head) {
      Dropped(head);
    };
    char chunk[65536];
    for (;;) {
      int n = recv(s, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      splitter.Feed(chunk, n, on_message, on_dropped);
    }
  }

  // A message too long to take: an answer's caller hears so at once.
  void Dropped(const std::string& head) {
    const int id = AnswerIdAtHead(head);
    LOG(ERROR) << "page engine: a message longer than " << kMaxEngineMessage << " bytes was dropped"
               << (id >= 0 ? " (an answer)" : "");
    if (id >= 0) Fail(id, "message too long");
  }

  // The waiter of command id, taken out; null when none waits.
  std::shared_ptr<Waiter> Take(int id) {
    std::lock_guard<std::mutex> l(m);
    auto it = waiters.find(id);
    if (it == waiters.end()) return nullptr;
    std::shared_ptr<Waiter> w = it->second;
    waiters.erase(it);
    return w;
  }

  void Fail(int id, const char* error) {
    std::shared_ptr<Waiter> w = Take(id);
    if (w) Deliver(w, json::Value(), error);
  }

  // One message. What page data makes too big to hold drops this message
  // only; its answer's caller then gets an error.
  void Dispatch(std::string text) {
    json::Value msg;
    if (!json::Parse(text, &msg)) {
      LOG(ERROR) << "page engine: unreadable message";
      const int id = AnswerIdAtHead(text);
      if (id >= 0) Fail(id, "unreadable answer");
      return;
    }
    std::string().swap(text);
    if (json::Has(msg, "id")) {
      std::shared_ptr<Waiter> w = Take(json::Int(msg, "id"));
      if (!w) return;
      std::string error;
      if (json::Has(msg, "error")) {
        error = json::Str(json::At(msg, "error"), "message");
        if (error.empty()) error = "error";
      }
      try {
        Deliver(w, json::At(msg, "result"), error);
      } catch (const std::exception& e) {
        LOG(ERROR) << "page engine: an answer was dropped (" << e.what() << ")";
        Deliver(w, json::Value(), "answer dropped");
      }
      return;
    }
    if (!on_event) return;
    try {
      on_event(json::Str(msg, "method"), json::At(msg, "params"), json::Str(msg, "sessionId"));
    } catch (const std::exception& e) {
      LOG(ERROR) << "page engine: an event was dropped (" << e.what() << ")";
    }
  }

  void Deliver(const std::shared_ptr<Waiter>& w, const json::Value& result,
               const std::string& error) {
    if (w->done) {
      w->result = result;
      w->error = error;
      if (handoff.wake)
        handoff.wake(w->done.get());
      else
        SetEvent(w->done.get());
      return;
    }
    if (!w->reply) return;
    Reply reply = w->reply;
    if (post)
      post([reply, result, error]() { reply(result, error); });
    else
      reply(result, error);
  }

  // Registers a command; why it can't be sent, or null when it is on its way.
  const char* Queue(const std::string& method, json::Value params, const std::string& session,
                    std::shared_ptr<Waiter> w) {
    json::Value msg = json::Value::object();
    std::optional<std::string> text;
    bool now;
    {
      std::lock_guard<std::mutex> l(m);
      if (closed) return kClosed;
      int id = next_id++;
      msg["id"] = id;
      msg["method"] = method;
      if (params.is_object()) msg["params"] = std::move(params);
      if (!session.empty()) msg["sessionId"] = session;
      text = json::Write(msg);
      if (!text) return "the command can't be written";
      *text += '\0';
      waiters[id] = w;
      now = connected;
      if (!now) queued += *text;
    }
    if (now && !WriteAll(*text)) shutdown(sock.get(), SD_BOTH);
    return nullptr;
  }
};

namespace {
struct ReaderArg {
  std::shared_ptr<DevToolsClient::State> s;
};
DWORD WINAPI ReaderMain(void* p) {
  std::unique_ptr<ReaderArg> a(static_cast<ReaderArg*>(p));
  a->s->Run();
  return 0;
}
}  // namespace

DevToolsClient::DevToolsClient() : s_(new State()) {}

DevToolsClient::~DevToolsClient() { Close(0); }

bool DevToolsClient::Start(const EngineLaunch& launch, OnEvent on_event, OnClosed on_closed,
                           Post post) {
  State& s = *s_;
  if (!s.winsock.succeeded()) return false;
  s.on_event = std::move(on_event);
  s.on_closed = std::move(on_closed);
  s.post = std::move(post);

  s.token = RandomHex(16);
  if (s.token.empty()) return false;

  s.listener.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s.listener) return false;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int len = sizeof addr;
  if (bind(s.listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s.listener.get(), 1) != 0 ||
      getsockname(s.listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return false;
  }
  int port = ntohs(addr.sin_port);

  std::wstring cmd;
  AppendArg(cmd, base::MultiByteToWide(launch.perl, CP_UTF8));
  AppendArg(cmd, base::MultiByteToWide(launch.bridge, CP_UTF8));
  AppendArg(cmd, base::MultiByteToWide(launch.chromium, CP_UTF8));
  AppendArg(cmd, L"--headless");
  AppendArg(cmd, L"--remote-debugging-pipe");
  AppendArg(cmd, base::MultiByteToWide("--user-data-dir=" + launch.profile + "/data", CP_UTF8));
  for (const std::string& a : launch.args) AppendArg(cmd, base::MultiByteToWide(a, CP_UTF8));
  std::wstring env = Environment({
      {L"QV_BRIDGE_PORT", std::to_wstring(port)},
      {L"QV_BRIDGE_TOKEN", base::MultiByteToWide(s.token, CP_UTF8)},
      {L"QV_BRIDGE_PROFILE", base::MultiByteToWide(launch.profile, CP_UTF8)},
      // Wine may keep our end of the connection open after we are gone; the
      // bridge then learns of our end from our process.
      {L"QV_BRIDGE_OWNER", BridgeOwner()},
      {L"XDG_CONFIG_HOME", base::MultiByteToWide(launch.profile + "/config", CP_UTF8)},
      {L"XDG_CACHE_HOME", base::MultiByteToWide(launch.profile + "/cache", CP_UTF8)},
  });
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring app = base::MultiByteToWide(launch.perl, CP_UTF8);
  // The process of a Linux program started this way means little to us;
  // the engine's own id comes over the connection.
  if (!CreateProcessW(app.c_str(), &cmd[0], nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, &env[0], nullptr, &si, &pi)) {
    LOG(ERROR) << "page engine: the bridge could not be started (" << GetLastError() << ")";
    return false;
  }
  const base::ScopedProcessInformation bridge(pi);
  ReaderArg* arg = new ReaderArg{s_};
  s.reader.reset(CreateThread(nullptr, 0, ReaderMain, arg, 0, nullptr));
  if (!s.reader) {
    delete arg;
    s.listener.reset();
    return false;
  }
  return true;
}

void DevToolsClient::SetHandoff(Handoff handoff) { s_->handoff = std::move(handoff); }

void DevToolsClient::Send(const std::string& method, json::Value params, const std::string& session,
                          Reply reply) {
  auto w = std::make_shared<State::Waiter>();
  w->reply = std::move(reply);
  if (const char* error = s_->Queue(method, std::move(params), session, w))
    s_->Deliver(w, json::Value(), error);
}

DevToolsClient::Sender DevToolsClient::Sending() const {
  std::weak_ptr<State> weak = s_;
  return [weak](const std::string& method, json::Value params, const std::string& session) {
    if (std::shared_ptr<State> s = weak.lock())
      s->Queue(method, std::move(params), session, std::make_shared<State::Waiter>());
  };
}

bool DevToolsClient::Call(const std::string& method, json::Value params, const std::string& session,
                          json::Value* result, DWORD timeout_ms) {
  auto w = std::make_shared<State::Waiter>();
  w->done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!w->done) return false;
  const Handoff& h = s_->handoff;
  bool ok = !s_->Queue(method, std::move(params), session, w) &&
            (h.wait ? h.wait(w->done.get(), timeout_ms)
                    : WaitForSingleObject(w->done.get(), timeout_ms)) == WAIT_OBJECT_0;
  if (!ok) {
    std::lock_guard<std::mutex> l(s_->m);
    for (auto it = s_->waiters.begin(); it != s_->waiters.end(); ++it) {
      if (it->second == w) {
        s_->waiters.erase(it);
        break;
      }
    }
  }
  if (!ok || !w->error.empty()) return false;
  // The reader is done with it: the answer moves, never copied.
  if (result) *result = std::move(w->result);
  return true;
}

void DevToolsClient::Close(DWORD timeout_ms) {
  State& s = *s_;
  if (!s.reader) return;
  bool connected;
  {
    std::lock_guard<std::mutex> l(s.m);
    connected = s.connected;
  }
  if (connected && timeout_ms) {
    Send("Browser.close", json::Value::object(), std::string(), nullptr);
    WaitForSingleObject(s.reader.get(), timeout_ms);
  }
  {
    std::lock_guard<std::mutex> l(s.m);
    if (s.sock) shutdown(s.sock.get(), SD_BOTH);
    s.stop = true;
  }
  WaitForSingleObject(s.reader.get(), INFINITE);
  s.reader.reset();
}

bool DevToolsClient::closed() const {
  std::lock_guard<std::mutex> l(s_->m);
  return s_->closed;
}

}  // namespace cef_internal
