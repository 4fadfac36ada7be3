// Kit objects (windows and skins), their class names and class factories.
#pragma once

#include <windows.h>

#include "soui/types.h"

namespace SOUI {

enum { Undef = 0, Window = 1, Skin = 2 };

// What every window and skin answers. Class names compare without case.
struct IObject {
  virtual ~IObject() = default;
  virtual bool IsClass(LPCWSTR className) const = 0;
  virtual LPCWSTR GetObjectClass() const = 0;
  virtual int GetObjectType() const = 0;
  virtual int GetID() const { return 0; }
  virtual LPCWSTR GetName() const { return L""; }
  // S_OK: taken (the window repaints / relayouts when not loading);
  // S_FALSE: taken, nothing to refresh; E_FAIL: unknown (ignored).
  virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) = 0;
};

// In a class derived from baseclass (a window or a skin):
//   SOUI_CLASS_NAME(SMyCtrl, SWindow, L"myctrl")
#define SOUI_CLASS_NAME(theclass, baseclass, classname)                       \
 public:                                                                      \
  static LPCWSTR GetClassName() { return classname; }                         \
  static LPCWSTR BaseClassName() { return baseclass::GetClassName(); }        \
  static int GetClassType() { return baseclass::GetClassType(); }             \
  LPCWSTR GetObjectClass() const override { return classname; }               \
  int GetObjectType() const override { return GetClassType(); }               \
  bool IsClass(LPCWSTR cls) const override {                                  \
    return (cls && _wcsicmp(cls, classname) == 0) || baseclass::IsClass(cls); \
  }

struct SObjectInfo {
  SStringW name;  // lower case
  int type = Undef;
};

// Makes objects of one class; the registry keeps a copy made by Clone.
struct IObjectFactory {
  virtual ~IObjectFactory() = default;
  virtual IObject* NewObject() const = 0;
  virtual LPCWSTR BaseClassName() const = 0;
  virtual SObjectInfo GetObjectInfo() const = 0;
  virtual IObjectFactory* Clone() const = 0;
};

template <class T>
class TplSObjectFactory : public IObjectFactory {
 public:
  IObject* NewObject() const override { return new T; }
  LPCWSTR BaseClassName() const override { return T::BaseClassName(); }
  SObjectInfo GetObjectInfo() const override {
    SObjectInfo info;
    info.name = T::GetClassName();
    info.name.MakeLower();
    info.type = T::GetClassType();
    return info;
  }
  IObjectFactory* Clone() const override { return new TplSObjectFactory<T>; }
};

}  // namespace SOUI
