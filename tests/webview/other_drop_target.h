// Shared by the drag tests: another program's window's drop target.
#pragma once

#include <windows.h>

#include <ole2.h>

#include "osr_dragdrop_win.h"

namespace testutil {

// Records what is dropped on it; accepts |accept| of what is offered. Lives
// on the stack: it counts references for the test to check, never deletes.
class OtherDropTarget : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *ppv = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect &= accept;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect &= accept;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* obj, DWORD, POINTL, DWORD* effect) override {
    dropped = browser::ReadDataObject(obj);
    *effect &= accept;
    return S_OK;
  }

  ULONG refs = 1;
  DWORD accept = DROPEFFECT_COPY;
  CefRefPtr<CefDragData> dropped;
};

}  // namespace testutil
