// The engine's bridge script on its own, with stand-ins for the program and
// the engine: the engine lives as long as the program's process, even when
// the program's end of the connection outlives it (Wine may keep it open)
// or stopped reading it.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "engine_bridge_script.h"
#include "engine_runtime.h"
#include "src/devtools_client.h"
#include "test_util.h"

namespace {

using testutil::ProcessAlive;
using testutil::ProcessesNaming;

// Waits up to |ms| for |done|.
template <class F>
bool WaitFor(F done, DWORD ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(50);
  }
  return true;
}

// The one Linux process whose command line names |marker|; 0 until there
// is one.
unsigned long TheProcessNaming(const std::string& marker) {
  std::vector<unsigned long> found = ProcessesNaming(marker);
  return found.size() == 1 ? found[0] : 0;
}

// A line of the connection, without its end.
std::string ReadLine(SOCKET s) {
  std::string line;
  char c = 0;
  while (recv(s, &c, 1, 0) == 1 && c != '\n') line += c;
  return line;
}

// The bridge is told its program's process as "<id> <start time>". The
// program's own start keeps the engine as long as that process lives; a
// start time that isn't the process's means the program is gone and another
// process took its id (even before the bridge started), so the engine ends
// while that process lives on and the connection stays open. The program is
// looked at whatever the bridge does: also while the engine floods a
// connection nobody reads (the program stopped, then died).
TEST(EngineBridge, EndsTheEngineWhenTheProgramIsGoneThoughItsConnectionStaysOpen) {
  base::ScopedWinsock winsock;
  ASSERT_TRUE(winsock.succeeded());
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir / L"engine_bridge.pl", kEngineBridgeScript));
  const std::string script = cef_internal::UnixPath(dir / L"engine_bridge.pl");
  const std::string profile = cef_internal::UnixPath(dir.path().substr(0, dir.path().size() - 1));
  ASSERT_FALSE(script.empty());

  struct Case {
    const char* what;
    bool reused;  // the start time given is not the owner's
    bool flood;   // the engine writes to the program for ever
  };
  for (const Case& c : {Case{"the program's own process", false, false},
                        Case{"a process that took the program's id", true, false},
                        Case{"a program that stopped reading a flood", false, true}}) {
    SCOPED_TRACE(c.what);
    int port = 0;
    base::ScopedSocket listener = testutil::BoundLoopbackSocket(&port);
    ASSERT_TRUE(listener);
    ASSERT_EQ(listen(listener.get(), 1), 0);

    // The program: a Linux process this test ends. The engine: another.
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount()) + (c.reused ? "-r" : "-o") +
                            (c.flood ? "f" : "");
    const std::string owner_marker = "qv-owner-" + tag, engine_marker = "qv-engine-" + tag;
    ASSERT_TRUE(testutil::StartLinuxProgram(
        L"/usr/bin/perl", testutil::Wide("/usr/bin/perl -e \"sleep 600\" " + owner_marker)));
    unsigned long owner = 0;
    ASSERT_TRUE(WaitFor([&]() { return (owner = TheProcessNaming(owner_marker)) != 0; }, 10000));
    unsigned long long start = 0;
    ASSERT_TRUE(cef_internal::LinuxProcessStart(owner, &start));
    if (c.reused) start += 1;

    const std::string token(32, 'a');
    SetEnvironmentVariableW(L"QV_BRIDGE_PORT", std::to_wstring(port).c_str());
    SetEnvironmentVariableW(L"QV_BRIDGE_TOKEN", testutil::Wide(token).c_str());
    SetEnvironmentVariableW(L"QV_BRIDGE_PROFILE", testutil::Wide(profile).c_str());
    SetEnvironmentVariableW(L"QV_BRIDGE_OWNER",
                            (std::to_wstring(owner) + L" " + std::to_wstring(start)).c_str());
    // The flood: the engine's answers (descriptor 4) as fast as they go.
    const std::string engine_script =
        c.flood ? "open(O,qq(>&=4)) or die;syswrite(O,q(x) x 65536) while 1" : "sleep 600";
    bool started = testutil::StartLinuxProgram(
        L"/usr/bin/perl", testutil::Wide("/usr/bin/perl " + script + " /usr/bin/perl -e \"" +
                                         engine_script + "\" " + engine_marker));
    for (const wchar_t* name :
         {L"QV_BRIDGE_PORT", L"QV_BRIDGE_TOKEN", L"QV_BRIDGE_PROFILE", L"QV_BRIDGE_OWNER"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
    ASSERT_TRUE(started);

    // The bridge connects back and says its token and the engine's process.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener.get(), &readable);
    timeval wait = {30, 0};
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
    base::ScopedSocket connection(accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(connection);
    std::string hello = ReadLine(connection.get());
    ASSERT_EQ(hello.substr(0, token.size() + 1), token + " ") << hello;
    unsigned long engine = strtoul(hello.c_str() + token.size() + 1, nullptr, 10);
    ASSERT_NE(engine, 0u);

    if (c.reused) {
      // The connection stays open and the process lives: the start time alone
      // tells the program is gone.
      EXPECT_TRUE(WaitFor([&]() { return !ProcessAlive(engine); }, 15000))
          << "the engine outlived the program whose id another process took";
      EXPECT_TRUE(ProcessAlive(owner));
    } else {
      ASSERT_TRUE(ProcessAlive(engine));
      // The engine is what the bridge started (once its exec is through; the
      // bridge's own command line names it too).
      EXPECT_TRUE(WaitFor(
          [&]() {
            std::vector<unsigned long> named = ProcessesNaming(engine_marker);
            return std::find(named.begin(), named.end(), engine) != named.end() &&
                   named.size() == 2;
          },
          10000));
      // While the program lives, so does the engine (a flood has filled the
      // connection by now: nothing here reads it).
      Sleep(1500);
      EXPECT_TRUE(ProcessAlive(engine));
      // The program goes; its connection stays open here.
      testutil::KillLinuxProcess(owner);
      EXPECT_TRUE(WaitFor([&]() { return !ProcessAlive(engine); }, 15000))
          << "the engine outlived the program";
    }
    EXPECT_TRUE(WaitFor([&]() { return ProcessesNaming(engine_marker).empty(); }, 15000))
        << "the bridge outlived the program";
    for (unsigned long left : ProcessesNaming(engine_marker)) testutil::KillLinuxProcess(left);
    if (ProcessAlive(owner)) testutil::KillLinuxProcess(owner);
  }
}

}  // namespace
