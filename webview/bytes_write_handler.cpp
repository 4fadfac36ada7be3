#include "bytes_write_handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace browser {

BytesWriteHandler::BytesWriteHandler(size_t grow) : grow_(grow), datasize_(grow) {
  data_ = malloc(grow);
  // Without memory the handler starts empty and every write tries to grow.
  if (!data_) datasize_ = 0;
}

BytesWriteHandler::~BytesWriteHandler() { free(data_); }

size_t BytesWriteHandler::Write(const void* ptr, size_t size, size_t n) {
  base::AutoLock lock(lock_);
  if (size != 0 && n > SIZE_MAX / size) return 0;
  size_t bytes = size * n;
  if (offset_ + static_cast<int64_t>(bytes) < datasize_ || GrowLocked(bytes) > 0) {
    if (bytes) memcpy(static_cast<char*>(data_) + offset_, ptr, bytes);
    offset_ += static_cast<int64_t>(bytes);
    return n;
  }
  return 0;
}

int BytesWriteHandler::Seek(int64_t offset, int whence) {
  base::AutoLock lock(lock_);
  int64_t target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      // Both sides stay within 0..datasize_, so nothing can overflow.
      if (offset < -offset_ || offset > datasize_ - offset_) return -1;
      target = offset_ + offset;
      break;
    case SEEK_END:
      // -INT64_MIN does not exist; it is out of bounds anyway.
      if (offset < -datasize_ || offset > datasize_) return -1;
      target = datasize_ - (offset < 0 ? -offset : offset);
      break;
    default:
      return -1;
  }
  if (target < 0 || target > datasize_) return -1;
  offset_ = target;
  return 0;
}

int64_t BytesWriteHandler::Tell() {
  base::AutoLock lock(lock_);
  return offset_;
}

int BytesWriteHandler::Flush() { return 0; }

size_t BytesWriteHandler::Grow(size_t size) {
  base::AutoLock lock(lock_);
  return GrowLocked(size);
}

// The caller holds the lock: Write grows under the lock it already took.
size_t BytesWriteHandler::GrowLocked(size_t size) {
  size_t by = size > grow_ ? size : grow_;
  size_t new_size = static_cast<size_t>(datasize_) + by;
  // realloc to 0 bytes frees the buffer and would leave data_ dangling.
  if (new_size < by || new_size == 0) return 0;
  void* grown = realloc(data_, new_size);
  if (!grown) return 0;
  data_ = grown;
  datasize_ = static_cast<int64_t>(new_size);
  return new_size;
}

}  // namespace browser
