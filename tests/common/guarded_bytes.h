// Bytes held read-only right before an inaccessible page, so a reader that
// reads past their end (or writes into them) faults at once.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace testutil {

class GuardedBytes {
 public:
  // Room for up to |capacity| bytes.
  explicit GuardedBytes(size_t capacity) {
    page_ = 4096;
    span_ = (capacity + page_ - 1) / page_ * page_;
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, span_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (base_) VirtualProtect(base_ + span_, page_, PAGE_NOACCESS, &old);
  }
  ~GuardedBytes() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  bool ok() const { return base_ != nullptr; }
  // The bytes, ending where the guard page starts; at most the capacity.
  const char* Hold(const std::string& bytes) {
    DWORD old;
    VirtualProtect(base_, span_, PAGE_READWRITE, &old);
    char* at = base_ + span_ - bytes.size();
    memcpy(at, bytes.data(), bytes.size());
    VirtualProtect(base_, span_, PAGE_READONLY, &old);
    return at;
  }

 private:
  char* base_ = nullptr;
  size_t page_ = 0;
  size_t span_ = 0;
};

}  // namespace testutil
