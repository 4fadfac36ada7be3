// A ping double for the configuration window's tests: delays by address,
// records the order, and can hold each ping to stand for a slow network.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ping_thread.h"

namespace quorvale {

class FakePing {
 public:
  FakePing() = default;
  explicit FakePing(std::map<std::string, int> delays_by_address)
      : delays(std::move(delays_by_address)) {}

  // Addresses not listed answer with the time-out, as a failure does.
  std::map<std::string, int> delays;
  std::atomic<int> hold_ms{0};
  // When set, each ping waits until it is signalled (at most ten seconds).
  HANDLE gate = nullptr;
  std::atomic<int> started{0};

  PingFunction Function() {
    return [this](const std::string& address, int timeout) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        order_.push_back(address);
      }
      ++started;
      if (gate) WaitForSingleObject(gate, 10000);
      if (hold_ms) Sleep(hold_ms);
      auto it = delays.find(address);
      return it == delays.end() ? timeout : it->second;
    };
  }
  std::vector<std::string> order() {
    std::lock_guard<std::mutex> hold(lock_);
    return order_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> order_;
};

}  // namespace quorvale
