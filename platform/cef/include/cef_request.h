// Requests and their post data.
#pragma once

#include "cef_callback.h"

// One part of a request body, set to empty, a file name or bytes through the SetTo calls; GetType
// reports which, as a cef_postdataelement_type_t.
class CefPostDataElement : public virtual CefBaseRefCounted {
 public:
  typedef cef_postdataelement_type_t Type;
  static CefRefPtr<CefPostDataElement> Create();
  virtual bool IsReadOnly() = 0;
  virtual void SetToEmpty() = 0;
  virtual void SetToFile(const CefString& file_name) = 0;
  virtual void SetToBytes(size_t size, const void* bytes) = 0;
  virtual Type GetType() = 0;
  virtual CefString GetFile() = 0;
  // GetBytesCount gives the size to allocate before GetBytes, which copies up to the given size,
  // so a 10-byte element read with size 4 yields 4 bytes.
  virtual size_t GetBytesCount() = 0;
  // Copies up to size bytes; returns the count.
  virtual size_t GetBytes(size_t size, void* bytes) = 0;
};

// A request body made of elements; GetElements fills the caller's ElementVector and
// GetElementCount gives how many there are.
class CefPostData : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefRefPtr<CefPostDataElement>> ElementVector;
  static CefRefPtr<CefPostData> Create();
  virtual bool IsReadOnly() = 0;
  virtual size_t GetElementCount() = 0;
  virtual void GetElements(ElementVector& elements) = 0;
  virtual bool RemoveElement(CefRefPtr<CefPostDataElement> element) = 0;
  virtual bool AddElement(CefRefPtr<CefPostDataElement> element) = 0;
  virtual void RemoveElements() = 0;
};

class CefRequest : public virtual CefBaseRefCounted {
 public:
  // HeaderMap is a multimap, so a header name such as Cookie can carry several values.
  typedef CefStringMultimap HeaderMap;
  typedef cef_transition_type_t TransitionType;
  static CefRefPtr<CefRequest> Create();
  virtual bool IsReadOnly() = 0;
  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
  virtual CefString GetReferrerURL() = 0;
  virtual void SetReferrer(const CefString& url) = 0;
  virtual CefRefPtr<CefPostData> GetPostData() = 0;
  virtual void SetPostData(CefRefPtr<CefPostData> post_data) = 0;
  virtual void GetHeaderMap(HeaderMap& header_map) = 0;
  virtual void SetHeaderMap(const HeaderMap& header_map) = 0;
  // Replaces URL, method, body and headers in one call instead of four setters.
  virtual void Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> post_data,
                   const HeaderMap& header_map) = 0;
  virtual TransitionType GetTransitionType() = 0;
  virtual uint64_t GetIdentifier() = 0;
};
