// A web server on a loopback address for the tests of the real page engine:
// pages by path (one page for every path when it has no others; a path
// ending in ".js" is a script, as workers need theirs to be), or every
// request held unanswered (a page that is still loading); it keeps every
// request it got with its headers, until destroyed.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"

namespace testutil {

class LoopbackServer {
 public:
  enum Mode { kAnswer, kHold };
  struct Request {
    std::string method, path;                    // the path with its query
    std::map<std::string, std::string> headers;  // by lower-case name
  };

  // Answers every path it has no page for with page; 404 when that is empty.
  // address: one of 127.0.0.0/8 ("127.0.0.2" is another site than the
  // usual one).
  explicit LoopbackServer(std::string page = std::string(), const char* address = "127.0.0.1")
      : LoopbackServer(std::move(page), kAnswer, address) {}
  LoopbackServer(std::string page, Mode mode, const char* address = "127.0.0.1")
      : page_(std::move(page)), address_(address), mode_(mode) {
    listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr(address);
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

  // The page at path (without its query); before the pages are asked for.
  void Add(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> l(m_);
    pages_[path] = std::move(body);
  }
  std::string origin() const { return "http://" + address_ + ":" + std::to_string(port_); }
  std::string url(const std::string& path = "/page") const { return origin() + path; }
  // How many requests came so far.
  int requests() const { return requests_.load(); }
  // Requests so far, in the order they came.
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  // Requests so far whose path starts with prefix.
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> l(m_);
    int n = 0;
    for (const Request& r : log_) n += r.path.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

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
      if (n <= 0) break;
      request.append(buf, n);
    }
    if (request.empty()) return;
    Request r = Parse(request.substr(0, request.find("\r\n\r\n")));
    std::string body;
    bool found = true;
    {
      std::lock_guard<std::mutex> l(m_);
      log_.push_back(r);
      auto page = pages_.find(r.path.substr(0, r.path.find('?')));
      if (page != pages_.end())
        body = page->second;
      else if (!page_.empty())
        body = page_;
      else
        found = false;
    }
    requests_.fetch_add(1);
    if (mode_ == kHold) {
      // Held until the client gives up or the server ends.
      while (!stop_) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) break;
      }
      return;
    }
    const std::string path = r.path.substr(0, r.path.find('?'));
    const bool script = path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0;
    std::string reply = std::string(found ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found") +
                        "\r\nContent-Type: " + (script ? "text/javascript" : "text/html") +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                        body;
    send(s, reply.data(), static_cast<int>(reply.size()), 0);
  }

  static Request Parse(const std::string& head) {
    Request r;
    size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
    r.method = first.substr(0, sp1);
    if (sp1 != std::string::npos) r.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (line_end != std::string::npos) {
      const size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string line = head.substr(start, line_end - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& ch : name) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      size_t value = colon + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      r.headers[name] = line.substr(value);
    }
    return r;
  }

  const std::string page_, address_;
  const Mode mode_;
  std::mutex m_;
  std::map<std::string, std::string> pages_;
  std::vector<Request> log_;
  base::ScopedWinsock winsock_;  // first in, last out: the listener closes before it ends
  base::ScopedSocket listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;
};

}  // namespace testutil
