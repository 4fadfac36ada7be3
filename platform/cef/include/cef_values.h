// Values: binary blobs and typed lists (the arguments of process messages).
#pragma once

#include <cstddef>
#include <vector>

#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

class CefBinaryValue : public virtual CefBaseRefCounted {
 public:
  // A copy of the bytes; empty data gives none.
  static CefRefPtr<CefBinaryValue> Create(const void* data, size_t data_size);
  virtual bool IsValid() = 0;
  virtual bool IsOwned() = 0;
  virtual bool IsEqual(CefRefPtr<CefBinaryValue> that) = 0;
  virtual CefRefPtr<CefBinaryValue> Copy() = 0;
  virtual size_t GetSize() = 0;
  // Copies up to buffer_size bytes from data_offset; returns the count.
  virtual size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) = 0;
};

class CefListValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();
  virtual bool IsValid() = 0;
  virtual bool IsOwned() = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsEqual(CefRefPtr<CefListValue> that) = 0;
  virtual CefRefPtr<CefListValue> Copy() = 0;
  // Grows with null entries or shrinks; false on a read-only list.
  virtual bool SetSize(size_t size) = 0;
  virtual size_t GetSize() = 0;
  virtual bool Clear() = 0;
  virtual bool Remove(size_t index) = 0;
  virtual cef_value_type_t GetType(size_t index) = 0;
  // Getters give the neutral value (false, 0, empty, none) for a missing
  // index or an entry of another type.
  virtual bool GetBool(size_t index) = 0;
  virtual int GetInt(size_t index) = 0;
  virtual double GetDouble(size_t index) = 0;
  virtual CefString GetString(size_t index) = 0;
  virtual CefRefPtr<CefBinaryValue> GetBinary(size_t index) = 0;
  virtual CefRefPtr<CefListValue> GetList(size_t index) = 0;
  // Setters grow the list as needed; false on a read-only list.
  virtual bool SetNull(size_t index) = 0;
  virtual bool SetBool(size_t index, bool value) = 0;
  virtual bool SetInt(size_t index, int value) = 0;
  virtual bool SetDouble(size_t index, double value) = 0;
  virtual bool SetString(size_t index, const CefString& value) = 0;
  virtual bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) = 0;
  virtual bool SetList(size_t index, CefRefPtr<CefListValue> value) = 0;
};
