/*
 * Declares a response as error code, status number and text, mime type and headers, each behind a
 * getter and setter. HeaderMap is a multimap, so repeated header names keep every value.
 */
#pragma once

#include "cef_request.h"

class CefResponse : public virtual CefBaseRefCounted {
 public:
  typedef CefStringMultimap HeaderMap;
  static CefRefPtr<CefResponse> Create();
  virtual bool IsReadOnly() = 0;
  virtual cef_errorcode_t GetError() = 0;
  virtual void SetError(cef_errorcode_t error) = 0;
  virtual int GetStatus() = 0;
  virtual void SetStatus(int status) = 0;
  virtual CefString GetStatusText() = 0;
  virtual void SetStatusText(const CefString& text) = 0;
  virtual CefString GetMimeType() = 0;
  virtual void SetMimeType(const CefString& mime_type) = 0;
  virtual CefString GetHeader(const CefString& name) = 0;
  virtual void GetHeaderMap(HeaderMap& header_map) = 0;
  virtual void SetHeaderMap(const HeaderMap& header_map) = 0;
};
