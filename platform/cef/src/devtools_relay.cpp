// The developer tools' relay: a WebSocket server for one front end on the
// loopback, and the mapping of its commands, answers and events onto
// sessions of the engine connection.
#include "devtools_relay.h"

#include <winsock2.h>

#include <climits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/cef_logging.h"
#include "base/scoped_handle.h"
#include "websocket.h"

namespace cef_internal {

namespace {

// Short waits, so Stop ends the thread soon.
const long kWaitUs = 200000;
const DWORD kRequestTimeoutMs = 5000;
const DWORD kSendTimeoutMs = 10000;
// Commands that wait for the inspected target's session.
const size_t kMaxWaiting = 10000;

bool SendAll(SOCKET s, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    int n = send(s, bytes.data() + off, static_cast<int>(bytes.size() - off), 0);
    if (n <= 0) return false;
    off += n;
  }
  return true;
}

// Compares in a time that doesn't depend on where the texts differ.
bool SameSecret(const std::string& a, const std::string& b) {
  unsigned diff = a.size() != b.size();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

}  // namespace

const char DevToolsRelay::kFrontEndOrigin[] = "devtools://devtools";

bool ReadRelayCommand(const std::string& text, RelayCommand* out) {
  *out = RelayCommand();
  json::Value v;
  if (!json::Parse(text, &v) || !v.is_object()) return false;
  const json::Value& id = json::At(v, "id");
  const json::Value& method = json::At(v, "method");
  if (!id.is_number_integer() || !method.is_string() || json::Str(method).empty()) return false;
  // An id the front end can't have given (it counts up from 1) is no
  // command; a large unsigned one must not wrap.
  if (id.is_number_unsigned() ? id.get<uint64_t>() > INT_MAX
                              : id.get<int64_t>() < INT_MIN || id.get<int64_t>() > INT_MAX) {
    return false;
  }
  if (json::Has(v, "params") && !json::At(v, "params").is_object()) return false;
  if (json::Has(v, "sessionId") && !json::At(v, "sessionId").is_string()) return false;
  out->id = static_cast<int>(id.get<int64_t>());
  out->method = json::Str(method);
  out->params = json::At(v, "params");
  out->session = json::Str(v, "sessionId");
  return true;
}

struct DevToolsRelay::State : std::enable_shared_from_this<DevToolsRelay::State> {
  // First, so it ends last: the sockets close while Winsock still runs.
  base::ScopedWinsock winsock;
  std::string origin, path;
  int port = 0;
  std::thread thread;

  // The relay thread's sockets; Stop reaches them under m.
  std::mutex m;
  std::mutex write_m;
  base::ScopedSocket listener;
  base::ScopedSocket conn;  // a connection being read or served
  int live = 0;             // number of the connection being served; 0 while none
  bool stop = false;

  // Thread of post only.
  Send send;
  Post post;
  OnConnection on_connection;
  bool stopped = false;
  int connection = 0;  // the front end's connection as this thread knows it
  std::string root;
  std::set<std::string> children;
  std::vector<RelayCommand> waiting;

  // Any thread: a frame to connection number, if it is still the one served.
  bool Write(int number, const std::string& frame) {
    std::lock_guard<std::mutex> w(write_m);
    SOCKET s;
    {
      std::lock_guard<std::mutex> l(m);
      if (number != live || !conn) return false;
      s = conn.get();
    }
    if (SendAll(s, frame)) return true;
    shutdown(s, SD_BOTH);
    return false;
  }

  void Run() {
    int count = 0;
    for (;;) {
      SOCKET l;
      {
        std::lock_guard<std::mutex> g(m);
        if (stop) return;
        l = listener.get();
      }
      fd_set set;
      FD_ZERO(&set);
      FD_SET(l, &set);
      timeval tv = {0, kWaitUs};
      if (select(0, &set, nullptr, nullptr, &tv) != 1) continue;
      SOCKET s = accept(l, nullptr, nullptr);
      if (s == INVALID_SOCKET) continue;
      {
        std::lock_guard<std::mutex> g(m);
        conn.reset(s);
        if (stop) return;
      }
      std::string rest;
      if (Handshake(s, &rest)) {
        int number = ++count;
        {
          std::lock_guard<std::mutex> g(m);
          live = number;
        }
        PostToOwner([number](State* st) { st->Connected(number); });
        Serve(s, l, number, rest);
        PostToOwner([number](State* st) { st->Disconnected(number); });
      }
      std::lock_guard<std::mutex> w(write_m);
      std::lock_guard<std::mutex> g(m);
      live = 0;
      conn.reset();
    }
  }

  // Reads the opening request; answers it either way. True when it opened
  // the connection; rest then holds the bytes that came after it.
  bool Handshake(SOCKET s, std::string* rest) {
    DWORD timeout = kRequestTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string bytes;
    size_t length = 0;
    char chunk[2048];
    while ((length = websocket::RequestLength(bytes)) == 0 &&
           bytes.size() < websocket::kMaxRequest) {
      int n = recv(s, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      bytes.append(chunk, n);
    }
    websocket::Request request;
    if (!length || !websocket::ParseRequest(bytes.substr(0, length), &request)) {
      SendAll(s, websocket::RefuseResponse(400, "Bad Request"));
      return false;
    }
    // The path is the secret; the origin keeps out pages other than the
    // engine's own front end.
    if (!SameSecret(request.path, "/" + path) || request.origin != origin) {
      LOG(ERROR) << "developer tools: a connection to the relay was refused";
      SendAll(s, websocket::RefuseResponse(403, "Forbidden"));
      return false;
    }
    DWORD none = 0, send_timeout = kSendTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&none), sizeof none);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send_timeout),
               sizeof send_timeout);
    if (!SendAll(s, websocket::AcceptResponse(request.key))) return false;
    *rest = bytes.substr(length);
    return true;
  }

  // Reads the front end's frames until its connection ends; refuses every
  // other connection meanwhile.
  void Serve(SOCKET s, SOCKET l, int number, const std::string& first) {
    websocket::Reader reader;
    reader.Feed(first.data(), first.size());
    char chunk[65536];
    for (;;) {
      std::string payload;
      websocket::Opcode opcode = websocket::kText;
      uint16_t code = 0;
      websocket::Reader::Result r;
      while ((r = reader.Next(&payload, &opcode, &code)) != websocket::Reader::kNeedMore) {
        switch (r) {
          case websocket::Reader::kMessage:
            if (opcode != websocket::kText) {
              Write(number, websocket::CloseFrame(websocket::kUnsupportedData));
              return;
            }
            PostToOwner([number, payload](State* st) { st->Command(number, payload); });
            break;
          case websocket::Reader::kPingFrame:
            Write(number, websocket::Frame(websocket::kPong, payload));
            break;
          case websocket::Reader::kCloseFrame:
            Write(number, websocket::CloseFrame(code == websocket::kNoStatus
                                                    ? static_cast<uint16_t>(websocket::kNormal)
                                                    : code));
            return;
          case websocket::Reader::kError:
            Write(number, websocket::CloseFrame(code));
            return;
          default:
            break;
        }
      }
      {
        std::lock_guard<std::mutex> g(m);
        if (stop) return;
      }
      fd_set set;
      FD_ZERO(&set);
      FD_SET(s, &set);
      FD_SET(l, &set);
      timeval tv = {0, kWaitUs};
      if (select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
      // Another connection while one is served is closed at once.
      if (FD_ISSET(l, &set)) base::ScopedSocket other(accept(l, nullptr, nullptr));
      if (!FD_ISSET(s, &set)) continue;
      int n = recv(s, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      reader.Feed(chunk, n);
    }
  }

  void PostToOwner(std::function<void(State*)> fn) {
    std::shared_ptr<State> self = shared_from_this();
    post([self, fn]() {
      if (!self->stopped) fn(self.get());
    });
  }

  // Thread of post from here on.

  void Connected(int number) {
    connection = number;
    root.clear();
    children.clear();
    waiting.clear();
    on_connection(true);
  }

  void Disconnected(int number) {
    if (number != connection) return;
    connection = 0;
    root.clear();
    children.clear();
    waiting.clear();
    on_connection(false);
  }

  void Command(int number, const std::string& text) {
    if (number != connection) return;
    RelayCommand c;
    if (!ReadRelayCommand(text, &c)) {
      LOG(ERROR) << "developer tools: an unreadable command from the front end";
      return;
    }
    if (!c.session.empty() && !children.count(c.session)) {
      Answer(number, c, json::Value(), "Session with given id not found.");
      return;
    }
    if (root.empty()) {
      if (waiting.size() < kMaxWaiting) waiting.push_back(std::move(c));
      return;
    }
    Forward(c);
  }

  void Forward(const RelayCommand& c) {
    std::weak_ptr<State> weak = shared_from_this();
    int number = connection;
    RelayCommand asked = c;
    asked.params = json::Value();
    send(c.method, c.params.is_object() ? c.params : json::Value::object(),
         c.session.empty() ? root : c.session,
         [weak, number, asked](const json::Value& result, const std::string& error) {
           std::shared_ptr<State> st = weak.lock();
           if (st && !st->stopped && st->connection == number)
             st->Answer(number, asked, result, error);
         });
  }

  void Answer(int number, const RelayCommand& c, const json::Value& result,
              const std::string& error) {
    json::Value msg = json::Value::object();
    msg["id"] = c.id;
    if (error.empty()) {
      msg["result"] = result.is_object() ? result : json::Value::object();
    } else {
      msg["error"] = json::Value{{"code", -32000}, {"message", error}};
    }
    if (!c.session.empty()) msg["sessionId"] = c.session;
    Write(number, websocket::Frame(websocket::kText, json::Write(msg)));
  }
};

DevToolsRelay::DevToolsRelay() : s_(std::make_shared<State>()) {}

DevToolsRelay::~DevToolsRelay() { Stop(); }

bool DevToolsRelay::Start(const std::string& origin, Send send, Post post,
                          OnConnection on_connection) {
  State& s = *s_;
  if (s.thread.joinable() || !s.winsock.succeeded()) return false;
  s.path = RandomHex(16);
  if (s.path.empty()) return false;
  s.origin = origin;
  s.send = std::move(send);
  s.post = std::move(post);
  s.on_connection = std::move(on_connection);
  s.listener.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s.listener) return false;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(s.listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s.listener.get(), 4) != 0 ||
      getsockname(s.listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    s.listener.reset();
    return false;
  }
  s.port = ntohs(addr.sin_port);
  std::shared_ptr<State> state = s_;
  s.thread = std::thread([state]() { state->Run(); });
  return true;
}

std::string DevToolsRelay::Address() const {
  return "127.0.0.1:" + std::to_string(s_->port) + "/" + s_->path;
}

void DevToolsRelay::SetRootSession(const std::string& session) {
  State& s = *s_;
  if (s.stopped || !s.connection) return;
  s.root = session;
  if (session.empty()) return;
  std::vector<RelayCommand> queued;
  queued.swap(s.waiting);
  for (const RelayCommand& c : queued) s.Forward(c);
}

bool DevToolsRelay::Event(const std::string& method, const json::Value& params,
                          const std::string& session) {
  State& s = *s_;
  if (s.stopped || session.empty() || (session != s.root && !s.children.count(session)))
    return false;
  if (method == "Target.attachedToTarget") s.children.insert(json::Str(params, "sessionId"));
  json::Value msg = json::Value::object();
  msg["method"] = method;
  msg["params"] = params;
  if (session != s.root) msg["sessionId"] = session;
  s.Write(s.connection, websocket::Frame(websocket::kText, json::Write(msg)));
  if (method == "Target.detachedFromTarget") s.children.erase(json::Str(params, "sessionId"));
  return true;
}

void DevToolsRelay::Stop() {
  State& s = *s_;
  if (s.stopped) return;
  s.stopped = true;
  {
    std::lock_guard<std::mutex> l(s.m);
    s.stop = true;
    if (s.conn) shutdown(s.conn.get(), SD_BOTH);
  }
  if (s.thread.joinable()) s.thread.join();
  std::lock_guard<std::mutex> l(s.m);
  s.conn.reset();
  s.listener.reset();
}

}  // namespace cef_internal
