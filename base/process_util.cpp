#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/process_util.h"

#include <iphlpapi.h>
#include <icmpapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "base/scoped_handle.h"
#include "base/string_util.h"

namespace base {

namespace {

template <class Function>
bool Bind(HMODULE module, const char* name, Function* function) {
  *function = ModuleFunction<Function>(module, name);
  return *function != nullptr;
}

// The ICMP functions, loaded on the first ping rather than imported: most
// runs never ping, and an import would load iphlpapi at every start. The
// module stays loaded until exit.
struct IcmpApi {
  ScopedModule module;
  decltype(&::IcmpCreateFile) create = nullptr;
  decltype(&::Icmp6CreateFile) create6 = nullptr;
  decltype(&::IcmpCloseHandle) close = nullptr;
  decltype(&::IcmpSendEcho) send = nullptr;
  decltype(&::Icmp6SendEcho2) send6 = nullptr;
  bool ok = false;

  IcmpApi() : module(LoadLibraryW(L"iphlpapi.dll")) {
    HMODULE m = module.get();
    ok = m && Bind(m, "IcmpCreateFile", &create) && Bind(m, "Icmp6CreateFile", &create6) &&
         Bind(m, "IcmpCloseHandle", &close) && Bind(m, "IcmpSendEcho", &send) &&
         Bind(m, "Icmp6SendEcho2", &send6);
  }
};

// Null when iphlpapi or one of its functions is missing.
const IcmpApi* Icmp() {
  static const IcmpApi api;
  return api.ok ? &api : nullptr;
}

// IcmpCreateFile handles are closed by their own function; one exists only
// once the functions were loaded.
struct IcmpHandleTraits {
  using Type = HANDLE;
  static Type InvalidValue() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { Icmp()->close(h); }
};
using ScopedIcmp = ScopedGeneric<IcmpHandleTraits>;

// Only text that could be a host name is handed to the resolver.
bool LooksLikeHostName(const std::string& text) {
  if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-') return false;
  bool numeric = true;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
    numeric = numeric && ((c >= '0' && c <= '9') || c == '.');
  }
  // Digits and dots that aren't a valid address ("999.1.1.1") are a mistyped
  // address, not a name: looking them up would only wait on DNS.
  return !numeric;
}

// The last IPv4 address the name resolves to; false when there is none.
bool ResolveIPv4(const std::string& name, IPAddr* address) {
  ScopedWinsock winsock;
  if (!winsock.succeeded()) return false;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    *address = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    found = true;
  }
  freeaddrinfo(list);
  return found;
}

// The IPv6 echo reply; the cross headers lack it. The address part is packed.
#pragma pack(push, 1)
struct Ipv6AddressEx {
  USHORT port;
  ULONG flow_info;
  USHORT address[8];
  ULONG scope_id;
};
#pragma pack(pop)
struct Icmpv6EchoReply {
  Ipv6AddressEx address;
  ULONG status;
  unsigned int round_trip_time;
};

const char kEchoPayload[] = "Data Buffer";  // 12 bytes with its NUL

struct StatusText {
  unsigned long code;
  const wchar_t* text;
};

const StatusText kStatusTexts[] = {
    {0, L"The status was success"},
    {11001, L"The reply buffer was too small"},
    {11002, L"The destination network was unreachable"},
    {11003, L"The destination host was unreachable"},
    {11004, L"The destination protocol was unreachable"},
    {11005, L"The destination port was unreachable"},
    {11006, L"Insufficient IP resources were available"},
    {11007, L"A bad IP option was specified"},
    {11008, L"A hardware error occurred"},
    {11009, L"The packet was too big"},
    {11010, L"The request timed out"},
    {11011, L"A bad request"},
    {11012, L"A bad route"},
    {11013, L"The time to live (TTL) expired in transit"},
    {11014, L"The time to live expired during fragment reassembly"},
    {11015, L"A parameter problem"},
    {11016,
     L"Datagrams are arriving too fast to be processed and datagrams may have been discarded"},
    {11017, L"An IP option was too big"},
    {11018, L"A bad destination"},
    {11050, L"A general failure. This error can be returned for some malformed ICMP packets"},
};

void CopyInto(wchar_t* target, size_t capacity, const wchar_t* text) {
  wcsncpy_s(target, capacity, text, _TRUNCATE);
}

}  // namespace

bool FindProcessByName(const std::wstring& name, const std::wstring& module_path) {
  // An empty name names no program (a process still starting may show none).
  if (name.empty()) return false;
  const std::wstring wanted = ToUpper(name);
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.is_valid()) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (ToUpper(entry.szExeFile) != wanted) continue;
    if (module_path.empty()) return true;
    // Counts only when the process's first module can be read.
    ScopedHandle modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID));
    if (!modules.is_valid()) continue;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    if (Module32FirstW(modules.get(), &module)) return true;
  }
  return false;
}

bool RunCommandLine(const std::wstring& command_line, const std::wstring& folder, bool hide,
                    bool wait) {
  const size_t kSize = 4096;
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[kSize]());
  wcsncpy_s(buffer.get(), kSize, command_line.c_str(), _TRUNCATE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (hide) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(nullptr, buffer.get(), nullptr, nullptr, FALSE, 0, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (!started) return false;
  const ScopedProcessInformation child(process);
  if (wait && child.process) WaitForSingleObject(child.process.get(), INFINITE);
  return true;
}

int PingHost(const std::string& address, int timeout) {
  if (address.empty()) return timeout;
  IPAddr target = inet_addr(address.c_str());
  if (target == INADDR_NONE) {
    if (!LooksLikeHostName(address) || !ResolveIPv4(address, &target)) return timeout;
  }
  const IcmpApi* api = Icmp();
  if (!api) return timeout;
  ScopedIcmp icmp(api->create());
  if (!icmp.is_valid()) return timeout;
  const DWORD reply_size = sizeof(ICMP_ECHO_REPLY) + sizeof(kEchoPayload) + 8;
  std::unique_ptr<char[]> reply(new char[reply_size]());
  char payload[sizeof(kEchoPayload)];
  std::memcpy(payload, kEchoPayload, sizeof(payload));
  DWORD count = api->send(icmp.get(), target, payload, sizeof(payload), nullptr, reply.get(),
                          reply_size, timeout < 0 ? 0 : static_cast<DWORD>(timeout));
  if (count == 0) return timeout;
  const ICMP_ECHO_REPLY* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.get());
  // An "unreachable" or "TTL expired" answer is a reply too, but no delay.
  if (echo->Status != IP_SUCCESS) return timeout;
  return static_cast<int>(echo->RoundTripTime);
}

CPingResolver::~CPingResolver() { Clear(); }

bool CPingResolver::FlushDnsCache() {
  ScopedModule dnsapi(LoadLibraryW(L"dnsapi"));
  const auto flush = ModuleFunction<BOOL(WINAPI*)()>(dnsapi.get(), "DnsFlushResolverCache");
  return flush && flush() != FALSE;
}

bool CPingResolver::ResolveAndPing(const std::wstring& name, int family, int timeout) {
  Clear();
  if (!FlushDnsCache()) return false;
  ScopedWinsock winsock;
  if (!winsock.succeeded()) return false;
  ADDRINFOW hints = {};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* list = nullptr;
  if (GetAddrInfoW(name.c_str(), nullptr, &hints, &list) != 0 || !list) {
    std::printf("\n%i", WSAGetLastError());
    std::fflush(stdout);
    return false;
  }
  for (ADDRINFOW* entry = list; entry; entry = entry->ai_next) {
    if (!entry->ai_addr) continue;
    PingResult record;
    wchar_t host[NI_MAXHOST] = {};
    if (GetNameInfoW(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), host, NI_MAXHOST,
                     nullptr, 0, NI_NAMEREQD) == 0) {
      CopyInto(record.host_name, 255, host);
    } else {
      CopyInto(record.host_name, 255, L"unresolved");
    }
    wchar_t text[256] = {};
    DWORD text_length = 256;
    if (WSAAddressToStringW(entry->ai_addr, static_cast<DWORD>(entry->ai_addrlen), nullptr, text,
                            &text_length) == 0) {
      CopyInto(record.address_text, 255, text);
    } else {
      CopyInto(record.address_text, 255, family == AF_INET ? L"0.0.0.0" : L"::");
    }
    if (PingAddress(record, entry->ai_addr, timeout)) AddResult(record);
  }
  FreeAddrInfoW(list);
  return first_ != nullptr;
}

bool CPingResolver::PingAddress(PingResult& record, const sockaddr* address, int timeout) {
  if (!address) return false;
  const bool ipv4 = address->sa_family == AF_INET;
  const IcmpApi* api = Icmp();
  if (!api) return false;
  ScopedIcmp icmp(ipv4 ? api->create() : api->create6());
  if (!icmp.is_valid()) return false;
  char request[8] = {'q', 'u', 'o', 'r', 'v', 'a', 'l', 'e'};
  const DWORD kReplySize = 208;
  std::unique_ptr<char[]> reply(new char[kReplySize]());
  const DWORD wait = timeout < 0 ? 0 : static_cast<DWORD>(timeout);
  DWORD count = 0;
  unsigned long status = IP_GENERAL_FAILURE;
  if (ipv4) {
    const sockaddr_in* target = reinterpret_cast<const sockaddr_in*>(address);
    count = api->send(icmp.get(), target->sin_addr.s_addr, request, sizeof(request), nullptr,
                      reply.get(), kReplySize, wait);
    if (count > 0) status = reinterpret_cast<ICMP_ECHO_REPLY*>(reply.get())->Status;
  } else {
    sockaddr_in6 source = {};
    source.sin6_family = AF_INET6;
    sockaddr_in6 target;
    std::memcpy(&target, address, sizeof(target));
    count = api->send6(icmp.get(), nullptr, nullptr, nullptr, &source, &target, request,
                       sizeof(request), nullptr, reply.get(), kReplySize, wait);
    if (count > 0) status = reinterpret_cast<Icmpv6EchoReply*>(reply.get())->status;
  }
  if (count == 0) {
    // A failed send reports its IP status through the last error.
    DWORD error = GetLastError();
    if (error >= IP_STATUS_BASE && error <= IP_GENERAL_FAILURE) status = error;
  }
  record.status = status;
  CopyInto(record.status_text, 256, L"Check status code");
  for (const StatusText& row : kStatusTexts) {
    if (row.code == status) CopyInto(record.status_text, 256, row.text);
  }
  return true;
}

void CPingResolver::AddResult(const PingResult& record) {
  PingResult* copy = new PingResult(record);
  copy->next = nullptr;
  if (last_) {
    last_->next = copy;
  } else {
    first_ = copy;
  }
  last_ = copy;
}

void CPingResolver::Clear() {
  while (first_) {
    PingResult* next = first_->next;
    delete first_;
    first_ = next;
  }
  last_ = nullptr;
}

}  // namespace base
