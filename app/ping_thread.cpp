/*
 * Pings each proxy of a host group on one worker thread and hands the delays, tagged with a
 * generation, to a sink. Request replaces any pending job and releases a semaphore with a maximum
 * count of 1, so requests made during a pass collapse into one next pass. Stop sets quit_ and an
 * event; the thread checks both between pings, and Stop joins the thread. Helpers pack dotted
 * addresses into a 32-bit value, build the proxy list sorted by delay, and find which list entry a
 * hosts file already points to.
 */
#include "app/ping_thread.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/process_util.h"
#include "base/string_util.h"
#include "optimize/hosts_mgr.h"

namespace quorvale {

uint32_t PackDottedAddress(const std::wstring& text) {
  std::vector<std::wstring> parts = base::SplitString(text, L".", true);
  uint32_t packed = 0;
  for (size_t i = 0; i < parts.size() && i < 4; ++i) {
    int value = 0;
    if (!base::TryStringToInt(parts[i], &value)) value = 0;
    packed |= (static_cast<uint32_t>(value) & 0xFFu) << (8 * i);
  }
  return packed;
}

std::wstring FormatPackedAddress(uint32_t packed) {
  // Unpacks in the same byte order, lowest byte first, so
  // FormatPackedAddress(PackDottedAddress(s)) returns s for an address whose parts are 0 to 255.
  return base::FormatWString(
      L"%d.%d.%d.%d", static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
      static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 24) & 0xFF));
}

std::wstring ProxyListText(const tagProxyData& proxy) {
  return base::FormatWString(L"%s(%d)", proxy.address, proxy.delay);
}

std::vector<ProxyListEntry> BuildProxyList(
    const std::vector<std::shared_ptr<tagProxyData>>& results) {
  std::vector<std::shared_ptr<tagProxyData>> sorted;
  for (const auto& result : results)
    if (result && IsDottedIPv4(result->address)) sorted.push_back(result);
  // Stable: proxies with equal delays keep the order they were pinged in.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::shared_ptr<tagProxyData>& a,
                      const std::shared_ptr<tagProxyData>& b) { return a->delay < b->delay; });
  std::vector<ProxyListEntry> entries;
  entries.reserve(sorted.size() + 1);
  // Entry 0 is always the "off" choice, and the sorted proxies follow it from index 1.
  entries.push_back({kProxyOffText, kProxyOffData});
  for (const auto& result : sorted)
    entries.push_back({ProxyListText(*result), PackDottedAddress(result->address)});
  return entries;
}

int FindHostsChoice(const std::vector<ProxyListEntry>& entries, const std::string& hosts_text,
                    const std::vector<std::wstring>& origin_hosts) {
  for (const std::wstring& host : origin_hosts) {
    std::wstring address = hosts::AddressOfHost(hosts_text, host);
    if (address.empty()) continue;
    // The first listed host with an address in the hosts text decides the result. A non-IPv4
    // address, or one not in the list, gives 0, the "off" entry.
    if (!IsDottedIPv4(address)) return 0;
    const uint32_t packed = PackDottedAddress(address);
    // The search starts at 1, so the "off" entry's data never counts as a match.
    for (size_t i = 1; i < entries.size(); ++i)
      if (entries[i].data == packed) return static_cast<int>(i);
    return 0;
  }
  return 0;
}

SPingThread::SPingThread(PingFunction ping, ResultSink sink)
    : ping_(ping ? std::move(ping) : PingFunction(&base::PingHost)), sink_(std::move(sink)) {}

SPingThread::~SPingThread() { Stop(); }

bool SPingThread::Open() {
  if (IsOpen()) return true;
  quit_ = false;
  // A maximum count of 1 is what collapses repeated requests into a single waiting pass.
  semaphore_.reset(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  quit_event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Both handles must be created. A partial success is released, so IsOpen stays false.
  if (IsOpen()) return true;
  semaphore_.reset();
  quit_event_.reset();
  return false;
}

bool SPingThread::Request(const tagHostItem& group, uint32_t generation) {
  if (!IsOpen()) return false;
  {
    std::lock_guard<std::mutex> hold(job_lock_);
    job_.generation = generation;
    job_.addresses.clear();
    for (const auto& proxy : group.proxies)
      if (proxy) job_.addresses.push_back(proxy->address);
    has_job_ = true;
  }
  // At most one pass waits; a request while one is pending only replaces
  // its job, so a failed release here is expected.
  ReleaseSemaphore(semaphore_.get(), 1, nullptr);
  if (!thread_) {
    try {
      // The thread is created on the first request only. If creating it throws, the request
      // reports false.
      thread_ = std::make_unique<std::thread>(&SPingThread::PingProc, this);
    } catch (const std::system_error&) {
      return false;
    }
  }
  return true;
}

void SPingThread::Stop() {
  // quit_ is set before the event, so a pass in progress stops at its next address, not only at
  // the next wait.
  quit_ = true;
  if (quit_event_.is_valid()) SetEvent(quit_event_.get());
  if (thread_) {
    if (thread_->joinable()) thread_->join();
    thread_.reset();
  }
  semaphore_.reset();
  quit_event_.reset();
  std::lock_guard<std::mutex> hold(job_lock_);
  // Any job still pending is dropped, so a later Open starts with nothing queued.
  has_job_ = false;
}

void SPingThread::PingProc() {
  const HANDLE handles[2] = {quit_event_.get(), semaphore_.get()};
  for (;;) {
    DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    // Anything but the semaphore (the quit event, or a wait that failed)
    // ends the thread.
    if (which != WAIT_OBJECT_0 + 1 || quit_) return;
    Job job;
    {
      std::lock_guard<std::mutex> hold(job_lock_);
      // A semaphore release whose job has already been taken finds has_job_ false and waits again.
      if (!has_job_) continue;
      // The lock is held only for this swap, so Request can queue the next job while a pass runs.
      job = std::move(job_);
      job_ = Job();
      has_job_ = false;
    }
    std::vector<std::shared_ptr<tagProxyData>> results;
    // A quit during a pass ends the thread without calling the sink, and the partial results are
    // dropped.
    if (!RunPass(job, &results)) return;
    if (sink_) sink_(job.generation, std::move(results));
  }
}

bool SPingThread::RunPass(const Job& job, std::vector<std::shared_ptr<tagProxyData>>* results) {
  for (const std::wstring& address : job.addresses) {
    if (quit_) return false;
    const std::string narrow = base::WideToMultiByte(address, 0);
    int delay = ping_(narrow, kPingTimeoutMs);
    // Failures (negative results) and replies slower than the timeout are both recorded as
    // kPingTimeoutMs, so every address gets a bounded delay.
    if (delay < 0 || delay > kPingTimeoutMs) delay = kPingTimeoutMs;
    auto record = std::make_shared<tagProxyData>();
    record->address = address;
    record->delay = delay;
    results->push_back(std::move(record));
  }
  return !quit_;
}

}  // namespace quorvale
