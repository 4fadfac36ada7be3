// Streams: readers and writers over memory, files or handlers.
#pragma once

#include <cstdint>

#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

// A client-supplied source that CefStreamReader::CreateForHandler wraps; Read takes an item size
// and count, as fread does, and Seek a whence value, as fseek does.
class CefReadHandler : public virtual CefBaseRefCounted {
 public:
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};

// The write-side counterpart, wrapped by CefStreamWriter::CreateForHandler, with Flush in place of
// Eof.
class CefWriteHandler : public virtual CefBaseRefCounted {
 public:
  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  virtual bool MayBlock() = 0;
};

// Readers share one interface whatever the source, so code reading from a file, memory or a
// handler is written once.
class CefStreamReader : public virtual CefBaseRefCounted {
 public:
  // Reads a whole file; none when it cannot be opened.
  static CefRefPtr<CefStreamReader> CreateForFile(const CefString& file_name);
  // Reads over a private copy of the bytes.
  static CefRefPtr<CefStreamReader> CreateForData(void* data, size_t size);
  static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};

// Writers come only from a file or a handler; there is no memory writer here.
class CefStreamWriter : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefStreamWriter> CreateForFile(const CefString& file_name);
  static CefRefPtr<CefStreamWriter> CreateForHandler(CefRefPtr<CefWriteHandler> handler);
  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  virtual bool MayBlock() = 0;
};
