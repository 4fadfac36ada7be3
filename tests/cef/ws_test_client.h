// A WebSocket client for the tests of the developer tools' relay: it opens
// the connection as the front end does and sends masked frames.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/scoped_handle.h"

namespace testutil {

// A WebSocket client of the tests' own on the loopback, standing in for the
// developer tools' front end.
class WsClient {
 public:
  // address: "127.0.0.1:<port>/<path>", as the relay gives it.
  explicit WsClient(const std::string& address) {
    size_t colon = address.find(':'), slash = address.find('/');
    port_ = atoi(address.c_str() + colon + 1);
    path_ = address.substr(slash);
  }
  // Connects; false when nothing listens.
  bool Connect() {
    s_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port_));
    // Long: a relay that keeps a client waiting shows as one that never
    // closed it (cut_off false), however busy the machine.
    DWORD timeout = 30000;
    setsockopt(s_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    return connect(s_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // Opens the connection with a request for path from origin; the answer's
  // status line ("HTTP/1.1 101 Switching Protocols"), empty when none came.
  std::string Open(const std::string& path, const std::string& origin = "devtools://devtools") {
    cut_off_ = false;
    if (!Connect()) return "";
    Send(OpeningRequest(path, origin));
    return ReadAnswer();
  }
  // The opening request for path from origin, as the front end sends it.
  static std::string OpeningRequest(const std::string& path,
                                    const std::string& origin = "devtools://devtools") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n" +
           "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nOrigin: " + origin +
           "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  }
  // The answer to an opening request sent: its status line, empty when none
  // came.
  std::string ReadAnswer() {
    cut_off_ = false;
    std::string head;
    char c;
    int got;
    while (head.find("\r\n\r\n") == std::string::npos && (got = recv(s_.get(), &c, 1, 0)) == 1)
      head += c;
    if (head.find("\r\n\r\n") == std::string::npos) cut_off_ = EndedByPeer(got);
    accept_ = head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n");
    return head.substr(0, head.find("\r\n"));
  }
  // Whether the last Open's answer stopped short because the relay closed
  // the connection (rather than the wait running out).
  bool cut_off() const { return cut_off_; }
  // Waits for the relay to end the connection, reading and dropping what
  // comes; false when the wait ran out first.
  bool WaitForEnd() {
    char buf[4096];
    int got;
    while ((got = recv(s_.get(), buf, sizeof buf, 0)) > 0) {
    }
    return EndedByPeer(got);
  }
  std::string Open() { return Open(path_); }
  const std::string& path() const { return path_; }
  bool accepted() const { return accept_ != std::string::npos; }
  void Send(const std::string& bytes) {
    send(s_.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
  }
  // A masked frame's bytes.
  static std::string MaskedFrame(int opcode, const std::string& payload) {
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    f += static_cast<char>(0x80 | payload.size());  // short payloads only
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(key, 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ key[i % 4]);
    return f;
  }
  void SendFrame(int opcode, const std::string& payload) { Send(MaskedFrame(opcode, payload)); }
  void SendText(const std::string& text) { SendFrame(1, text); }
  // The next frame from the relay as "<opcode> <payload>"; "" when the
  // connection ended or nothing came in time.
  std::string Receive(DWORD timeout_ms = 5000) {
    setsockopt(s_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
               sizeof timeout_ms);
    std::string head = Read(2);
    if (head.size() < 2) return "";
    uint64_t n = static_cast<unsigned char>(head[1]) & 0x7F;
    if (n >= 126) {
      std::string ext = Read(n == 126 ? 2 : 8);
      n = 0;
      for (unsigned char b : ext) n = n << 8 | b;
    }
    return std::to_string(static_cast<unsigned char>(head[0]) & 0x0F) + " " +
           Read(static_cast<size_t>(n));
  }
  // Whether bytes wait to be read, or the connection ended, within ms.
  bool Readable(DWORD ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s_.get(), &set);
    timeval tv = {0, static_cast<long>(ms) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
  }
  // Whether the relay ended the connection (after what it still sent).
  bool Ended() {
    for (int i = 0; i < 20; ++i) {
      std::string frame = Receive(500);
      if (frame.empty()) {
        char c;
        return recv(s_.get(), &c, 1, 0) <= 0;
      }
    }
    return false;
  }
  void Close() { s_.reset(); }
  // Closes the connection with a reset, not an orderly end.
  void Reset() {
    linger hard = {1, 0};
    setsockopt(s_.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    s_.reset();
  }
  SOCKET socket_handle() const { return s_.get(); }

 private:
  // A read that got an end (0) or a reset, not a time-out.
  static bool EndedByPeer(int got) {
    return got == 0 || (got < 0 && WSAGetLastError() != WSAETIMEDOUT);
  }
  std::string Read(size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
      int got = recv(s_.get(), buf, static_cast<int>(std::min(sizeof buf, n - out.size())), 0);
      if (got <= 0) break;
      out.append(buf, got);
    }
    return out;
  }
  base::ScopedSocket s_;
  int port_ = 0;
  std::string path_;
  size_t accept_ = std::string::npos;
  bool cut_off_ = false;
};

}  // namespace testutil
