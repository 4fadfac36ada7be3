// Wire form of lists and process messages, and a small record reader/writer
// for the channel between the browser process and the renderer.
#pragma once

#include <string>

#include "cef_process_message.h"

namespace cef_internal {

// How deep lists may nest on the wire, the top list being the first level.
// The writer refuses what the reader would refuse, so a message that was sent
// is never dropped on arrival.
const int kMaxListLevels = 32;

// False when the list nests deeper than kMaxListLevels (nothing to send).
bool SerializeList(CefRefPtr<CefListValue> list, std::string& out);
// False on malformed input; the list is then left empty.
bool DeserializeList(const std::string& bytes, CefRefPtr<CefListValue> list);
// False when the arguments nest deeper than kMaxListLevels.
bool SerializeMessage(CefRefPtr<CefProcessMessage> message, std::string& out);
// None on malformed input; reads only the |size| bytes at |data|.
CefRefPtr<CefProcessMessage> DeserializeMessage(const char* data, size_t size);
inline CefRefPtr<CefProcessMessage> DeserializeMessage(const std::string& bytes) {
  return DeserializeMessage(bytes.data(), bytes.size());
}

struct Writer {
  std::string out;
  void U32(uint32_t v);
  void I32(int v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const std::string& b);
};

struct Reader {
  explicit Reader(const std::string& s) : in(s) {}
  const std::string& in;
  size_t pos = 0;
  bool U32(uint32_t& v);
  bool I32(int& v);
  bool Bytes(std::string& b);
};

}  // namespace cef_internal
