// Host acceleration without a window: the worker thread that pings the
// proxies of a host group, the proxy list it turns into, the packed
// addresses the list carries, and which entry the hosts file already holds.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"
#include "optimize/host_groups.h"

namespace quorvale {

// One ICMP echo: the round-trip time in ms, |timeout_ms| on any failure.
using PingFunction = std::function<int(const std::string& address, int timeout_ms)>;

// How long one proxy may take to answer; also the delay listed for a miss.
inline constexpr int kPingTimeoutMs = 1000;
// The first proxy entry, which stands for no proxy, and its item data.
inline constexpr wchar_t kProxyOffText[] = L"关闭";
inline constexpr uint32_t kProxyOffData = 0xFFFFFFFFu;

// Packs dotted text into the in-memory byte order of an IPv4 address: part i
// (empty parts dropped) in bits 8i..8i+7. Parts that aren't numbers count as
// 0 and parts after the fourth are ignored, so only dotted IPv4 text packs
// to its own address.
uint32_t PackDottedAddress(const std::wstring& text);
// The four bytes, lowest first, as "a.b.c.d".
std::wstring FormatPackedAddress(uint32_t packed);

// One entry of the proxy list.
struct ProxyListEntry {
  std::wstring text;
  uint32_t data = 0;
};

// A proxy's text in the proxy list: "address(delay)".
std::wstring ProxyListText(const tagProxyData& proxy);

// The proxy list for the results of one pass: "关闭" first, then each result
// as "address(delay)" in ascending order of delay, equal delays in the order
// pinged. Results whose address isn't dotted IPv4 are left out: their packed
// value would name another address.
std::vector<ProxyListEntry> BuildProxyList(
    const std::vector<std::shared_ptr<tagProxyData>>& results);

// The index in |entries| of the proxy that the hosts text holds for the
// group's host names (the first host name that has an entry decides); 0
// ("关闭") when it holds none or an address that isn't listed.
int FindHostsChoice(const std::vector<ProxyListEntry>& entries, const std::string& hosts_text,
                    const std::vector<std::wstring>& origin_hosts);

// The ping worker: one thread that waits for a request (a semaphore, count
// 0, maximum 1) or for the quit event, pings every proxy of a private copy of
// the requested group once, in list order, and hands the results with the
// request's generation to |sink| on the worker thread. Stop() interrupts a
// pass between two pings.
class SPingThread {
 public:
  // Called on the worker thread once per finished pass.
  using ResultSink =
      std::function<void(uint32_t generation, std::vector<std::shared_ptr<tagProxyData>> results)>;

  // An empty |ping| is the base library's ICMP ping.
  SPingThread(PingFunction ping, ResultSink sink);
  // Stops and joins the thread.
  ~SPingThread();
  SPingThread(const SPingThread&) = delete;
  SPingThread& operator=(const SPingThread&) = delete;

  // Creates the semaphore and the quit event. False when either can't be
  // made; nothing can be requested then.
  bool Open();
  // Queues a pass over the addresses of |group| as they are now, replacing a
  // pass not yet begun, and starts the thread on the first request. False
  // when the handles aren't open or the thread can't start.
  bool Request(const tagHostItem& group, uint32_t generation);
  // Sets the quit event and flag, joins the thread (at most the ping in
  // progress) and closes the handles. Safe to call more than once.
  void Stop();

  bool HasThread() const { return thread_ != nullptr; }
  bool IsOpen() const { return semaphore_.is_valid() && quit_event_.is_valid(); }

 private:
  struct Job {
    uint32_t generation = 0;
    std::vector<std::wstring> addresses;
  };

  // The thread's body: runs until the quit event is signalled.
  void PingProc();
  // One pass; false when it was cut short by the quit flag.
  bool RunPass(const Job& job, std::vector<std::shared_ptr<tagProxyData>>* results);

  PingFunction ping_;
  ResultSink sink_;
  base::ScopedHandle semaphore_;
  base::ScopedHandle quit_event_;
  std::atomic<bool> quit_{false};
  std::mutex job_lock_;
  bool has_job_ = false;
  Job job_;
  std::unique_ptr<std::thread> thread_;
};

}  // namespace quorvale
