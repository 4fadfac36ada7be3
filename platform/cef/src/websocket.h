// The server side of the WebSocket protocol, as far as the developer tools'
// front end needs it: the opening handshake, reading the client's masked
// frames (fragmented messages, ping, pong, close) and writing unmasked ones.
// No extensions are agreed, so every reserved bit must be clear. Pure
// functions and one reader object; the sockets are the relay's.
#pragma once

#include <cstdint>
#include <string>

namespace cef_internal {
namespace websocket {

// Largest message (all its fragments) a reader takes; longer ones end the
// connection with kTooBig.
const size_t kMaxMessage = 64u << 20;
// Largest opening request read before giving up on it.
const size_t kMaxRequest = 8192;

// Close codes.
enum CloseCode : uint16_t {
  kNormal = 1000,
  kProtocolError = 1002,
  kUnsupportedData = 1003,
  kNoStatus = 1005,
  kInvalidText = 1007,
  kTooBig = 1009,
};

enum Opcode : uint8_t {
  kContinuation = 0,
  kText = 1,
  kBinary = 2,
  kClose = 8,
  kPing = 9,
  kPong = 10,
};

// What the opening request asked for.
struct Request {
  std::string path;    // the request target, e.g. "/abc"
  std::string origin;  // empty without an Origin header
  std::string key;     // Sec-WebSocket-Key as sent
};

// Where the request ends ("\r\n\r\n" included); 0 while it is incomplete.
size_t RequestLength(const std::string& bytes);
// Reads an opening request (its bytes up to and with the empty line): a
// GET over HTTP/1.1 with Upgrade: websocket, Connection: Upgrade, version 13
// and a key of 16 bytes in base64. False for anything else.
bool ParseRequest(const std::string& text, Request* out);
// The Sec-WebSocket-Accept value for a key.
std::string AcceptValue(const std::string& key);
// The 101 answer that opens the connection for key.
std::string AcceptResponse(const std::string& key);
// An answer that refuses the request with an HTTP status and closes.
std::string RefuseResponse(int status, const char* reason);

// SHA-1 of bytes (20 bytes), which the handshake needs.
std::string Sha1(const std::string& bytes);
// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool IsUtf8(const std::string& bytes);

// One frame as the server writes it: FIN set, unmasked.
std::string Frame(Opcode opcode, const std::string& payload);
// A close frame with code (and no reason).
std::string CloseFrame(uint16_t code);

// Reads the client's frames from the bytes received so far and hands out
// whole messages and control frames. After a close frame it hands out
// nothing more; after an error, only the error again.
class Reader {
 public:
  enum Result {
    kNeedMore,  // nothing complete yet
    kMessage,   // *payload: a whole message; *opcode kText or kBinary
    kPingFrame,
    kPongFrame,
    kCloseFrame,  // *code: the peer's code (kNoStatus when none)
    kError,       // *code: the code to close with
  };
  void Feed(const char* data, size_t size);
  Result Next(std::string* payload, Opcode* opcode, uint16_t* code);
  // Bytes held, read but not yet handed out.
  size_t buffered() const { return buffer_.size() - start_; }

 private:
  Result Fail(uint16_t reason, uint16_t* code) {
    failed_ = reason;
    *code = reason;
    return kError;
  }
  std::string buffer_;
  size_t start_ = 0;     // first byte not yet read
  uint16_t failed_ = 0;  // the close code of an error
  bool closed_ = false;
  bool fragmented_ = false;  // a message's first fragment came, not its last
  Opcode message_opcode_ = kText;
  std::string message_;
};

}  // namespace websocket
}  // namespace cef_internal
