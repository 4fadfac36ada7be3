/*
 * Tests the process helpers against the live system: finding a running process by executable name,
 * starting a command line and optionally waiting for it, pinging a host within a timeout, and
 * resolving a host name into a linked list of ping results. The running test executable serves as
 * the one process certain to exist. TimedPing wraps PingHost with a wall-clock measurement, so the
 * tests can check both the returned value and whether the call waited out its timeout. The
 * resolver tests flush the DNS cache before a lookup and skip the success case when no flush is
 * possible.
 */
#include "base/process_util.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/string_util.h"
#include "test_util.h"

namespace {

// Returns the text after the last backslash of the module path; with no backslash, rfind gives
// npos and npos + 1 wraps to 0, so the whole path comes back.
std::wstring OwnExeName() {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path = module;
  return path.substr(path.rfind(L'\\') + 1);
}

// Dropping the first letter must stop the match, so names are compared whole; an empty name
// matches nothing, and a non-empty second argument still finds the process.
TEST(FindProcessByName, MatchesIgnoringAsciiCase) {
  const std::wstring own = OwnExeName();
  EXPECT_TRUE(base::FindProcessByName(own, L""));
  EXPECT_TRUE(base::FindProcessByName(base::ToUpper(own), L""));
  EXPECT_TRUE(base::FindProcessByName(base::ToLower(own), L""));
  EXPECT_TRUE(base::FindProcessByName(own, L"module path wanted"));
  EXPECT_FALSE(base::FindProcessByName(L"TslGame-not-running.exe", L""));
  EXPECT_FALSE(base::FindProcessByName(own.substr(1), L""));  // whole names only
  EXPECT_FALSE(base::FindProcessByName(L"", L""));
}

TEST(RunCommandLine, StartsAndWaits) {
  testutil::TempDir dir;
  // With wait set, the command's output exists once the call returns.
  EXPECT_TRUE(base::RunCommandLine(L"cmd.exe /c echo done> out.txt", dir.path(), true, true));
  EXPECT_EQ(testutil::ReadBytes(dir / L"out.txt"), "done\r\n");
  // A program that does not exist fails, and so does an empty command line even without waiting.
  EXPECT_FALSE(base::RunCommandLine(L"C:\\no\\such\\program.exe", L"", true, true));
  EXPECT_FALSE(base::RunCommandLine(L"", L"", true, false));
}

// Milliseconds a call of PingHost took, and its result.
struct Timed {
  int result;
  DWORD elapsed;
};

// The tick difference is unsigned, so it stays correct even if the counter wraps between the two
// reads.
Timed TimedPing(const std::string& address, int timeout) {
  DWORD start = GetTickCount();
  int result = base::PingHost(address, timeout);
  return {result, GetTickCount() - start};
}

// With a 3000 ms timeout, the result must be a round-trip time under 1000 ms, and the whole call
// must take under 2500 ms, so it cannot have waited the timeout out.
TEST(PingHost, LoopbackAnswersFast) {
  for (const char* address : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(address);
    Timed ping = TimedPing(address, 3000);
    EXPECT_GE(ping.result, 0);
    EXPECT_LT(ping.result, 1000);
    EXPECT_LT(ping.elapsed, 2500u);
  }
}

// Each malformed address returns the timeout value itself (1000), and in under 500 ms, so the call
// gives up without waiting.
TEST(PingHost, BadAddressGivesTimeoutAtOnce) {
  for (const char* address : {"", "not an address!", "10.0.0.1;rm", "a..b/c", "1.2.3.4:80",
                              "\xD6\xD0", "999.1.1.1", "1.2.3.4.5", "256.0.0.1."}) {
    SCOPED_TRACE(address);
    Timed ping = TimedPing(address, 1000);
    EXPECT_EQ(ping.result, 1000);
    EXPECT_LT(ping.elapsed, 500u);
  }
}

TEST(PingHost, UnresolvableNameGivesTimeout) {
  // ".invalid" never resolves.
  EXPECT_EQ(base::PingHost("proxy.quorvale.invalid", 1000), 1000);
}

// With a flushed cache, the failed lookup prints a newline and then a non-zero code; without a
// flush, only the false result is checked. Either way no result is kept.
TEST(PingResolver, LoopbackAndUnresolvable) {
  base::CPingResolver resolver;
  if (resolver.FlushDnsCache()) {
    // A failed lookup prints its error code on a line of its own.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(resolver.ResolveAndPing(L"proxy.quorvale.invalid", 2, 1000));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[0], '\n');
    EXPECT_NE(base::StringToInt(printed.substr(1)), 0) << printed;
  } else {
    EXPECT_FALSE(resolver.ResolveAndPing(L"proxy.quorvale.invalid", 2, 1000));
  }
  EXPECT_EQ(resolver.GetFirstResult(), nullptr);

  if (!resolver.FlushDnsCache()) GTEST_SKIP() << "no DNS cache flush here";
  ASSERT_TRUE(resolver.ResolveAndPing(L"localhost", 2, 2000));
  const base::PingResult* first = resolver.GetFirstResult();
  ASSERT_NE(first, nullptr);
  // Localhost's first result is the loopback address with status 0 and its matching status text.
  EXPECT_STREQ(first->address_text, L"127.0.0.1");
  EXPECT_EQ(first->status, 0u);
  EXPECT_STREQ(first->status_text, L"The status was success");

  // Clear empties the list that GetFirstResult walks.
  resolver.Clear();
  EXPECT_EQ(resolver.GetFirstResult(), nullptr);
}

TEST(PingResolver, ResultListKeepsOrder) {
  base::CPingResolver resolver;
  // Status values are stored exactly as given, and the next pointers must walk them back in the
  // order they were added.
  for (unsigned long code : {11010ul, 0ul, 11003ul}) {
    base::PingResult record;
    record.status = code;
    resolver.AddResult(record);
  }
  std::vector<unsigned long> codes;
  for (const base::PingResult* r = resolver.GetFirstResult(); r; r = r->next) {
    codes.push_back(r->status);
  }
  EXPECT_EQ(codes, (std::vector<unsigned long>{11010, 0, 11003}));
}

}  // namespace
