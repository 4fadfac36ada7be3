// Running processes, starting programs and a one-shot ICMP ping.
#pragma once

#include <string>

struct sockaddr;

namespace base {

// True when a process runs whose executable name equals |name| ignoring ASCII
// case. With a non-empty |module_path| a match also needs its first module's
// path to be readable. An empty name gives false.
bool FindProcessByName(const std::wstring& name, const std::wstring& module_path);

// Starts the command line (cut to 4095 characters), optionally hidden and
// waiting for its end. False when it can't be started.
bool RunCommandLine(const std::wstring& command_line, const std::wstring& folder, bool hide,
                    bool wait);

// One ICMP echo to a dotted IPv4 address or host name. Returns the round-trip
// time in ms; any failure (bad or unresolvable address, no reply, a reply
// that isn't success) gives |timeout|.
int PingHost(const std::string& address, int timeout);

struct PingResult {
  unsigned long status = 0;
  wchar_t status_text[256] = {};
  wchar_t host_name[255] = {};
  wchar_t address_text[255] = {};
  PingResult* next = nullptr;
};

// Resolves a host name and pings every address it has; keeps one record per
// address that could be pinged.
class CPingResolver {
 public:
  CPingResolver() = default;
  ~CPingResolver();
  CPingResolver(const CPingResolver&) = delete;
  CPingResolver& operator=(const CPingResolver&) = delete;

  // |family|: 2 IPv4, 23 IPv6, 0 either. False when nothing was pinged.
  bool ResolveAndPing(const std::wstring& name, int family, int timeout = 1500);
  bool FlushDnsCache();
  // Pings one resolved IPv4 or IPv6 address; stores the reply's status.
  bool PingAddress(PingResult& record, const sockaddr* address, int timeout);

  const PingResult* GetFirstResult() const { return first_; }
  void AddResult(const PingResult& record);
  void Clear();

 private:
  PingResult* first_ = nullptr;
  PingResult* last_ = nullptr;
};

}  // namespace base
