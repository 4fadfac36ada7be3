// Reading is done by the library; before it, one pass over the text bounds
// the nesting and turns \u escapes of lone surrogates into U+FFFD, which the
// library would refuse (the message would be lost) and which are no valid
// UTF-8 either. No exception leaves this file.
#include "json.h"

#include <cmath>
#include <exception>

#include "base/string_util.h"

namespace cef_internal {
namespace json {

namespace {

const Value& Null() {
  static const Value null;
  return null;
}

int Hex4(const std::string& t, size_t at) {
  if (at + 4 > t.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = t[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Checks the nesting and writes the text with lone surrogate escapes
// replaced into *out (left empty when nothing needed replacing). False when
// the nesting is too deep; other faults are left for the library to find.
bool Prepare(const std::string& t, std::string* out) {
  int depth = 0;
  size_t copied = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '"') {
      for (++i; i < t.size() && t[i] != '"'; ++i) {
        if (t[i] != '\\') continue;
        if (i + 1 < t.size() && t[i + 1] == 'u') {
          int u = Hex4(t, i + 2);
          bool pair = base::IsHighSurrogate(u) && i + 7 < t.size() && t[i + 6] == '\\' &&
                      t[i + 7] == 'u' && base::IsLowSurrogate(Hex4(t, i + 8));
          if (pair) {
            i += 11;
            continue;
          }
          if (base::IsHighSurrogate(u) || base::IsLowSurrogate(u)) {
            out->append(t, copied, i - copied);
            out->append("\\ufffd");
            copied = i + 6;
            i += 5;
            continue;
          }
        }
        ++i;  // the escaped character
      }
    }
  }
  if (copied) out->append(t, copied, std::string::npos);
  return true;
}

}  // namespace

bool Parse(const std::string& text, Value* out) {
  *out = Value();
  std::string fixed;
  if (!Prepare(text, &fixed)) return false;
  try {
    Value v = Value::parse(fixed.empty() ? text : fixed, nullptr, false);
    if (v.is_discarded()) return false;
    *out = std::move(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> Write(const Value& v) {
  try {
    return v.dump(-1, ' ', false, Value::error_handler_t::replace);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const Value& At(const Value& v, const char* key) {
  if (!v.is_object()) return Null();
  auto it = v.find(key);
  return it == v.end() ? Null() : *it;
}

const Value& At(const Value& v, size_t index) {
  return v.is_array() && index < v.size() ? v[index] : Null();
}

bool Has(const Value& v, const char* key) { return v.is_object() && v.contains(key); }

size_t Size(const Value& v) { return v.is_array() || v.is_object() ? v.size() : 0; }

const std::string& Str(const Value& v) {
  static const std::string empty;
  return v.is_string() ? v.get_ref<const std::string&>() : empty;
}
const std::string& Str(const Value& v, const char* key) { return Str(At(v, key)); }

double Number(const Value& v, double fallback) {
  return v.is_number() ? v.get<double>() : fallback;
}

int Int(const Value& v, int fallback) {
  double n = Number(v, NAN);
  if (!(n >= -2147483648.0 && n <= 2147483647.0)) return fallback;
  return static_cast<int>(n);
}
int Int(const Value& v, const char* key) { return Int(At(v, key)); }

bool Bool(const Value& v) { return v.is_boolean() && v.get<bool>(); }
bool Bool(const Value& v, const char* key) { return Bool(At(v, key)); }

}  // namespace json
}  // namespace cef_internal
