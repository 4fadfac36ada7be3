// The notify center: events for whoever registered an event map, fired on
// the UI thread, also when raised on a worker thread.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "soui/events.h"

namespace SOUI {

// Posted to the notify center's hidden window with the event in lParam.
const UINT UM_NOTIFYEVENT = WM_USER + 1000;  // 2024

class SNotifyCenter {
 public:
  // Makes the process-wide notify center; its thread becomes the UI thread.
  SNotifyCenter();
  ~SNotifyCenter();
  SNotifyCenter(const SNotifyCenter&) = delete;
  SNotifyCenter& operator=(const SNotifyCenter&) = delete;

  static SNotifyCenter* getSingletonPtr();
  static SNotifyCenter& getSingleton() { return *getSingletonPtr(); }

  // The event set; safe from any thread.
  void AddEvent(int id, LPCWSTR name);
  void RemoveEvent(int id);
  bool IsEventRegistered(int id) const;

  // owner identifies the map for UnregisterEventMap.
  void RegisterEventMap(const void* owner, const EventHandler& map);
  void UnregisterEventMap(const void* owner);

  // On the UI thread: dispatches at once. On another thread: as FireEventAsync.
  void FireEventSync(EventArgs* e);
  // Takes a reference, posts UM_NOTIFYEVENT and returns; the UI thread
  // dispatches and releases it. An id not in the set is dropped there.
  void FireEventAsync(EventArgs* e);

  HWND GetHwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
  void Dispatch(EventArgs* e);

  struct MapEntry {
    const void* owner;
    EventHandler fn;
  };
  HWND hwnd_ = nullptr;
  DWORD uiThread_ = 0;
  mutable std::mutex lock_;
  std::vector<std::pair<int, SStringW>> events_;
  std::vector<MapEntry> maps_;
};

// Registers T's event map (T::_HandleEvent) with the notify center for the
// object's life. The notify center must exist first.
template <class T>
class TAutoEventMapReg {
 public:
  TAutoEventMapReg() {
    if (SNotifyCenter* nc = SNotifyCenter::getSingletonPtr()) {
      T* self = static_cast<T*>(this);
      nc->RegisterEventMap(this, [self](EventArgs* e) { return self->_HandleEvent(e); });
    }
  }
  ~TAutoEventMapReg() {
    if (SNotifyCenter* nc = SNotifyCenter::getSingletonPtr()) nc->UnregisterEventMap(this);
  }
  TAutoEventMapReg(const TAutoEventMapReg&) = delete;
  TAutoEventMapReg& operator=(const TAutoEventMapReg&) = delete;
};

}  // namespace SOUI
