// JSON reading and writing. Strings are UTF-8; \u escapes (with surrogate
// pairs) become UTF-8. Nesting is bounded so hostile input can't exhaust the
// stack.
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cef_internal {
namespace json {

namespace {
const Value& Null() {
  static const Value null;
  return null;
}
const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}
void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

Value Value::Array() {
  Value v;
  v.type_ = kArray;
  return v;
}

Value Value::Object() {
  Value v;
  v.type_ = kObject;
  return v;
}

int Value::Int(int fallback) const {
  if (type_ != kNumber || !(number_ >= -2147483648.0 && number_ <= 2147483647.0)) return fallback;
  return static_cast<int>(number_);
}

const std::string& Value::Str() const { return type_ == kString ? string_ : EmptyString(); }

const Value& Value::operator[](const char* key) const {
  if (type_ != kObject) return Null();
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return items_[i];
  }
  return Null();
}

const Value& Value::operator[](size_t index) const {
  if (type_ != kArray || index >= items_.size()) return Null();
  return items_[index];
}

bool Value::Has(const char* key) const {
  if (type_ != kObject) return false;
  for (const auto& k : keys_) {
    if (k == key) return true;
  }
  return false;
}

size_t Value::size() const { return type_ == kArray || type_ == kObject ? items_.size() : 0; }

Value& Value::Set(const std::string& key, Value v) {
  if (type_ != kObject) *this = Object();
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      items_[i] = std::move(v);
      return *this;
    }
  }
  keys_.push_back(key);
  items_.push_back(std::move(v));
  return *this;
}

Value& Value::Push(Value v) {
  if (type_ != kArray) *this = Array();
  items_.push_back(std::move(v));
  return *this;
}

void Quote(const std::string& s, std::string& out) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void Value::WriteTo(std::string& out) const {
  switch (type_) {
    case kNull:
      out += "null";
      break;
    case kBool:
      out += bool_ ? "true" : "false";
      break;
    case kNumber: {
      char buf[32];
      if (!std::isfinite(number_))
        snprintf(buf, sizeof buf, "0");
      else if (number_ == std::floor(number_) && std::fabs(number_) < 9e15)
        snprintf(buf, sizeof buf, "%.0f", number_);
      else
        snprintf(buf, sizeof buf, "%.17g", number_);
      out += buf;
      break;
    }
    case kString:
      Quote(string_, out);
      break;
    case kArray:
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        items_[i].WriteTo(out);
      }
      out += ']';
      break;
    case kObject:
      out += '{';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        Quote(keys_[i], out);
        out += ':';
        items_[i].WriteTo(out);
      }
      out += '}';
      break;
  }
}

std::string Value::Write() const {
  std::string out;
  WriteTo(out);
  return out;
}

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  bool Document(Value* out) {
    if (!Parse(out, 0)) return false;
    Space();
    return p_ == s_.size();
  }

 private:
  static const int kMaxDepth = 200;

  void Space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }
  bool Literal(const char* word) {
    size_t n = strlen(word);
    if (s_.compare(p_, n, word) != 0) return false;
    p_ += n;
    return true;
  }
  bool Hex4(uint32_t& v) {
    if (p_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        return false;
    }
    return true;
  }
  bool String(std::string& out) {
    if (p_ >= s_.size() || s_[p_] != '"') return false;
    ++p_;
    for (;;) {
      size_t run = p_;
      while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' &&
             static_cast<unsigned char>(s_[run]) >= 0x20)
        ++run;
      out.append(s_, p_, run - p_);
      p_ = run;
      if (p_ >= s_.size()) return false;
      char c = s_[p_++];
      if (c == '"') return true;
      if (c != '\\') return false;  // a raw control character
      if (p_ >= s_.size()) return false;
      char e = s_[p_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo;
            if (s_.compare(p_, 2, "\\u") == 0) {
              p_ += 2;
              if (!Hex4(lo)) return false;
              if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              } else {
                AppendUtf8(0xFFFD, out);
                cp = lo;
              }
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          AppendUtf8(cp, out);
          break;
        }
        default:
          return false;
      }
    }
  }
  bool Number(double& out) {
    size_t start = p_;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    size_t digits = p_;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
    if (p_ == digits) return false;
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      size_t frac = p_;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
      if (p_ == frac) return false;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      size_t exp = p_;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
      if (p_ == exp) return false;
    }
    std::string text = s_.substr(start, p_ - start);
    out = strtod(text.c_str(), nullptr);
    return true;
  }
  // Right after "{" or "[": true (and past it) when |close| follows at once.
  bool EmptyList(char close) {
    Space();
    if (p_ < s_.size() && s_[p_] == close) {
      ++p_;
      return true;
    }
    return false;
  }
  // After a member or element: "," (|more| true) or |close| (|more| false);
  // false for anything else.
  bool AfterItem(char close, bool* more) {
    Space();
    if (p_ >= s_.size()) return false;
    const char c = s_[p_++];
    *more = c == ',';
    return c == ',' || c == close;
  }
  bool Parse(Value* v, int depth) {
    if (depth > kMaxDepth) return false;
    Space();
    if (p_ >= s_.size()) return false;
    char c = s_[p_];
    if (c == '{') {
      ++p_;
      *v = Value::Object();
      if (EmptyList('}')) return true;
      for (bool more = true; more;) {
        Space();
        std::string key;
        if (!String(key)) return false;
        Space();
        if (p_ >= s_.size() || s_[p_] != ':') return false;
        ++p_;
        Value item;
        if (!Parse(&item, depth + 1)) return false;
        v->keys_.push_back(std::move(key));
        v->items_.push_back(std::move(item));
        if (!AfterItem('}', &more)) return false;
      }
      return true;
    }
    if (c == '[') {
      ++p_;
      *v = Value::Array();
      if (EmptyList(']')) return true;
      for (bool more = true; more;) {
        Value item;
        if (!Parse(&item, depth + 1)) return false;
        v->items_.push_back(std::move(item));
        if (!AfterItem(']', &more)) return false;
      }
      return true;
    }
    if (c == '"') {
      std::string s;
      if (!String(s)) return false;
      *v = Value(std::move(s));
      return true;
    }
    if (Literal("true")) {
      *v = Value(true);
      return true;
    }
    if (Literal("false")) {
      *v = Value(false);
      return true;
    }
    if (Literal("null")) {
      *v = Value();
      return true;
    }
    double n;
    if (!Number(n)) return false;
    *v = Value(n);
    return true;
  }

  const std::string& s_;
  size_t p_ = 0;
};

bool Parse(const std::string& text, Value* out) { return Parser(text).Document(out); }

}  // namespace json
}  // namespace cef_internal
