// Stands in for the engine bridge in the DevTools client's tests: connects
// back with the token from its environment and answers commands. A
// "Test.late" command is answered only when the next command comes, just
// before that one's own answer. "Test.huge" {"size":N} sends an event of N
// bytes, then a small one, then its answer; "Test.hugeAnswer" {"size":N}
// is answered with a message of N bytes.
#include "bridge_peer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/scoped_handle.h"

namespace {

using testutil::Env;

// The command's id, read from its text; -1 when it has none.
int IdOf(const std::string& msg) {
  size_t at = msg.find("\"id\":");
  return at == std::string::npos ? -1 : atoi(msg.c_str() + at + 5);
}

// A number member of the command, read from its text; 0 when it has none.
size_t NumberOf(const std::string& msg, const char* name) {
  size_t at = msg.find(std::string("\"") + name + "\":");
  return at == std::string::npos ? 0 : strtoul(msg.c_str() + at + strlen(name) + 3, nullptr, 10);
}

bool SendAll(SOCKET s, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    int n = send(s, bytes.data() + off,
                 static_cast<int>(std::min<size_t>(bytes.size() - off, 1 << 20)), 0);
    if (n <= 0) return false;
    off += n;
  }
  return true;
}

// A message of exactly size bytes (and its NUL): head, a string of x's, tail.
std::string Sized(const std::string& head, const std::string& tail, size_t size) {
  std::string text = head;
  text.append(size - head.size() - tail.size(), 'x');
  text += tail;
  text += '\0';
  return text;
}

bool Reply(SOCKET s, int id, const std::string& which) {
  std::string text = "{\"id\":" + std::to_string(id) + ",\"result\":{\"which\":\"" + which + "\"}}";
  text += '\0';
  return send(s, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
}

}  // namespace

int wmain() {
  base::ScopedWinsock winsock;
  if (!winsock.succeeded()) return 1;
  std::string token = Env("FAKE_BRIDGE_TOKEN");
  if (token.empty()) token = Env("QV_BRIDGE_TOKEN");
  const base::ScopedSocket s = testutil::ConnectToRuntime(token);
  if (!s) return 2;
  std::string buf;
  int late = -1;
  char chunk[4096];
  for (;;) {
    int n = recv(s.get(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, n);
    size_t end;
    while ((end = buf.find('\0')) != std::string::npos) {
      std::string msg = buf.substr(0, end);
      buf.erase(0, end + 1);
      int id = IdOf(msg);
      if (msg.find("\"Test.late\"") != std::string::npos) {
        late = id;
        continue;
      }
      if (late >= 0) {
        Reply(s.get(), late, "late");
        late = -1;
        Sleep(200);
      }
      if (msg.find("\"Browser.close\"") != std::string::npos) return 0;
      if (msg.find("\"Test.huge\"") != std::string::npos) {
        SendAll(s.get(), Sized("{\"method\":\"Test.big\",\"params\":{\"data\":\"", "\"}}",
                               NumberOf(msg, "size")));
        SendAll(s.get(), std::string("{\"method\":\"Test.small\",\"params\":{}}") + '\0');
      }
      if (msg.find("\"Test.hugeAnswer\"") != std::string::npos) {
        SendAll(s.get(), Sized("{\"id\":" + std::to_string(id) + ",\"result\":{\"data\":\"", "\"}}",
                               NumberOf(msg, "size")));
        continue;
      }
      Reply(s.get(), id, "answer");
    }
  }
  return 0;
}
