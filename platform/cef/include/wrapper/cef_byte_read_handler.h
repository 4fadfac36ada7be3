// Reads over bytes owned elsewhere; source (optional) keeps their owner alive.
#pragma once

#include "base/cef_lock.h"
#include "cef_stream.h"

// Holds a pointer to the bytes, not a copy; the caller must keep them valid, and passing source_
// lets the handler hold their owner.
class CefByteReadHandler : public CefReadHandler {
 public:
  CefByteReadHandler(const unsigned char* bytes, size_t size, CefRefPtr<CefBaseRefCounted> source);
  size_t Read(void* ptr, size_t size, size_t n) override;
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override;
  int Eof() override;
  // The data is already in memory, so reads never block.
  bool MayBlock() override { return false; }

 private:
  const unsigned char* bytes_;
  // offset_ is the position that Read, Seek and Tell share, starting at 0; size_ is signed so it
  // compares directly with offset_.
  int64_t size_;
  int64_t offset_ = 0;
  CefRefPtr<CefBaseRefCounted> source_;
  base::Lock lock_;
  IMPLEMENT_REFCOUNTING(CefByteReadHandler);
};
