// Generic continuation callbacks.
#pragma once

#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

class CefCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};
