// Addresses between the program and the Chromium engine: the program's own
// schemes travel on http origins under .invalid, Windows file addresses as
// Unix paths.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/string_util.h"
#include "cef_parser.h"
#include "chromium_engine.h"
#include "devtools_client.h"
#include "url_parts.h"

namespace cef_internal {

namespace {

const char kCarrierSuffix[] = ".scheme.invalid";

// Schemes the engine loads by itself.
bool EngineScheme(const std::string& scheme) {
  static const char* const kKnown[] = {
      "http",     "https",      "file",         "data",
      "about",    "chrome",     "blob",         "javascript",
      "ws",       "wss",        "ftp",          "view-source",
      "devtools", "filesystem", "chrome-error", "chrome-extension"};
  for (const char* k : kKnown) {
    if (scheme == k) return true;
  }
  return false;
}

// The host of a program address as the first labels of its carrier host.
// Lower-case letters, digits, '-' and a '.' between two other characters
// travel as they are; every other byte (an IP literal's brackets and
// colons, '_' itself) as '_' and two hex digits. "_" alone is the empty
// host.
std::string CarrierHost(const std::string& host) {
  if (host.empty()) return "_";
  std::string out;
  for (size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    const bool inner_dot =
        c == '.' && i > 0 && i + 1 < host.size() && host[i - 1] != '.' && host[i + 1] != '.';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || inner_dot) {
      out += c;
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "_%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// What an address's user, host and port are written with in a text (UTF-8
// bytes included).
bool IsAuthorityChar(char c) {
  return IsSchemeChar(c) || static_cast<unsigned char>(c) >= 0x80 ||
         (c != '\0' && std::strchr(":_@[]%~", c) != nullptr);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// And back; false for labels CarrierHost doesn't make.
bool HostFromCarrier(const std::string& labels, std::string* host) {
  host->clear();
  if (labels == "_") return true;
  for (size_t i = 0; i < labels.size(); ++i) {
    const char c = labels[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
      *host += c;
      continue;
    }
    if (c != '_' || i + 2 >= labels.size() || HexDigit(labels[i + 1]) < 0 ||
        HexDigit(labels[i + 2]) < 0)
      return false;
    *host += static_cast<char>(HexDigit(labels[i + 1]) * 16 + HexDigit(labels[i + 2]));
    i += 2;
  }
  return !host->empty();
}

}  // namespace

namespace {

std::string Escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '%' || c == '#' || c == '?') {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// "file:///C:/dir/a.html?x" -> ("C:/dir/a.html", "?x") and the like.
bool SplitFileUrl(const std::string& url, std::string* path, std::string* rest) {
  if (base::ToLower(url.substr(0, 8)) != "file:///") return false;
  size_t end = url.find_first_of("?#", 8);
  *path = CefURIDecode(url.substr(8, end == std::string::npos ? std::string::npos : end - 8), true,
                       UU_SPACES)
              .ToString();
  *rest = end == std::string::npos ? std::string() : url.substr(end);
  return true;
}

}  // namespace

std::string ToEngineUrl(const std::string& url) {
  // A Windows file address names the file by its Unix path for the engine.
  std::string file_path, file_rest;
  if (SplitFileUrl(url, &file_path, &file_rest) && file_path.size() >= 2 && file_path[1] == ':') {
    std::string unix_path = UnixPath(CefString(file_path).ToWString());
    if (!unix_path.empty()) return "file://" + Escape(unix_path) + file_rest;
  }
  UrlParts parts;
  if (!SplitUrl(url, &parts) || !parts.has_authority) return url;
  if (EngineScheme(parts.scheme) || parts.scheme.find('.') != std::string::npos) return url;
  std::string rest = parts.rest.empty() ? "/" : parts.rest;
  if (rest[0] != '/') rest = "/" + rest;
  std::string user = parts.user.empty() ? std::string() : parts.user + "@";
  return "http://" + user + CarrierHost(base::ToLower(parts.host)) + "." + parts.scheme +
         kCarrierSuffix + parts.port + rest;
}

std::string FromEngineUrl(const std::string& url) {
  std::string path, rest;
  if (SplitFileUrl(url, &path, &rest)) {
    if (path.size() >= 2 && path[1] == ':') return url;
    std::wstring dos = DosPath("/" + path);
    if (dos.size() < 3 || dos[1] != L':') return url;
    std::string windows = CefString(dos).ToString();
    for (char& c : windows) {
      if (c == '\\') c = '/';
    }
    return "file:///" + Escape(windows) + rest;
  }
  UrlParts parts;
  if (url.compare(0, 7, "http://") != 0 || !SplitUrl(url, &parts)) return url;
  const std::string& authority = parts.host;
  size_t suffix = sizeof kCarrierSuffix - 1;
  if (authority.size() <= suffix ||
      authority.compare(authority.size() - suffix, suffix, kCarrierSuffix) != 0) {
    return url;
  }
  std::string labels = authority.substr(0, authority.size() - suffix);
  size_t dot = labels.rfind('.');
  if (dot == std::string::npos) return url;
  std::string host, scheme = labels.substr(dot + 1);
  if (!IsScheme(scheme) || !HostFromCarrier(labels.substr(0, dot), &host)) return url;
  std::string user = parts.user.empty() ? std::string() : parts.user + "@";
  return scheme + "://" + user + host + parts.port + (parts.rest.empty() ? "/" : parts.rest);
}

std::string RewriteSchemeReferences(const std::string& text) {
  std::string out;
  size_t copied = 0, pos = 0;
  while ((pos = text.find("://", pos)) != std::string::npos) {
    size_t start = pos;
    while (start > 0 && IsSchemeChar(text[start - 1])) --start;
    // A scheme starts with a letter.
    while (start < pos && !IsSchemeStart(text[start])) ++start;
    // The authority: user, host (also an IP literal) and port.
    size_t host_end = pos + 3;
    while (host_end < text.size() && IsAuthorityChar(text[host_end])) ++host_end;
    // Only addresses in attributes, strings and url(): text that merely
    // mentions one is left as it reads.
    char before = start > 0 ? text[start - 1] : ' ';
    bool quoted =
        before == '"' || before == '\'' || before == '(' || before == '=' || before == '`';
    if (start < pos && quoted) {
      std::string url = text.substr(start, host_end - start);
      std::string mapped = ToEngineUrl(url + "/");
      if (mapped != url + "/") {
        mapped.pop_back();  // the "/" added to make an address
        out.append(text, copied, start - copied);
        out += mapped;
        copied = host_end;
      }
    }
    pos = host_end > pos + 3 ? host_end : pos + 3;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace cef_internal
