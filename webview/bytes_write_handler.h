// A growable memory sink for a dragged file's contents.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cef_lock.h"
#include "cef_stream.h"

namespace browser {

class BytesWriteHandler : public CefWriteHandler {
 public:
  // grow: the initial size and the least the buffer grows by.
  explicit BytesWriteHandler(size_t grow);
  ~BytesWriteHandler() override;

  // Copies size * n bytes at the write position, growing the buffer when
  // the write would reach its end; n, or 0 when nothing could be written.
  size_t Write(const void* ptr, size_t size, size_t n) override;
  // SEEK_SET/SEEK_CUR/SEEK_END within the allocated size; 0, or -1 when the
  // target lies outside it (the position is then unchanged).
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override;
  int Flush() override;
  bool MayBlock() override { return false; }

  // Enlarges the buffer by max(size, growth step); the new size, or 0 when
  // memory ran out (the old buffer is kept).
  size_t Grow(size_t size);

  void* GetData() { return data_; }
  int64_t GetDataSize() const { return offset_; }

 private:
  size_t GrowLocked(size_t size);

  size_t grow_;
  void* data_;
  int64_t datasize_;
  int64_t offset_ = 0;
  base::Lock lock_;

  IMPLEMENT_REFCOUNTING(BytesWriteHandler);
};

}  // namespace browser
