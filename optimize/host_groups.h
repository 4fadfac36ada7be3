// Host groups of the built-in host-proxy list: which host names to redirect
// and which proxy addresses may serve them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace quorvale {

// One candidate proxy.
struct tagProxyData {
  std::wstring address;  // dotted IPv4, no port
  int32_t delay = 0;     // ms of the last ping; 1000 when it failed, 0 before
};

// One host group.
struct tagHostItem {
  std::wstring text;                                   // display text
  std::vector<std::wstring> origin_hosts;              // host names redirected
  std::vector<std::shared_ptr<tagProxyData>> proxies;  // in document order
};

// Groups by their index in document order.
using HostGroupMap = std::map<int32_t, std::shared_ptr<tagHostItem>>;

// Type and name of the built-in host-proxy list.
inline constexpr wchar_t kHostProxyResType[] = L"CONFIG";
inline constexpr wchar_t kHostProxyResName[] = L"HOST_PROXY_CONFIG";

// Finds the resource |type|:|name| in |module| (null: the program) and parses
// it with pugixml's default options into |doc|. False when the resource is
// missing or doesn't parse; |doc| is then empty.
bool LoadXmlResource(pugi::xml_document* doc, const wchar_t* type, const wchar_t* name,
                     HMODULE module = nullptr);

// True for four decimal numbers 0-255 joined by dots, without leading zeros
// (which some parsers would take as octal) and without anything around them.
bool IsDottedIPv4(const std::wstring& text);

// Reads the groups of a host-proxy document into |groups|, by position: each
// child of `hostproxy` is a group, its first child the host names, the
// second the proxy addresses. A proxy that isn't a dotted IPv4 address is
// skipped. A key already present keeps its group. Returns the number of
// groups read.
int ReadHostGroups(const pugi::xml_document& doc, HostGroupMap* groups);

}  // namespace quorvale
