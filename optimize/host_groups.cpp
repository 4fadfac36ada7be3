/*
 * Loads the built-in host-proxy XML from the program's resources and turns it into host groups
 * keyed by document position, dropping proxy texts that aren't plain dotted IPv4 addresses.
 * LoadXmlResource fills a pugixml document that ReadHostGroups then walks, and IsDottedIPv4
 * filters each proxy address.
 */
#include "optimize/host_groups.h"

namespace quorvale {

bool LoadXmlResource(pugi::xml_document* doc, const wchar_t* type, const wchar_t* name,
                     HMODULE module) {
  // Cleared first so that every early return below leaves |doc| empty.
  doc->reset();
  if (!module) module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return false;
  DWORD size = SizeofResource(module, info);
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data || size == 0) return false;
  // Resource memory is read-only and lives as long as the module: let pugixml copy it.
  pugi::xml_parse_result result = doc->load_buffer(data, size);
  if (!result) {
    doc->reset();
    return false;
  }
  return true;
}

bool IsDottedIPv4(const std::wstring& text) {
  int parts = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    size_t start = i;
    int value = 0;
    // At most four digits are read, so a long run never grows value far; a fourth digit then fails
    // the check below, as in "1000.1.1.1".
    while (i < n && text[i] >= L'0' && text[i] <= L'9' && i - start < 4) {
      value = value * 10 + (text[i] - L'0');
      ++i;
    }
    size_t digits = i - start;
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && text[start] == L'0') return false;
    ++parts;
    if (parts == 4) return i == n;
    if (i >= n || text[i] != L'.') return false;
    ++i;
  }
}

int ReadHostGroups(const pugi::xml_document& doc, HostGroupMap* groups) {
  int count = 0;
  pugi::xml_node root = doc.child(L"hostproxy");
  // Every child counts and takes the next key, even one with no host or proxy list.
  int32_t index = 0;
  for (pugi::xml_node element = root.first_child(); element; element = element.next_sibling()) {
    auto item = std::make_shared<tagHostItem>();
    item->text = element.attribute(L"text").as_string(L"");
    pugi::xml_node origin = element.first_child();
    for (pugi::xml_node host = origin.first_child(); host; host = host.next_sibling())
      item->origin_hosts.push_back(host.text().as_string(L""));
    pugi::xml_node proxy = origin.next_sibling();
    for (pugi::xml_node host = proxy.first_child(); host; host = host.next_sibling()) {
      std::wstring address = host.text().as_string(L"");
      // A text we can't ping or write into the hosts file is of no use.
      if (!IsDottedIPv4(address)) continue;
      auto data = std::make_shared<tagProxyData>();
      data->address = std::move(address);
      item->proxies.push_back(std::move(data));
    }
    groups->emplace(index, std::move(item));
    ++index;
    ++count;
  }
  return count;
}

}  // namespace quorvale
