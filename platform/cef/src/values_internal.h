// Wire form of lists and process messages, and a small record reader/writer
// for the channel between the browser process and the renderer.
#pragma once

#include <string>

#include "cef_process_message.h"

namespace cef_internal {

std::string SerializeList(CefRefPtr<CefListValue> list);
// False on malformed input (the list may then hold a part).
bool DeserializeList(const std::string& bytes, CefRefPtr<CefListValue> list);
std::string SerializeMessage(CefRefPtr<CefProcessMessage> message);
// None on malformed input.
CefRefPtr<CefProcessMessage> DeserializeMessage(const std::string& bytes);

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
