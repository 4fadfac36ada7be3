// A small JSON value with a reader and a writer, for the messages of the
// browser engine's debugging protocol.
#pragma once

#include <string>
#include <vector>

namespace cef_internal {
namespace json {

class Value {
 public:
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };

  Value() {}
  Value(bool b) : type_(kBool), bool_(b) {}
  Value(int n) : type_(kNumber), number_(n) {}
  Value(double n) : type_(kNumber), number_(n) {}
  Value(const char* s) : type_(kString), string_(s) {}
  Value(std::string s) : type_(kString), string_(std::move(s)) {}
  static Value Array();
  static Value Object();

  Type type() const { return type_; }
  bool IsNull() const { return type_ == kNull; }
  // The value when it has that type, otherwise the fallback.
  bool Bool(bool fallback = false) const { return type_ == kBool ? bool_ : fallback; }
  double Number(double fallback = 0) const { return type_ == kNumber ? number_ : fallback; }
  int Int(int fallback = 0) const;
  // Empty when not a string.
  const std::string& Str() const;
  // Member or element; a null value when absent or of another type.
  const Value& operator[](const char* key) const;
  const Value& operator[](size_t index) const;
  bool Has(const char* key) const;
  size_t size() const;
  const std::vector<std::string>& keys() const { return keys_; }

  // Builders; Set replaces a member of that name. On a value of another type
  // they first turn it into an object or an array.
  Value& Set(const std::string& key, Value v);
  Value& Push(Value v);

  std::string Write() const;

 private:
  void WriteTo(std::string& out) const;
  friend class Parser;
  Type type_ = kNull;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<std::string> keys_;  // objects: member names, in order
  std::vector<Value> items_;       // array elements or member values
};

// False on malformed text (out is then unspecified).
bool Parse(const std::string& text, Value* out);

// The text quoted as a JSON string, UTF-8 kept as it is.
void Quote(const std::string& s, std::string& out);

}  // namespace json
}  // namespace cef_internal
