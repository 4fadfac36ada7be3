// Renderer-side script objects. The scripted engine has no script engine of
// its own, so these carry identity and text only.
#pragma once

#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

class CefBrowser;
class CefFrame;

class CefV8Context : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};

class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetMessage() = 0;
  virtual int GetLineNumber() = 0;
};

class CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  virtual int GetFrameCount() = 0;
};
