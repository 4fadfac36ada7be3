// JSON of the browser engine's debugging protocol: the library's value
// (nlohmann::json), read with bounds fit for what another process sends, and
// null-safe accessors so a missing member reads as null, "", 0 or false.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace cef_internal {
namespace json {

typedef nlohmann::json Value;

// Deepest nesting of arrays and objects a message may have.
const int kMaxDepth = 200;

// Reads one message. False on malformed text, invalid UTF-8 or nesting
// deeper than kMaxDepth (out is then null). A \u escape of a lone surrogate
// reads as U+FFFD, so every string read is valid UTF-8.
bool Parse(const std::string& text, Value* out);
// The value as JSON text; invalid UTF-8 in strings becomes U+FFFD. None
// when the text can't be held (memory ran out).
std::optional<std::string> Write(const Value& v);

// Member of an object or element of an array; null when absent or when v is
// of another type.
const Value& At(const Value& v, const char* key);
const Value& At(const Value& v, size_t index);
inline const Value& At(const Value& v, int index) {
  return At(v, index < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(index));
}
bool Has(const Value& v, const char* key);
// Elements of an array or members of an object; 0 for anything else.
size_t Size(const Value& v);
// The value when it has that type, otherwise "", fallback or false.
const std::string& Str(const Value& v);
const std::string& Str(const Value& v, const char* key);
int Int(const Value& v, int fallback = 0);
int Int(const Value& v, const char* key);
double Number(const Value& v, double fallback = 0);
bool Bool(const Value& v);
bool Bool(const Value& v, const char* key);

}  // namespace json
}  // namespace cef_internal
