// Base64, URI escaping and MIME types.
#include "cef_parser.h"

#include <cctype>
#include <string>

#include "base/string_util.h"

namespace {

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CefString CefBase64Encode(const void* data, size_t data_size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string out;
  if (!p) return CefString();
  out.reserve((data_size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data_size; i += 3) {
    unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i < data_size) {
    unsigned v = p[i] << 16;
    if (i + 1 < data_size) v |= p[i + 1] << 8;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += (i + 1 < data_size) ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return CefString(out);
}

CefRefPtr<CefBinaryValue> CefBase64Decode(const CefString& data) {
  std::string in = data.ToString();
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : in) {
    if (c == '=') {
      ++pad;
      continue;
    }
    if (c == '\r' || c == '\n' || c == ' ') continue;
    int v = B64Value(c);
    if (v < 0 || pad) return nullptr;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (pad > 2) return nullptr;
  return CefBinaryValue::Create(out.data(), out.size());
}

CefString CefURIEncode(const CefString& text, bool use_plus) {
  std::string in = text.ToString();
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : in) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
        c == '\'' || c == '(' || c == ')') {
      out += static_cast<char>(c);
    } else if (c == ' ' && use_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return CefString(out);
}

CefString CefURIDecode(const CefString& text, bool convert_to_utf8,
                       cef_uri_unescape_rule_t unescape_rule) {
  std::string in = text.ToString();
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%' && i + 2 < in.size()) {
      int h = HexValue(in[i + 1]), l = HexValue(in[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    if (c == '+' && (unescape_rule & UU_REPLACE_PLUS_WITH_SPACE)) c = ' ';
    out += c;
  }
  return CefString(out);
}

CefString CefGetMimeType(const CefString& extension) {
  std::string e = base::ToLower(extension.ToString());
  static const struct {
    const char* ext;
    const char* mime;
  } kTable[] = {
      {"html", "text/html"},        {"htm", "text/html"},
      {"css", "text/css"},          {"js", "application/javascript"},
      {"json", "application/json"}, {"txt", "text/plain"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
      {"xml", "text/xml"},          {"webp", "image/webp"},
  };
  for (const auto& row : kTable) {
    if (e == row.ext) return CefString(row.mime);
  }
  return CefString();
}
