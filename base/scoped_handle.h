// One move-only owner for every kind of Windows handle, chosen by traits.
#pragma once

// Winsock 2 before windows.h, so the old winsock.h never comes in.
#include <winsock2.h>

#include <objbase.h>
#include <ole2.h>
#include <windows.h>

#include <utility>

namespace base {

// Traits: the type, its invalid value(s) and how to close it (true when the
// close succeeded).
struct HandleTraits {  // CreateFile, CreateEvent, CreateProcess, snapshots...
  using Type = HANDLE;
  static Type InvalidValue() { return nullptr; }
  // Both NULL and INVALID_HANDLE_VALUE mean "no handle", whichever the API uses.
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool Close(Type h) { return ::CloseHandle(h) != FALSE; }
};

struct FindHandleTraits {  // FindFirstFile
  using Type = HANDLE;
  static Type InvalidValue() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool Close(Type h) { return ::FindClose(h) != FALSE; }
};

struct RegKeyTraits {  // RegOpenKeyEx
  using Type = HKEY;
  static Type InvalidValue() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return ::RegCloseKey(h) == ERROR_SUCCESS; }
};

struct ModuleTraits {  // LoadLibrary
  using Type = HMODULE;
  static Type InvalidValue() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return ::FreeLibrary(h) != FALSE; }
};

struct GlobalMemoryTraits {  // GlobalAlloc (given to the clipboard with release())
  using Type = HGLOBAL;
  static Type InvalidValue() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return ::GlobalFree(h) == nullptr; }
};

struct SocketTraits {  // socket, accept
  using Type = SOCKET;
  static Type InvalidValue() { return INVALID_SOCKET; }
  static bool IsValid(Type s) { return s != INVALID_SOCKET; }
  static bool Close(Type s) { return ::closesocket(s) == 0; }
};

template <class Traits>
class ScopedGeneric {
 public:
  using Type = typename Traits::Type;

  ScopedGeneric() : value_(Traits::InvalidValue()) {}
  explicit ScopedGeneric(Type value) : value_(value) {}
  ScopedGeneric(ScopedGeneric&& other) noexcept : value_(other.release()) {}
  ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedGeneric(const ScopedGeneric&) = delete;
  ScopedGeneric& operator=(const ScopedGeneric&) = delete;
  ~ScopedGeneric() { reset(); }

  // Closes the held handle (if any) and takes |value|.
  void reset(Type value = Traits::InvalidValue()) {
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = value;
  }
  // Closes the held handle now and says whether the close succeeded (a file's
  // close can report a late write error); false when nothing was held.
  [[nodiscard]] bool close() {
    if (!Traits::IsValid(value_)) return false;
    return Traits::Close(release());
  }
  // Gives the handle up without closing it: the caller owns it from now on.
  [[nodiscard]] Type release() {
    Type v = value_;
    value_ = Traits::InvalidValue();
    return v;
  }
  Type get() const { return value_; }
  bool is_valid() const { return Traits::IsValid(value_); }
  explicit operator bool() const { return is_valid(); }
  // For out-parameters (RegOpenKeyEx(..., key.receive())): closes what is held first.
  Type* receive() {
    reset();
    return &value_;
  }

 private:
  Type value_;
};

using ScopedHandle = ScopedGeneric<HandleTraits>;
using ScopedFindHandle = ScopedGeneric<FindHandleTraits>;
using ScopedRegKey = ScopedGeneric<RegKeyTraits>;
using ScopedModule = ScopedGeneric<ModuleTraits>;
using ScopedSocket = ScopedGeneric<SocketTraits>;
using ScopedGlobalMemory = ScopedGeneric<GlobalMemoryTraits>;

// A global memory block locked for as long as this lives: get() is its
// bytes, null when the lock failed (a discarded block); size() how many.
// The block itself stays its owner's.
class ScopedGlobalLock {
 public:
  explicit ScopedGlobalLock(HGLOBAL block)
      : block_(block), p_(block ? ::GlobalLock(block) : nullptr) {}
  ~ScopedGlobalLock() {
    if (p_) ::GlobalUnlock(block_);
  }
  ScopedGlobalLock(const ScopedGlobalLock&) = delete;
  ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;
  void* get() const { return p_; }
  size_t size() const { return p_ ? ::GlobalSize(block_) : 0; }

 private:
  HGLOBAL block_;
  void* p_;
};

// The clipboard opened for |owner| (whom EmptyClipboard makes its owner; a
// null owner can only read), closed on every path out. opened() is false
// when another window holds it open.
class ScopedClipboard {
 public:
  explicit ScopedClipboard(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {}
  ~ScopedClipboard() {
    if (open_) ::CloseClipboard();
  }
  ScopedClipboard(const ScopedClipboard&) = delete;
  ScopedClipboard& operator=(const ScopedClipboard&) = delete;
  bool opened() const { return open_; }

 private:
  bool open_;
};

// The handles CreateProcess gave for a new process. Under Wine a Linux
// program is started without handles of ours: the process handle is null
// and the thread field holds a value that may name another handle of this
// process, so it is taken only with a process handle.
struct ScopedProcessInformation {
  explicit ScopedProcessInformation(const PROCESS_INFORMATION& info)
      : process(info.hProcess), thread(info.hProcess ? info.hThread : nullptr) {}
  ScopedHandle process;
  ScopedHandle thread;
};

// The export |name| of |module| as the function pointer type |Function|
// (decltype(&::Name) for a declared one); null when the module is null or
// doesn't export it.
template <class Function>
Function ModuleFunction(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(::GetProcAddress(module, name)) : nullptr;
}

// One reference to a COM object, released when the owner lets it go.
template <class T>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  // Takes over a reference the caller holds.
  explicit ScopedComPtr(T* p) : p_(p) {}
  ScopedComPtr(ScopedComPtr&& other) noexcept : p_(other.release()) {}
  ScopedComPtr& operator=(ScopedComPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;
  ~ScopedComPtr() { reset(); }

  // Releases the held reference (if any) and takes |p|'s.
  void reset(T* p = nullptr) {
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  // Gives the reference up without releasing it: the caller owns it now.
  [[nodiscard]] T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters (factory->CreateStream(stream.receive())): releases
  // what is held first.
  T** receive() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// Winsock 2.2 for as long as it lives (WSAStartup counts, so owners may nest).
// succeeded() is false when start-up failed; WSACleanup is then not called.
class ScopedWinsock {
 public:
  ScopedWinsock() : error_(Start()) {}
  ~ScopedWinsock() {
    if (error_ == 0) ::WSACleanup();
  }
  ScopedWinsock(const ScopedWinsock&) = delete;
  ScopedWinsock& operator=(const ScopedWinsock&) = delete;
  bool succeeded() const { return error_ == 0; }
  int result() const { return error_; }  // WSAStartup's error code, 0 on success

 private:
  static int Start() {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  int error_;
};

// OLE (or plain COM) for the current thread, uninitialised on every path out.
// succeeded() is false when initialisation failed; nothing is undone then.
class ScopedOleInitializer {
 public:
  ScopedOleInitializer() : hr_(::OleInitialize(nullptr)) {}
  ~ScopedOleInitializer() {
    if (SUCCEEDED(hr_)) ::OleUninitialize();
  }
  ScopedOleInitializer(const ScopedOleInitializer&) = delete;
  ScopedOleInitializer& operator=(const ScopedOleInitializer&) = delete;
  bool succeeded() const { return SUCCEEDED(hr_); }
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

class ScopedComInitializer {
 public:
  explicit ScopedComInitializer(DWORD model = COINIT_APARTMENTTHREADED)
      : hr_(::CoInitializeEx(nullptr, model)) {}
  ~ScopedComInitializer() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  ScopedComInitializer(const ScopedComInitializer&) = delete;
  ScopedComInitializer& operator=(const ScopedComInitializer&) = delete;
  bool succeeded() const { return SUCCEEDED(hr_); }
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace base
