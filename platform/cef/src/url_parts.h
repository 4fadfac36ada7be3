// The runtime's one way of taking an address apart.
#pragma once

#include <string>

namespace cef_internal {

// "scheme://user@host:port/path?query#fragment" in pieces.
struct UrlParts {
  std::string scheme;          // in lower case
  bool has_authority = false;  // "//" followed the scheme
  std::string user;            // before '@', without it; empty when none
  std::string host;            // as written; an IP literal with its brackets
  std::string port;            // with its ':'; empty when none
  std::string rest;            // from the first '/', '?' or '#' after the authority
};

// What a scheme starts with (a letter), what follows (letters, digits, '+',
// '-' and '.'), and a whole scheme.
inline bool IsSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsSchemeChar(char c) {
  return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
inline bool IsScheme(const std::string& text) {
  if (text.empty() || !IsSchemeStart(text[0])) return false;
  for (char c : text) {
    if (!IsSchemeChar(c)) return false;
  }
  return true;
}

// False when url starts with no scheme (a letter, then letters, digits, '+',
// '-' or '.', then ':'). Without an authority, rest is what follows the ':'.
bool SplitUrl(const std::string& url, UrlParts* parts);

}  // namespace cef_internal
