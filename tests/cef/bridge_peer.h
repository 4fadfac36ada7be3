// What the stand-ins for the engine bridge share: their settings from the
// environment and their connection back to the runtime, which waits on a
// loopback port for a line "TOKEN PID".
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2 before windows.h.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/scoped_handle.h"

namespace testutil {

// The variable's value; empty when it is unset or longer than the buffer.
inline std::string Env(const char* name) {
  char buf[1024] = {};
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Connects to the port in QV_BRIDGE_PORT and says who it is; invalid when
// it couldn't connect. Winsock must be started.
inline base::ScopedSocket ConnectToRuntime(const std::string& token) {
  base::ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(atoi(Env("QV_BRIDGE_PORT").c_str())));
  if (!s || connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return base::ScopedSocket();
  const std::string hello = token + " 4242\n";
  send(s.get(), hello.data(), static_cast<int>(hello.size()), 0);
  return s;
}

}  // namespace testutil
