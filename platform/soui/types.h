// Basic kit types: wide string, arrays, geometry, colours and reference counting.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace SOUI {

// The kit's wide string: a std::wstring with the few helpers the windows use.
class SStringW : public std::wstring {
 public:
  SStringW() = default;
  SStringW(const std::wstring& s) : std::wstring(s) {}
  SStringW(std::wstring&& s) : std::wstring(std::move(s)) {}
  // A null pointer gives the empty string.
  SStringW(const wchar_t* s) : std::wstring(s ? s : L"") {}
  SStringW(const wchar_t* s, size_t n) : std::wstring(s, n) {}
  SStringW(size_t n, wchar_t c) : std::wstring(n, c) {}

  operator const wchar_t*() const { return c_str(); }
  // Int indexes pick these rather than the pointer conversion.
  wchar_t& operator[](int i) { return std::wstring::operator[](static_cast<size_t>(i)); }
  const wchar_t& operator[](int i) const {
    return std::wstring::operator[](static_cast<size_t>(i));
  }
  wchar_t& operator[](size_t i) { return std::wstring::operator[](i); }
  const wchar_t& operator[](size_t i) const { return std::wstring::operator[](i); }

  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  void Empty() { clear(); }
  int CompareNoCase(const wchar_t* other) const;
  SStringW& MakeLower();
  SStringW Left(int n) const;
  SStringW Right(int n) const;
  SStringW Mid(int start, int n = -1) const;
  // Index of the text or -1.
  int Find(const wchar_t* text, int start = 0) const;
  SStringW& Trim();
  // Decimal, or hexadecimal with "0x"; 0 for text that is no number.
  int ToInt() const;
};

// Narrow counterpart, used for log lines.
class SStringA : public std::string {
 public:
  SStringA() = default;
  SStringA(const std::string& s) : std::string(s) {}
  SStringA(const char* s) : std::string(s ? s : "") {}
  operator const char*() const { return c_str(); }
  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
};

typedef SStringW SStringT;

template <class T>
class SArray : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  int GetCount() const { return static_cast<int>(this->size()); }
  void Add(const T& v) { this->push_back(v); }
  const T& GetAt(int i) const { return (*this)[i]; }
  T& GetAt(int i) { return (*this)[i]; }
  void RemoveAt(int i) { this->erase(this->begin() + i); }
  void RemoveAll() { this->clear(); }
};

class CPoint : public POINT {
 public:
  CPoint() { x = y = 0; }
  CPoint(int px, int py) { x = px, y = py; }
  CPoint(POINT p) { x = p.x, y = p.y; }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
  void Offset(int dx, int dy) { x += dx, y += dy; }
};

class CSize : public SIZE {
 public:
  CSize() { cx = cy = 0; }
  CSize(int w, int h) { cx = w, cy = h; }
  CSize(SIZE s) { cx = s.cx, cy = s.cy; }
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
};

class CRect : public RECT {
 public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  CRect(const RECT& r) { left = r.left, top = r.top, right = r.right, bottom = r.bottom; }
  CRect(POINT pt, SIZE sz) { left = pt.x, top = pt.y, right = pt.x + sz.cx, bottom = pt.y + sz.cy; }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool PtInRect(POINT pt) const {
    return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
  }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void OffsetRect(POINT pt) { OffsetRect(pt.x, pt.y); }
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(const RECT& m) {
    left += m.left, top += m.top, right -= m.right, bottom -= m.bottom;
  }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Intersection; an empty result is (0,0,0,0). False when empty.
  bool IntersectRect(const RECT& a, const RECT& b);
  // Union; an empty operand is ignored.
  bool UnionRect(const RECT& a, const RECT& b);
  CRect operator&(const RECT& o) const {
    CRect r;
    r.IntersectRect(*this, o);
    return r;
  }
  CRect operator|(const RECT& o) const {
    CRect r;
    r.UnionRect(*this, o);
    return r;
  }
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const RECT& o) const { return !(*this == o); }
};

// Colours carry alpha in the top byte: red in the low byte, as COLORREF.
inline COLORREF RGBA(BYTE r, BYTE g, BYTE b, BYTE a) {
  return static_cast<COLORREF>(r | (g << 8) | (b << 16) | (static_cast<DWORD>(a) << 24));
}
inline BYTE GetAValue(COLORREF c) { return static_cast<BYTE>(c >> 24); }
const COLORREF CR_INVALID = 0x00FFFFFF;  // "no colour": opaque-less white never set by parsing

// Reference counting: every kit object that outlives a call is counted.
struct IObjRef {
  virtual long AddRef() = 0;
  virtual long Release() = 0;
  virtual void OnFinalRelease() = 0;

 protected:
  virtual ~IObjRef() = default;
};

// Counted implementation; the count starts at 1 when the object is made and
// is atomic, so objects may be released on any thread.
template <class T>
class TObjRefImpl : public T {
 public:
  TObjRefImpl() : ref_(1) {}
  long AddRef() override { return InterlockedIncrement(&ref_); }
  long Release() override {
    long n = InterlockedDecrement(&ref_);
    if (n == 0) OnFinalRelease();
    return n;
  }
  void OnFinalRelease() override { delete this; }

 protected:
  ~TObjRefImpl() override = default;
  volatile LONG ref_;
};

// Smart pointer over counted objects.
template <class T>
class CAutoRefPtr {
 public:
  CAutoRefPtr() : p_(nullptr) {}
  CAutoRefPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CAutoRefPtr(const CAutoRefPtr& o) : CAutoRefPtr(o.p_) {}
  CAutoRefPtr(CAutoRefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~CAutoRefPtr() {
    if (p_) p_->Release();
  }
  CAutoRefPtr& operator=(T* p) {
    if (p) p->AddRef();
    if (p_) p_->Release();
    p_ = p;
    return *this;
  }
  CAutoRefPtr& operator=(const CAutoRefPtr& o) { return *this = o.p_; }
  CAutoRefPtr& operator=(CAutoRefPtr&& o) noexcept {
    if (this != std::addressof(o)) {
      if (p_) p_->Release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  // Takes over a reference the caller already holds.
  void Attach(T* p) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* operator->() const { return p_; }
  operator T*() const { return p_; }
  T** operator&() { return &p_; }
  T* get() const { return p_; }

 private:
  T* p_;
};

}  // namespace SOUI
