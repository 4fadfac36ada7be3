// Data carried by a drag: text, link, HTML fragment, one file's contents or
// a list of file names.
#pragma once

#include "cef_stream.h"

class CefDragData : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefDragData> Create();
  virtual CefRefPtr<CefDragData> Clone() = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsFragment() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetLinkTitle() = 0;
  virtual CefString GetLinkMetadata() = 0;
  virtual CefString GetFragmentText() = 0;
  virtual CefString GetFragmentHtml() = 0;
  virtual CefString GetFragmentBaseURL() = 0;
  virtual CefString GetFileName() = 0;
  // Writes the file contents to writer and returns the count; with no
  // writer returns the size.
  virtual size_t GetFileContents(CefRefPtr<CefStreamWriter> writer) = 0;
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
  virtual bool GetFilePaths(std::vector<CefString>& paths) = 0;
  virtual void SetLinkURL(const CefString& url) = 0;
  virtual void SetLinkTitle(const CefString& title) = 0;
  virtual void SetLinkMetadata(const CefString& data) = 0;
  virtual void SetFragmentText(const CefString& text) = 0;
  virtual void SetFragmentHtml(const CefString& html) = 0;
  virtual void SetFragmentBaseURL(const CefString& base_url) = 0;
  virtual void ResetFileContents() = 0;
  virtual void AddFile(const CefString& path, const CefString& display_name) = 0;
  // Runtime extension (the page engine's drags): sets the file's name and
  // bytes.
  virtual void SetFileContents(const CefString& file_name, const std::string& bytes) = 0;
};
