// The notify center: a hidden window on the UI thread receives the events
// posted from any thread and fires them to the registered event maps.
#include "soui/notify_center.h"

#include <algorithm>

#include "base/window_class.h"

namespace SOUI {

namespace {
SNotifyCenter* g_notifyCenter = nullptr;
const wchar_t kNotifyClass[] = L"SOUINotifyCenter";
}  // namespace

// Whatever thread constructs the object becomes the UI thread. The message-only window receives
// `this` as its create parameter, and WndProc stores it on WM_NCCREATE.
SNotifyCenter::SNotifyCenter() {
  uiThread_ = GetCurrentThreadId();
  HINSTANCE inst = GetModuleHandleW(nullptr);
  base::RegisterWindowClass(kNotifyClass, WndProc);
  hwnd_ = CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, this);
  g_notifyCenter = this;
}

SNotifyCenter::~SNotifyCenter() {
  // A newer instance may have replaced the global pointer; only the current one clears it.
  if (g_notifyCenter == this) g_notifyCenter = nullptr;
  if (hwnd_) {
    // Events still queued are released, not fired.
    MSG msg;
    // Each queued event carries the reference that FireEventAsync took, so it is released here
    // without dispatching.
    while (PeekMessageW(&msg, hwnd_, UM_NOTIFYEVENT, UM_NOTIFYEVENT, PM_REMOVE)) {
      if (EventArgs* e = reinterpret_cast<EventArgs*>(msg.lParam)) e->Release();
    }
    // Clearing the back pointer means any UM_NOTIFYEVENT arriving from here on is only released,
    // never dispatched into this object.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

SNotifyCenter* SNotifyCenter::getSingletonPtr() { return g_notifyCenter; }

void SNotifyCenter::AddEvent(int id, LPCWSTR name) {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& e : events_)
    if (e.first == id) return;
  events_.push_back({id, SStringW(name)});
}

void SNotifyCenter::RemoveEvent(int id) {
  std::lock_guard<std::mutex> g(lock_);
  events_.erase(std::remove_if(events_.begin(), events_.end(),
                               [id](const std::pair<int, SStringW>& e) { return e.first == id; }),
                events_.end());
}

bool SNotifyCenter::IsEventRegistered(int id) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& e : events_)
    if (e.first == id) return true;
  return false;
}

void SNotifyCenter::RegisterEventMap(const void* owner, const EventHandler& map) {
  std::lock_guard<std::mutex> g(lock_);
  // No duplicate check; UnregisterEventMap removes every entry of the owner.
  maps_.push_back({owner, map});
}

void SNotifyCenter::UnregisterEventMap(const void* owner) {
  std::lock_guard<std::mutex> g(lock_);
  maps_.erase(std::remove_if(maps_.begin(), maps_.end(),
                             [owner](const MapEntry& m) { return m.owner == owner; }),
              maps_.end());
}

void SNotifyCenter::FireEventSync(EventArgs* e) {
  if (!e) return;
  if (GetCurrentThreadId() != uiThread_) {
    // Off the UI thread the caller returns before any handler runs.
    FireEventAsync(e);
    return;
  }
  Dispatch(e);
}

void SNotifyCenter::FireEventAsync(EventArgs* e) {
  if (!e) return;
  e->AddRef();
  // Without a window, or if posting fails, the reference is dropped again and the event is never
  // fired.
  if (!hwnd_ || !PostMessageW(hwnd_, UM_NOTIFYEVENT, 0, reinterpret_cast<LPARAM>(e))) e->Release();
}

void SNotifyCenter::Dispatch(EventArgs* e) {
  if (!IsEventRegistered(e->GetID())) return;
  std::vector<const void*> owners;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& m : maps_) owners.push_back(m.owner);
  }
  // A map may unregister itself or others while it runs: look each up anew.
  for (const void* owner : owners) {
    EventHandler fn;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (const auto& m : maps_)
        if (m.owner == owner) fn = m.fn;
    }
    if (!fn) continue;
    // A handler that removed the event's id stops the remaining maps.
    if (!IsEventRegistered(e->GetID())) return;
    // A handled event still goes on to the remaining maps; the flag only records that at least one
    // took it.
    if (fn(e)) e->SetHandled();
  }
}

LRESULT CALLBACK SNotifyCenter::WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(
        hWnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  }
  if (msg == UM_NOTIFYEVENT) {
    EventArgs* e = reinterpret_cast<EventArgs*>(lp);
    auto* self = reinterpret_cast<SNotifyCenter*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self && e) self->Dispatch(e);
    // This releases the reference taken by FireEventAsync, including when there is no center to
    // dispatch to.
    if (e) e->Release();
    return 0;
  }
  return DefWindowProcW(hWnd, msg, wp, lp);
}

}  // namespace SOUI
