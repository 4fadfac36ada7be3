// A web server on 127.0.0.1 for tests of the real page engine: it answers
// every request with one page, or holds every request unanswered (a page
// that is still loading), and counts the requests it got.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"

namespace testutil {

class LoopbackServer {
 public:
  enum Mode { kAnswer, kHold };

  explicit LoopbackServer(std::string page, Mode mode = kAnswer)
      : page_(std::move(page)), mode_(mode) {
    listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_.get(), 8);
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this]() {
      // Short waits: a closed listener does not end a blocked accept here.
      while (!stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener_.get(), &set);
        timeval tv = {0, 50000};
        if (select(0, &set, nullptr, nullptr, &tv) != 1) continue;
        base::ScopedSocket s(accept(listener_.get(), nullptr, nullptr));
        if (!s) return;
        // One thread a connection: the engine may open one it never uses.
        connections_.emplace_back(&LoopbackServer::Serve, this, std::move(s));
      }
    });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    for (auto& t : connections_) t.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(const std::string& path = "/page") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_.load(); }

 private:
  void Serve(base::ScopedSocket connection) {
    const SOCKET s = connection.get();
    DWORD timeout = 200;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    char buf[4096];
    std::string request;
    for (int waits = 0; !stop_ && request.find("\r\n\r\n") == std::string::npos && waits < 25;) {
      int n = recv(s, buf, sizeof buf, 0);
      if (n < 0 && WSAGetLastError() == WSAETIMEDOUT) {
        ++waits;
        continue;
      }
      if (n <= 0) return;
      request.append(buf, n);
    }
    if (request.empty()) return;
    requests_.fetch_add(1);
    if (mode_ == kHold) {
      // Held until the client gives up or the server ends.
      while (!stop_) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) break;
      }
      return;
    }
    std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(page_.size()) + "\r\n\r\n" + page_;
    send(s, reply.data(), static_cast<int>(reply.size()), 0);
  }

  std::string page_;
  Mode mode_;
  base::ScopedWinsock winsock_;  // first in, last out: the listener closes before it ends
  base::ScopedSocket listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;
};

}  // namespace testutil
