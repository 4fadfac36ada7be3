// WebSocket handshake and framing for the relay's one server connection.
#include "websocket.h"

#include <cstring>

#include "base/string_util.h"
#include "cef_parser.h"

namespace cef_internal {
namespace websocket {

namespace {

const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Whether a comma-separated header value lists token (any case).
bool HasToken(const std::string& value, const std::string& token) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    if (base::ToLower(Trim(value.substr(start, comma - start))) == token) return true;
    start = comma + 1;
  }
  return false;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// A key is 16 bytes in base64: 22 characters and "==".
bool ValidKey(const std::string& key) {
  if (key.size() != 24 || key[22] != '=' || key[23] != '=') return false;
  for (size_t i = 0; i < 22; ++i) {
    if (!IsBase64Char(key[i])) return false;
  }
  CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(key);
  return bytes && bytes->GetSize() == 16;
}

bool ValidCloseCode(uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  return code >= 1000 && code <= 1011 && code != 1004 && code != 1005 && code != 1006;
}

}  // namespace

std::string Sha1(const std::string& bytes) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::string m = bytes;
  uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (i * 8)) & 0xFF);
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(&m[block + i * 4]);
      w[i] = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
             static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      uint32_t t = Rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::string out;
  for (uint32_t v : h) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (i * 8)) & 0xFF);
  }
  return out;
}

bool IsUtf8(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more;
    uint32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else {
      return false;
    }
    if (n - i - 1 < more) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

size_t RequestLength(const std::string& bytes) {
  size_t end = bytes.find("\r\n\r\n");
  return end == std::string::npos ? 0 : end + 4;
}

bool ParseRequest(const std::string& text, Request* out) {
  *out = Request();
  size_t line_end = text.find("\r\n");
  if (line_end == std::string::npos || text.size() > kMaxRequest) return false;
  // "GET <target> HTTP/1.1"
  const std::string line = text.substr(0, line_end);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1 || line.compare(0, sp1, "GET") != 0 ||
      line.compare(sp2 + 1, std::string::npos, "HTTP/1.1") != 0) {
    return false;
  }
  Request r;
  r.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
  if (r.path.empty() || r.path[0] != '/' || r.path.find(' ') != std::string::npos) return false;
  bool upgrade = false, connection = false, version = false, has_key = false, has_origin = false;
  bool ended = false;
  size_t pos = line_end + 2;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return false;
    if (end == pos) {  // the empty line
      ended = true;
      break;
    }
    std::string header = text.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = header.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = base::ToLower(header.substr(0, colon));
    std::string value = Trim(header.substr(colon + 1));
    if (name == "upgrade") {
      upgrade = HasToken(value, "websocket");
    } else if (name == "connection") {
      connection = HasToken(value, "upgrade");
    } else if (name == "sec-websocket-version") {
      version = value == "13";
    } else if (name == "sec-websocket-key") {
      // One key only: a repeated header would leave it unclear.
      if (has_key) return false;
      has_key = true;
      r.key = value;
    } else if (name == "origin") {
      if (has_origin) return false;
      has_origin = true;
      r.origin = value;
    }
  }
  if (!ended || !upgrade || !connection || !version || !has_key || !ValidKey(r.key)) return false;
  *out = r;
  return true;
}

std::string AcceptValue(const std::string& key) {
  std::string digest = Sha1(key + kGuid);
  return CefBase64Encode(digest.data(), digest.size()).ToString();
}

std::string AcceptResponse(const std::string& key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         AcceptValue(key) + "\r\n\r\n";
}

std::string RefuseResponse(int status, const char* reason) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string Frame(Opcode opcode, const std::string& payload) {
  std::string out;
  out += static_cast<char>(0x80 | opcode);
  uint64_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(n);
  } else if (n <= 0xFFFF) {
    out += static_cast<char>(126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((n >> (i * 8)) & 0xFF);
  }
  out += payload;
  return out;
}

std::string CloseFrame(uint16_t code) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xFF);
  return Frame(kClose, payload);
}

void Reader::Feed(const char* data, size_t size) {
  if (failed_ || closed_) return;
  buffer_.append(data, size);
}

Reader::Result Reader::Next(std::string* payload, Opcode* opcode, uint16_t* code) {
  if (failed_) {
    *code = failed_;
    return kError;
  }
  if (closed_) return kNeedMore;
  for (;;) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer_.data()) + start_;
    const size_t avail = buffer_.size() - start_;
    if (avail < 2) break;
    const bool fin = (p[0] & 0x80) != 0;
    const int op = p[0] & 0x0F;
    // No extension was agreed: every reserved bit must be clear.
    if (p[0] & 0x70) return Fail(kProtocolError, code);
    // A client masks every frame.
    if (!(p[1] & 0x80)) return Fail(kProtocolError, code);
    if (op != kContinuation && op != kText && op != kBinary && op != kClose && op != kPing &&
        op != kPong) {
      return Fail(kProtocolError, code);
    }
    size_t header = 2;
    uint64_t length = p[1] & 0x7F;
    if (length == 126) {
      if (avail < 4) break;
      length = static_cast<uint64_t>(p[2]) << 8 | p[3];
      header = 4;
      if (length < 126) return Fail(kProtocolError, code);
    } else if (length == 127) {
      if (avail < 10) break;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | p[2 + i];
      header = 10;
      if (length >> 63 || length <= 0xFFFF) return Fail(kProtocolError, code);
    }
    const bool control = op >= kClose;
    if (control && (!fin || length > 125)) return Fail(kProtocolError, code);
    if (!control) {
      if ((op == kContinuation) != fragmented_) return Fail(kProtocolError, code);
      const size_t so_far = op == kContinuation ? message_.size() : 0;
      if (length > kMaxMessage - so_far) return Fail(kTooBig, code);
    }
    header += 4;  // the masking key
    if (avail < header || avail - header < length) break;
    const unsigned char* mask = p + header - 4;
    std::string data(reinterpret_cast<const char*>(p + header), static_cast<size_t>(length));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ mask[i % 4]);
    start_ += header + static_cast<size_t>(length);
    if (start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    }
    switch (op) {
      case kPing:
        *payload = std::move(data);
        return kPingFrame;
      case kPong:
        *payload = std::move(data);
        return kPongFrame;
      case kClose: {
        if (data.size() == 1) return Fail(kProtocolError, code);
        if (data.empty()) {
          *code = kNoStatus;
        } else {
          uint16_t got = static_cast<uint16_t>(static_cast<unsigned char>(data[0]) << 8 |
                                               static_cast<unsigned char>(data[1]));
          if (!ValidCloseCode(got)) return Fail(kProtocolError, code);
          if (!IsUtf8(data.substr(2))) return Fail(kInvalidText, code);
          *code = got;
        }
        payload->clear();
        closed_ = true;  // nothing comes after a close
        buffer_.clear();
        start_ = 0;
        return kCloseFrame;
      }
      default:
        break;
    }
    if (op != kContinuation) {
      message_opcode_ = static_cast<Opcode>(op);
      message_.clear();
    }
    message_ += data;
    if (!fin) {
      fragmented_ = true;
      continue;
    }
    fragmented_ = false;
    if (message_opcode_ == kText && !IsUtf8(message_)) return Fail(kInvalidText, code);
    *payload = std::move(message_);
    message_.clear();
    *opcode = message_opcode_;
    return kMessage;
  }
  // Read bytes are dropped now and then, not on every frame.
  if (start_ > 65536) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return kNeedMore;
}

}  // namespace websocket
}  // namespace cef_internal
