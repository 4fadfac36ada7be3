// Renderer-side page objects: DOM nodes (only what focus reports need).
#pragma once

#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  virtual bool IsEditable() = 0;
  virtual bool IsElement() = 0;
  virtual CefString GetElementTagName() = 0;
  virtual CefString GetName() = 0;
};
