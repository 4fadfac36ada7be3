// CefString: UTF-16 text (wchar_t on Windows) with UTF-8 conversions.
#pragma once

#include <map>
#include <string>
#include <vector>

// Holds text as a std::wstring; constructors and setters taking char convert from UTF-8, those
// taking wchar_t copy as is, and a null pointer of either kind gives empty text.
class CefString {
 public:
  CefString() = default;
  CefString(const std::wstring& s) : str_(s) {}
  CefString(std::wstring&& s) : str_(std::move(s)) {}
  CefString(const wchar_t* s) : str_(s ? s : L"") {}
  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(const char* utf8) { FromString(utf8 ? std::string(utf8) : std::string()); }

  // Converts UTF-8; invalid sequences become U+FFFD.
  void FromString(const std::string& utf8);
  void FromWString(const std::wstring& s) { str_ = s; }
  // UTF-8 form; unpaired surrogates become U+FFFD.
  std::string ToString() const;
  std::wstring ToWString() const { return str_; }
  operator std::wstring() const { return str_; }

  const wchar_t* c_str() const { return str_.c_str(); }
  // length and size count wchar_t units, so a character outside the BMP counts 2 where wchar_t is
  // 16 bits.
  size_t length() const { return str_.length(); }
  size_t size() const { return str_.size(); }
  bool empty() const { return str_.empty(); }
  void clear() { str_.clear(); }
  // compare and the operators work unit by unit, so ordering in maps is by code value, not by
  // locale.
  int compare(const CefString& o) const { return str_.compare(o.str_); }

  CefString& operator=(const std::string& utf8) {
    FromString(utf8);
    return *this;
  }
  CefString& operator=(const char* utf8) {
    FromString(utf8 ? std::string(utf8) : std::string());
    return *this;
  }
  CefString& operator=(const std::wstring& s) {
    str_ = s;
    return *this;
  }
  CefString& operator=(const wchar_t* s) {
    str_ = s ? s : L"";
    return *this;
  }

  friend bool operator==(const CefString& a, const CefString& b) { return a.str_ == b.str_; }
  friend bool operator!=(const CefString& a, const CefString& b) { return a.str_ != b.str_; }
  friend bool operator<(const CefString& a, const CefString& b) { return a.str_ < b.str_; }

 private:
  std::wstring str_;
};

typedef std::vector<CefString> CefStringList;
typedef std::map<CefString, CefString> CefStringMap;
// A multimap keeps every value of a repeated key, as the request and response HeaderMap typedefs
// use it.
typedef std::multimap<CefString, CefString> CefStringMultimap;
