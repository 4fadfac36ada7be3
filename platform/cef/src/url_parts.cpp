#include "url_parts.h"

#include "base/string_util.h"

namespace cef_internal {

bool SplitUrl(const std::string& url, UrlParts* parts) {
  *parts = UrlParts();
  size_t colon = url.find(':');
  if (colon == std::string::npos || !IsScheme(url.substr(0, colon))) return false;
  parts->scheme = base::ToLower(url.substr(0, colon));
  if (url.compare(colon + 1, 2, "//") != 0) {
    parts->rest = url.substr(colon + 1);
    return true;
  }
  parts->has_authority = true;
  size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  parts->rest = end == std::string::npos ? std::string() : url.substr(end);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    parts->user = authority.substr(0, at);
    authority.erase(0, at + 1);
  }
  // An IP literal keeps its colons: a port comes after its "]".
  size_t host_end = 0;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    host_end = close == std::string::npos ? authority.size() : close + 1;
  }
  size_t port = authority.find(':', host_end);
  if (port != std::string::npos) {
    parts->port = authority.substr(port);
    authority.resize(port);
  }
  parts->host = authority;
  return true;
}

}  // namespace cef_internal
