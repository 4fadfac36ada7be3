// The developer tools' relay: a WebSocket server for one front end on the
// loopback, and the mapping of its commands, answers and events onto
// sessions of the engine connection.
#include "devtools_relay.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/cef_logging.h"
#include "base/scoped_handle.h"
#include "websocket.h"

namespace cef_internal {

namespace {

// Short waits, so deadlines are kept and Stop ends the thread soon.
const long kWaitUs = 200000;
// Opening requests read at once; one more closes the oldest, so clients
// that dawdle never keep the front end out for long.
const size_t kMaxPending = 8;
// A connection we close (our close frame queued) keeps this long to send
// what is still queued.
const DWORD kCloseMs = 2000;
// Bytes given to one send, so the queue's lock is held briefly.
const size_t kSendChunk = 1u << 20;
// Commands that wait for the inspected target's session.
const size_t kMaxWaiting = 10000;

// Compares in a time that doesn't depend on where the texts differ.
bool SameSecret(const std::string& a, const std::string& b) {
  unsigned diff = a.size() != b.size();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

bool NonBlocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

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
  // The relay thread's from Start on; a datagram to wake_in wakes it.
  base::ScopedSocket listener, wake_in, wake_out;

  // Shared by the relay thread and its callers, under m.
  std::mutex m;
  bool stop = false;
  int live = 0;                 // the connection frames are queued for; 0 while none takes them
  bool shut = false;            // live's connection is to be dropped at once
  std::deque<std::string> out;  // live's frames not yet sent
  size_t out_bytes = 0;

  // Relay thread only.
  struct Pending {
    base::ScopedSocket s;
    std::string bytes;
    DWORD since;
  };
  std::vector<Pending> pending;  // connections whose opening request is on its way
  base::ScopedSocket conn;       // the front end's connection
  int serving = 0, count = 0;    // the connection served; 0 while none
  websocket::Reader reader;
  size_t sent = 0;       // bytes of out's first frame sent
  bool closing = false;  // our close frame queued: nothing more is read
  DWORD closing_since = 0;
  bool told_gone = false;

  // Thread of post only.
  Send send;
  Post post;
  OnConnection on_connection;
  bool stopped = false;
  int connection = 0;  // the front end's connection as this thread knows it
  std::string root;
  std::set<std::string> children;
  std::vector<RelayCommand> waiting;

  // Any thread: wakes the relay thread. A datagram that doesn't fit is
  // dropped: those waiting wake it as well.
  void Wake() {
    char c = 0;
    ::send(wake_out.get(), &c, 1, 0);
  }

  // Any thread: queues a frame for connection number, if it still takes
  // them; after the last one it takes no more. One that would pass
  // kMaxQueued drops the connection instead.
  bool Enqueue(int number, std::string frame, bool last = false) {
    bool overflow = false;
    {
      std::lock_guard<std::mutex> l(m);
      if (!number || number != live) return false;
      if (!out.empty() && out_bytes + frame.size() > kMaxQueued) {
        overflow = true;
        live = 0;
        shut = true;
      } else {
        out_bytes += frame.size();
        out.push_back(std::move(frame));
        if (last) live = 0;
      }
    }
    if (overflow)
      LOG(ERROR) << "developer tools: the front end stopped reading; its connection was closed";
    Wake();
    return !overflow;
  }

  // Any thread: connection number is dropped at once.
  void Shut(int number) {
    {
      std::lock_guard<std::mutex> l(m);
      if (!number || number != live) return;
      live = 0;
      shut = true;
    }
    Wake();
  }

  // The listener on a free loopback port, and the wake-up pair: a
  // datagram socket that takes only what its partner sends.
  bool StartSockets() {
    listener.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    wake_in.reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    wake_out.reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!listener || !wake_in || !wake_out) return false;
    sockaddr_in addr = {}, in_addr = {}, out_addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in_addr = out_addr = addr;
    int len = sizeof addr, in_len = sizeof in_addr, out_len = sizeof out_addr;
    sockaddr* a = reinterpret_cast<sockaddr*>(&addr);
    sockaddr* i = reinterpret_cast<sockaddr*>(&in_addr);
    sockaddr* o = reinterpret_cast<sockaddr*>(&out_addr);
    if (bind(listener.get(), a, sizeof addr) != 0 || listen(listener.get(), 8) != 0 ||
        getsockname(listener.get(), a, &len) != 0 || !NonBlocking(listener.get()) ||
        bind(wake_in.get(), i, sizeof in_addr) != 0 ||
        getsockname(wake_in.get(), i, &in_len) != 0 ||
        bind(wake_out.get(), o, sizeof out_addr) != 0 ||
        getsockname(wake_out.get(), o, &out_len) != 0 ||
        connect(wake_in.get(), o, sizeof out_addr) != 0 ||
        connect(wake_out.get(), i, sizeof in_addr) != 0 || !NonBlocking(wake_in.get()) ||
        !NonBlocking(wake_out.get())) {
      return false;
    }
    port = ntohs(addr.sin_port);
    return true;
  }

  void Run() {
    for (;;) {
      {
        std::lock_guard<std::mutex> l(m);
        if (stop) break;
      }
      // Nothing a client sends may end the program: a failure ends the
      // connections instead.
      try {
        Step();
      } catch (const std::exception& e) {
        LOG(ERROR) << "developer tools: the relay dropped its connections (" << e.what() << ")";
        pending.clear();
        End();
      }
    }
    pending.clear();
    conn.reset();
  }

  // One wait for sockets and what they want.
  void Step() {
    bool queued;
    {
      std::lock_guard<std::mutex> l(m);
      queued = !out.empty();
    }
    fd_set rd, wr;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    FD_SET(wake_in.get(), &rd);
    // A closing connection leaves new ones waiting to be taken after it.
    if (!closing) FD_SET(listener.get(), &rd);
    for (const Pending& p : pending) FD_SET(p.s.get(), &rd);
    if (conn && !closing) FD_SET(conn.get(), &rd);
    if (conn && queued) FD_SET(conn.get(), &wr);
    timeval tv = {0, kWaitUs};
    if (select(0, &rd, &wr, nullptr, &tv) < 0) {
      Sleep(10);
      return;
    }
    if (FD_ISSET(wake_in.get(), &rd)) {
      char drain[64];
      while (recv(wake_in.get(), drain, sizeof drain, 0) > 0) {
      }
    }
    if (conn) ServeConnection(FD_ISSET(conn.get(), &rd) != 0, FD_ISSET(conn.get(), &wr) != 0);
    // One deadline for the whole request, however it trickles in.
    const DWORD now = GetTickCount();
    for (size_t i = 0; i < pending.size();) {
      Pending& p = pending[i];
      if ((FD_ISSET(p.s.get(), &rd) && ReadRequest(&p)) || now - p.since > kHandshakeMs)
        pending.erase(pending.begin() + i);
      else
        ++i;
    }
    // The others never get in once one is served.
    if (conn) pending.clear();
    if (!closing && FD_ISSET(listener.get(), &rd)) Accept();
  }

  void Accept() {
    base::ScopedSocket s(accept(listener.get(), nullptr, nullptr));
    if (!s || !NonBlocking(s.get())) return;
    // Another connection while one is served is closed at once.
    if (conn) return;
    if (pending.size() >= kMaxPending) pending.erase(pending.begin());
    pending.push_back(Pending{std::move(s), std::string(), GetTickCount()});
  }

  // Reads more of an opening request and answers it once it is whole.
  // True when the pending connection is done with (served or closed).
  bool ReadRequest(Pending* p) {
    char chunk[2048];
    int n = recv(p->s.get(), chunk, sizeof chunk, 0);
    if (n < 0 && WouldBlock()) return false;
    if (n <= 0) return true;
    p->bytes.append(chunk, n);
    size_t length = websocket::RequestLength(p->bytes);
    if (!length && p->bytes.size() < websocket::kMaxRequest) return false;
    websocket::Request request;
    if (!length || !websocket::ParseRequest(p->bytes.substr(0, length), &request)) {
      Refuse(p->s.get(), websocket::RefuseResponse(400, "Bad Request"));
      return true;
    }
    // The path is the secret; the origin keeps out pages other than the
    // engine's own front end.
    if (!SameSecret(request.path, "/" + path) || request.origin != origin) {
      LOG(ERROR) << "developer tools: a connection to the relay was refused";
      Refuse(p->s.get(), websocket::RefuseResponse(403, "Forbidden"));
      return true;
    }
    if (conn) return true;  // one front end at a time
    Open(std::move(p->s), websocket::AcceptResponse(request.key), p->bytes.substr(length));
    return true;
  }

  // A refusal fits a fresh connection's buffer: one try, then the close.
  static void Refuse(SOCKET s, const std::string& answer) {
    ::send(s, answer.data(), static_cast<int>(answer.size()), 0);
  }

  void Open(base::ScopedSocket s, std::string answer, const std::string& rest) {
    conn = std::move(s);
    serving = ++count;
    reader = websocket::Reader();
    sent = 0;
    closing = false;
    told_gone = false;
    {
      std::lock_guard<std::mutex> l(m);
      live = serving;
      shut = false;
      out.clear();
      out_bytes = answer.size();
      out.push_back(std::move(answer));
    }
    const int n = serving;
    PostToOwner([n](State* st) { st->Connected(n); });
    reader.Feed(rest.data(), rest.size());
    Frames();
    if (conn && !Flush()) End();
  }

  void ServeConnection(bool readable, bool writable) {
    bool drop;
    {
      std::lock_guard<std::mutex> l(m);
      drop = shut;
    }
    if (drop || (writable && !Flush())) return End();
    if (closing) {
      bool empty;
      {
        std::lock_guard<std::mutex> l(m);
        empty = out.empty();
      }
      if (empty || GetTickCount() - closing_since > kCloseMs) End();
      return;
    }
    if (!readable) return;
    char chunk[65536];
    int n = recv(conn.get(), chunk, sizeof chunk, 0);
    if (n < 0 && WouldBlock()) return;
    if (n <= 0) return End();
    reader.Feed(chunk, n);
    Frames();
  }

  // Hands on the front end's frames read so far.
  void Frames() {
    std::string payload;
    websocket::Opcode opcode = websocket::kText;
    uint16_t code = 0;
    websocket::Reader::Result r;
    while (conn && !closing &&
           (r = reader.Next(&payload, &opcode, &code)) != websocket::Reader::kNeedMore) {
      switch (r) {
        case websocket::Reader::kMessage:
          if (opcode != websocket::kText) {
            Close(websocket::kUnsupportedData);
            break;
          }
          PostToOwner(
              [n = serving, text = std::move(payload)](State* st) { st->Command(n, text); });
          break;
        case websocket::Reader::kPingFrame:
          if (!Enqueue(serving, websocket::Frame(websocket::kPong, payload))) return End();
          break;
        case websocket::Reader::kCloseFrame:
          Close(code == websocket::kNoStatus ? static_cast<uint16_t>(websocket::kNormal) : code);
          break;
        case websocket::Reader::kError:
          Close(code);
          break;
        default:
          break;
      }
    }
  }

  // Our close frame goes last; nothing more is read or queued.
  void Close(uint16_t code) {
    if (!Enqueue(serving, websocket::CloseFrame(code), true)) return End();
    closing = true;
    closing_since = GetTickCount();
    TellGone();
  }

  // Writes what is queued until the socket takes no more. False when the
  // connection broke.
  bool Flush() {
    std::lock_guard<std::mutex> l(m);
    while (!out.empty()) {
      const std::string& f = out.front();
      const size_t size = std::min(f.size() - sent, kSendChunk);
      int n = size ? ::send(conn.get(), f.data() + sent, static_cast<int>(size), 0) : 0;
      if (n < 0) return WouldBlock();
      sent += n;
      if (sent < f.size()) continue;
      out_bytes -= f.size();
      out.pop_front();
      sent = 0;
    }
    return true;
  }

  void TellGone() {
    if (told_gone || !serving) return;
    told_gone = true;
    const int n = serving;
    PostToOwner([n](State* st) { st->Disconnected(n); });
  }

  // Drops the front end's connection and what it still had queued.
  void End() {
    if (!conn) return;
    conn.reset();
    TellGone();
    std::lock_guard<std::mutex> l(m);
    live = 0;
    shut = false;
    out.clear();
    out_bytes = 0;
    sent = 0;
    closing = false;
    serving = 0;
  }

  void PostToOwner(std::function<void(State*)> fn) {
    std::shared_ptr<State> self = shared_from_this();
    post([self, fn = std::move(fn)]() {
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

  bool Answer(int number, const RelayCommand& c, const json::Value& result,
              const std::string& error) {
    std::string frame;
    try {
      json::Value msg = json::Value::object();
      msg["id"] = c.id;
      if (error.empty()) {
        msg["result"] = result.is_object() ? result : json::Value::object();
      } else {
        msg["error"] = json::Value{{"code", -32000}, {"message", error}};
      }
      if (!c.session.empty()) msg["sessionId"] = c.session;
      const std::optional<std::string> text = json::Write(msg);
      if (!text) return Lost(number);
      frame = websocket::Frame(websocket::kText, *text);
    } catch (const std::bad_alloc&) {
      return Lost(number);
    }
    return Enqueue(number, std::move(frame));
  }

  // A message too big to hold: the front end would wait for it, so it
  // loses its connection instead.
  bool Lost(int number) {
    LOG(ERROR) << "developer tools: a message too big to hold closed the front end's connection";
    Shut(number);
    return false;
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
  if (!s.StartSockets()) {
    s.listener.reset();
    s.wake_in.reset();
    s.wake_out.reset();
    return false;
  }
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
  std::string frame;
  try {
    json::Value msg = json::Value::object();
    msg["method"] = method;
    msg["params"] = params;
    if (session != s.root) msg["sessionId"] = session;
    const std::optional<std::string> text = json::Write(msg);
    if (!text) return s.Lost(s.connection);
    frame = websocket::Frame(websocket::kText, *text);
  } catch (const std::bad_alloc&) {
    return s.Lost(s.connection);
  }
  if (method == "Target.detachedFromTarget") s.children.erase(json::Str(params, "sessionId"));
  return s.Enqueue(s.connection, std::move(frame));
}

void DevToolsRelay::Stop() {
  State& s = *s_;
  if (s.stopped) return;
  s.stopped = true;
  if (!s.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> l(s.m);
    s.stop = true;
  }
  s.Wake();
  s.thread.join();
  s.listener.reset();
  s.wake_in.reset();
  s.wake_out.reset();
}

}  // namespace cef_internal
