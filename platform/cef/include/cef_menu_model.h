#pragma once

#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

class CefMenuModel : public virtual CefBaseRefCounted {
 public:
  virtual bool Clear() = 0;
  virtual int GetCount() = 0;
  virtual bool AddItem(int command_id, const CefString& label) = 0;
  virtual bool AddSeparator() = 0;
  virtual CefString GetLabelAt(int index) = 0;
};

class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
  virtual CefString GetLinkUrl() = 0;
};
