// Reference counting of runtime objects: atomic counts held through CefRefPtr.
#pragma once

#include <atomic>
#include <utility>

// Every object handed to or from the runtime derives (virtually) from this.
class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  // Drops one reference; true exactly when the object was deleted.
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  // Protected, so code outside the class hierarchy cannot delete through this base; objects are
  // deleted by the macro's Release.
  virtual ~CefBaseRefCounted() {}
};

// The atomic count used by IMPLEMENT_REFCOUNTING.
class CefRefCount {
 public:
  CefRefCount() : count_(0) {}
  // A copied object starts with its own count.
  CefRefCount(const CefRefCount&) : count_(0) {}
  // Assignment keeps this object's count, since references belong to the object, not to its value.
  CefRefCount& operator=(const CefRefCount&) { return *this; }
  // Relaxed ordering is enough to add, since a caller already holds a reference.
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when the count reached zero.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) > 0; }

 private:
  // mutable so the const AddRef and Release can change it.
  mutable std::atomic<int> count_;
};

// Supplies the four methods for ClassName and its count; the trailing field needs the caller's
// semicolon and leaves access private for what follows.
#define IMPLEMENT_REFCOUNTING(ClassName)                                           \
 public:                                                                           \
  void AddRef() const override { ref_count_.AddRef(); }                            \
  bool Release() const override {                                                  \
    if (ref_count_.Release()) {                                                    \
      delete static_cast<const ClassName*>(this);                                  \
      return true;                                                                 \
    }                                                                              \
    return false;                                                                  \
  }                                                                                \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }               \
  bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); } \
                                                                                   \
 private:                                                                          \
  CefRefCount ref_count_

template <class T>
class CefRefPtr {
 public:
  CefRefPtr() : ptr_(nullptr) {}
  CefRefPtr(std::nullptr_t) : ptr_(nullptr) {}
  // Taking a raw pointer adds a reference, so a fresh object goes from 0 to 1 and is deleted when
  // its last CefRefPtr drops.
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& r) : CefRefPtr(r.ptr_) {}
  // Moving hands the reference over without touching the count and leaves the source null.
  CefRefPtr(CefRefPtr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  // Converts from a CefRefPtr of a type whose pointer converts to T*, taking its own reference.
  template <class U>
  CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }

  // Adds the new reference before releasing the old, so assigning the pointer already held never
  // drops its count to zero in between.
  CefRefPtr& operator=(T* p) {
    if (p) p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    if (old) old->Release();
    return *this;
  }
  CefRefPtr& operator=(const CefRefPtr& r) { return *this = r.ptr_; }
  CefRefPtr& operator=(CefRefPtr&& r) noexcept {
    if (this != &r) {
      T* old = ptr_;
      ptr_ = r.ptr_;
      r.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  template <class U>
  CefRefPtr& operator=(const CefRefPtr<U>& r) {
    return *this = r.get();
  }

  T* get() const { return ptr_; }
  // The implicit conversion lets a CefRefPtr be tested in an if or passed where T* is expected.
  operator T*() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  void swap(CefRefPtr& r) { std::swap(ptr_, r.ptr_); }

 private:
  T* ptr_;
};

template <class T, class U>
bool operator==(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() != b.get();
}
template <class T>
bool operator==(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}
template <class T>
bool operator!=(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() != nullptr;
}
// Ordering so CefRefPtr can live in std::set (delegate sets keep insertion
// order only when one element; callers that need order use vectors).
template <class T>
bool operator<(const CefRefPtr<T>& a, const CefRefPtr<T>& b) {
  return a.get() < b.get();
}
