// A ping double for the configuration window's tests: delays by address,
// records the order and the time-outs asked for, and can hold each ping to
// stand for a slow network.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ping_thread.h"
#include "base/scoped_handle.h"

namespace quorvale {

class FakePing {
 public:
  FakePing() = default;
  explicit FakePing(std::map<std::string, int> delays_by_address)
      : delays(std::move(delays_by_address)) {}
  FakePing(const FakePing&) = delete;
  FakePing& operator=(const FakePing&) = delete;

  // What each address answers; addresses not listed give back the time-out,
  // as a ping without a reply does.
  std::map<std::string, int> delays;
  std::atomic<int> hold_ms{0};
  // When set, each ping waits until it is signalled (at most ten seconds).
  HANDLE gate = nullptr;
  // With a gate: a ping that isn't let through within the time-out it was
  // given ends then, as an echo without a reply does.
  std::atomic<bool> gate_times_out{false};
  std::atomic<int> started{0};

  PingFunction Function() {
    return [this](const std::string& address, int timeout) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        order_.push_back(address);
        timeouts_.push_back(timeout);
      }
      ++started;
      SetEvent(started_event_.get());
      if (gate) WaitForSingleObject(gate, gate_times_out ? static_cast<DWORD>(timeout) : 10000);
      if (hold_ms) Sleep(hold_ms);
      auto it = delays.find(address);
      return it == delays.end() ? timeout : it->second;
    };
  }
  // Waits until a ping has begun; false after five seconds.
  bool WaitStarted() { return WaitForSingleObject(started_event_.get(), 5000) == WAIT_OBJECT_0; }
  // Forgets the pings begun so far, so that WaitStarted waits for the next.
  void ResetStarted() {
    started = 0;
    ResetEvent(started_event_.get());
  }
  std::vector<std::string> order() {
    std::lock_guard<std::mutex> hold(lock_);
    return order_;
  }
  std::vector<int> timeouts() {
    std::lock_guard<std::mutex> hold(lock_);
    return timeouts_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> order_;
  std::vector<int> timeouts_;
  // Manual reset: stays signalled once the first ping has begun.
  base::ScopedHandle started_event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace quorvale
