#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ping_thread.h"
#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "fake_ping.h"

namespace quorvale {
namespace {

using Results = std::vector<std::shared_ptr<tagProxyData>>;

std::shared_ptr<tagProxyData> Proxy(const std::wstring& address, int delay = 0) {
  auto p = std::make_shared<tagProxyData>();
  p->address = address;
  p->delay = delay;
  return p;
}

tagHostItem Group(const std::vector<std::wstring>& addresses) {
  tagHostItem group;
  group.text = L"group";
  group.origin_hosts = {L"a.example", L"b.example"};
  for (const auto& a : addresses) group.proxies.push_back(Proxy(a));
  return group;
}

TEST(PackedAddressTest, PacksInMemoryByteOrder) {
  struct {
    const wchar_t* text;
    uint32_t packed;
    const wchar_t* back;
  } cases[] = {
      {L"1.2.3.4", 0x04030201u, L"1.2.3.4"},
      {L"127.0.0.1", 0x0100007Fu, L"127.0.0.1"},
      {L"0.0.0.0", 0u, L"0.0.0.0"},
      {L"255.255.255.255", 0xFFFFFFFFu, L"255.255.255.255"},
      {L"10.20.30.200", 0xC81E140Au, L"10.20.30.200"},
      // Empty parts are dropped, so a doubled dot still packs the four numbers.
      {L"1..2.3.4", 0x04030201u, L"1.2.3.4"},
      // Only the low 8 bits of a part count.
      {L"256.1.1.1", 0x01010100u, L"0.1.1.1"},
      // Parts after the fourth are ignored rather than shifted off.
      {L"1.2.3.4.5", 0x04030201u, L"1.2.3.4"},
      // A part that isn't a number counts as 0 instead of ending the program.
      {L"a.b.c.d", 0u, L"0.0.0.0"},
      {L"", 0u, L"0.0.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << static_cast<const void*>(c.text));
    EXPECT_EQ(c.packed, PackDottedAddress(c.text));
    EXPECT_EQ(c.back, FormatPackedAddress(c.packed));
  }
}

TEST(PackedAddressTest, RoundTripsEveryByteValue) {
  for (int v = 0; v < 256; ++v) {
    std::wstring text = std::to_wstring(v) + L"." + std::to_wstring(255 - v) + L"." +
                        std::to_wstring((v * 7) & 255) + L"." + std::to_wstring((v * 13) & 255);
    EXPECT_EQ(text, FormatPackedAddress(PackDottedAddress(text)));
  }
}

TEST(ProxyListTest, OffFirstThenAscendingDelayStable) {
  Results results = {Proxy(L"1.1.1.1", 300), Proxy(L"2.2.2.2", 1000), Proxy(L"3.3.3.3", 20),
                     Proxy(L"4.4.4.4", 300), Proxy(L"5.5.5.5", 1000), Proxy(L"3.3.3.3", 20)};
  std::vector<ProxyListEntry> list = BuildProxyList(results);
  std::vector<std::wstring> texts;
  for (const auto& e : list) texts.push_back(e.text);
  EXPECT_EQ((std::vector<std::wstring>{L"关闭", L"3.3.3.3(20)", L"3.3.3.3(20)", L"1.1.1.1(300)",
                                       L"4.4.4.4(300)", L"2.2.2.2(1000)", L"5.5.5.5(1000)"}),
            texts);
  EXPECT_EQ(kProxyOffData, list[0].data);
  EXPECT_EQ(PackDottedAddress(L"3.3.3.3"), list[1].data);
  EXPECT_EQ(PackDottedAddress(L"5.5.5.5"), list[6].data);
}

TEST(ProxyListTest, ManyEqualDelaysKeepPingOrder) {
  // A comparison that isn't a strict weak ordering may scramble or crash
  // here; the result must be exactly the ping order.
  Results results;
  for (int i = 0; i < 200; ++i)
    results.push_back(Proxy(L"10.0." + std::to_wstring(i / 100) + L"." + std::to_wstring(i % 100),
                            i % 3 == 0 ? 1000 : 50));
  std::vector<ProxyListEntry> list = BuildProxyList(results);
  ASSERT_EQ(201u, list.size());
  std::vector<std::wstring> expected;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 200; ++i)
      if ((i % 3 == 0) == (pass == 1))
        expected.push_back(
            base::FormatWString(L"10.0.%d.%d(%d)", i / 100, i % 100, i % 3 == 0 ? 1000 : 50));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], list[i + 1].text) << i;
}

TEST(ProxyListTest, LeavesOutTextThatIsNotAnAddress) {
  Results results = {Proxy(L"proxy.example", 5), Proxy(L"1.2.3", 5), Proxy(L"6.6.6.6", 7), nullptr};
  std::vector<ProxyListEntry> list = BuildProxyList(results);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(L"6.6.6.6(7)", list[1].text);
  EXPECT_EQ(1u, BuildProxyList({}).size());
}

TEST(HostsChoiceTest, FindsTheAddressTheHostsFileHolds) {
  std::vector<ProxyListEntry> list =
      BuildProxyList({Proxy(L"1.1.1.1", 10), Proxy(L"2.2.2.2", 20), Proxy(L"3.3.3.3", 30)});
  const std::vector<std::wstring> hosts = {L"a.example", L"b.example"};
  struct {
    const char* name;
    std::string text;
    int choice;
  } cases[] = {
      {"empty", "", 0},
      {"first host", "127.0.0.1 localhost\r\n2.2.2.2\t\ta.example\r\n", 2},
      {"second host only", "3.3.3.3\t\tb.example\n", 3},
      {"first host decides", "1.1.1.1\t\ta.example\r\n3.3.3.3\t\tb.example\r\n", 1},
      {"not listed", "9.9.9.9\t\ta.example\r\n", 0},
      {"not an address", "fe80::1 a.example\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.choice, FindHostsChoice(list, c.text, hosts));
  }
}

// Collects what the worker hands over.
class Sink {
 public:
  SPingThread::ResultSink Function() {
    return [this](uint32_t generation, Results results) {
      std::lock_guard<std::mutex> hold(lock_);
      passes_.push_back({generation, std::move(results)});
      cv_.notify_all();
    };
  }
  bool WaitFor(size_t count, int ms = 5000) {
    std::unique_lock<std::mutex> hold(lock_);
    return cv_.wait_for(hold, std::chrono::milliseconds(ms),
                        [&] { return passes_.size() >= count; });
  }
  std::vector<std::pair<uint32_t, Results>> passes() {
    std::lock_guard<std::mutex> hold(lock_);
    return passes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<std::pair<uint32_t, Results>> passes_;
};

TEST(PingThreadTest, PingsEachProxyOnceInListOrder) {
  FakePing ping;
  ping.delays = {{"127.0.0.1", 5}, {"127.0.0.3", 40}};
  Sink sink;
  SPingThread worker(ping.Function(), sink.Function());
  EXPECT_FALSE(worker.HasThread());
  ASSERT_TRUE(worker.Open());
  tagHostItem group = Group({L"127.0.0.3", L"127.0.0.1", L"127.0.0.2"});
  ASSERT_TRUE(worker.Request(group, 7));
  EXPECT_TRUE(worker.HasThread());
  ASSERT_TRUE(sink.WaitFor(1));
  auto passes = sink.passes();
  EXPECT_EQ(7u, passes[0].first);
  ASSERT_EQ(3u, passes[0].second.size());
  EXPECT_EQ(L"127.0.0.3", passes[0].second[0]->address);
  EXPECT_EQ(40, passes[0].second[0]->delay);
  EXPECT_EQ(5, passes[0].second[1]->delay);
  // No answer is listed as the time-out.
  EXPECT_EQ(kPingTimeoutMs, passes[0].second[2]->delay);
  EXPECT_EQ((std::vector<std::string>{"127.0.0.3", "127.0.0.1", "127.0.0.2"}), ping.order());
  // The worker pinged copies: the group's own records are untouched.
  for (const auto& p : group.proxies) EXPECT_EQ(0, p->delay);

  // A second request runs a second pass on the same thread.
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.1"}), 8));
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(8u, sink.passes()[1].first);
  worker.Stop();
  EXPECT_FALSE(worker.HasThread());
  EXPECT_FALSE(worker.IsOpen());
}

TEST(PingThreadTest, StopDuringAPassReturnsAfterThePingInProgress) {
  FakePing ping;
  // No proxy answers and none is let through: each ping lasts its time-out.
  base::ScopedHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(gate);
  ping.gate = gate.get();
  ping.gate_times_out = true;
  Sink sink;
  SPingThread worker(ping.Function(), sink.Function());
  ASSERT_TRUE(worker.Open());
  std::vector<std::wstring> many;
  for (int i = 1; i <= 10; ++i) many.push_back(L"127.0.0." + std::to_wstring(i));
  ASSERT_TRUE(worker.Request(Group(many), 1));
  ASSERT_TRUE(ping.WaitStarted());
  const DWORD start = GetTickCount();
  worker.Stop();
  const DWORD took = GetTickCount() - start;
  // The pass would last ten time-outs; Stop waits out only the one begun.
  EXPECT_LT(took, static_cast<DWORD>(2 * kPingTimeoutMs));
  EXPECT_EQ(1, ping.started.load());
  // The thread is joined, so nothing can arrive later: a pass cut short
  // hands nothing over.
  EXPECT_TRUE(sink.passes().empty());
}

TEST(PingThreadTest, StopWithoutRequestAndReopen) {
  FakePing ping;
  Sink sink;
  {
    SPingThread idle(ping.Function(), sink.Function());
    ASSERT_TRUE(idle.Open());
    idle.Stop();
    idle.Stop();
  }
  SPingThread worker(ping.Function(), sink.Function());
  // Not open: nothing can be requested.
  EXPECT_FALSE(worker.Request(Group({L"127.0.0.1"}), 1));
  EXPECT_FALSE(worker.HasThread());
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.1"}), 2));
  ASSERT_TRUE(sink.WaitFor(1));
  worker.Stop();
  EXPECT_FALSE(worker.Request(Group({L"127.0.0.1"}), 3));
  // Opened again, it pings again with a new thread.
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.1"}), 4));
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(4u, sink.passes()[1].first);
}

TEST(PingThreadTest, RequestWhilePendingReplacesTheJob) {
  FakePing ping;
  base::ScopedHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(gate);
  ping.gate = gate.get();
  Sink sink;
  SPingThread worker(ping.Function(), sink.Function());
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.1"}), 1));
  ASSERT_TRUE(ping.WaitStarted());
  // Both arrive while the first pass is held; only the last one is pinged.
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.2"}), 2));
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.3"}), 3));
  SetEvent(gate.get());
  ASSERT_TRUE(sink.WaitFor(2));
  // Passes come one after another: when this one is in, a pass for request
  // 2 would have been handed over before it.
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.4"}), 4));
  ASSERT_TRUE(sink.WaitFor(3));
  worker.Stop();
  auto passes = sink.passes();
  ASSERT_EQ(3u, passes.size());
  EXPECT_EQ(1u, passes[0].first);
  EXPECT_EQ(3u, passes[1].first);
  EXPECT_EQ(4u, passes[2].first);
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "127.0.0.3", "127.0.0.4"}), ping.order());
}

TEST(PingThreadTest, EmptyGroupGivesAnEmptyPass) {
  FakePing ping;
  Sink sink;
  SPingThread worker(ping.Function(), sink.Function());
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group({}), 5));
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_TRUE(sink.passes()[0].second.empty());
}

TEST(PingThreadTest, AFailedEchoIsListedWithTheTimeOut) {
  // The ping function gives back the time-out it was handed for every
  // failure; anything outside 0..time-out is no delay either.
  constexpr int kGivenBack = -2;
  const struct {
    const char* what;
    const char* address;
    int answer;  // kGivenBack: the time-out the function was handed
    int listed;
  } cases[] = {
      {"answered", "127.0.0.1", 7, 7},
      {"answered at once", "127.0.0.2", 0, 0},
      {"answered as the time-out ran out", "127.0.0.3", 1000, 1000},
      {"no reply", "127.0.0.4", kGivenBack, 1000},
      {"an echo reply that isn't a success", "127.0.0.5", kGivenBack, 1000},
      {"a reply later than the time-out", "127.0.0.6", 1001, 1000},
      {"an error code instead of a delay", "127.0.0.7", -1, 1000},
      {"a status number instead of a delay", "127.0.0.8", 11010, 1000},
  };
  FakePing ping;
  std::vector<std::wstring> addresses;
  for (const auto& c : cases) {
    if (c.answer != kGivenBack) ping.delays[c.address] = c.answer;
    addresses.push_back(base::MultiByteToWide(c.address, CP_ACP));
  }
  Sink sink;
  SPingThread worker(ping.Function(), sink.Function());
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group(addresses), 1));
  ASSERT_TRUE(sink.WaitFor(1));
  const Results results = sink.passes()[0].second;
  ASSERT_EQ(std::size(cases), results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(addresses[i], results[i]->address);
    EXPECT_EQ(cases[i].listed, results[i]->delay);
  }
  // Every ping was handed the one-second time-out.
  EXPECT_EQ(std::vector<int>(std::size(cases), 1000), ping.timeouts());
}

TEST(PingThreadTest, APassWhereEveryProxyTimesOutListsThemInPingOrder) {
  FakePing ping;  // nothing answers
  const std::vector<std::wstring> addresses = {L"127.0.0.9", L"127.0.0.2", L"127.0.0.30",
                                               L"127.0.0.1", L"127.0.1.5", L"127.0.0.2"};
  Sink sink;
  SPingThread worker(ping.Function(), sink.Function());
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group(addresses), 3));
  ASSERT_TRUE(sink.WaitFor(1));
  const std::vector<ProxyListEntry> list = BuildProxyList(sink.passes()[0].second);
  ASSERT_EQ(addresses.size() + 1, list.size());
  EXPECT_EQ(L"关闭", list[0].text);
  EXPECT_EQ(kProxyOffData, list[0].data);
  for (size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(addresses[i] + L"(1000)", list[i + 1].text);
    EXPECT_EQ(PackDottedAddress(addresses[i]), list[i + 1].data);
  }
}

TEST(PingThreadTest, RealPingOfLoopbackAnswers) {
  // The base library's ping against loopback, as the window uses it.
  Sink sink;
  SPingThread worker(PingFunction(), sink.Function());
  ASSERT_TRUE(worker.Open());
  ASSERT_TRUE(worker.Request(Group({L"127.0.0.1"}), 1));
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_GE(sink.passes()[0].second[0]->delay, 0);
  EXPECT_LT(sink.passes()[0].second[0]->delay, kPingTimeoutMs);
}

}  // namespace
}  // namespace quorvale
