// Event arguments and event sets.
#include "soui/events.h"

#include "soui/object.h"

namespace SOUI {

// With no sender, idFrom stays 0 and nameFrom stays empty, so the id and name handlers of the
// event maps never match such an event. handled starts at zero and counts handlers.
EventArgs::EventArgs(IObject* pSender) : sender(pSender), idFrom(0), bubbleUp(true), handled(0) {
  if (pSender) {
    idFrom = pSender->GetID();
    nameFrom = pSender->GetName();
  }
}

// The match ignores case, and a null name never matches; TplEventArgs adds its own class name on
// top of this base name.
bool EventArgs::IsClass(LPCWSTR name) const { return name && _wcsicmp(name, L"eventargs") == 0; }

SEventSet::Entry* SEventSet::Find(int id) {
  for (auto& e : events_)
    if (e.id == id) return &e;
  return nullptr;
}

void SEventSet::AddEvent(int id, LPCWSTR name) {
  // A duplicate id is ignored, so the first registration keeps its name and its subscribers.
  if (Find(id)) return;
  events_.push_back({id, SStringW(name), {}});
}

void SEventSet::RemoveEvent(int id) {
  for (size_t i = 0; i < events_.size(); ++i) {
    if (events_[i].id == id) {
      events_.erase(events_.begin() + i);
      return;
    }
  }
}

bool SEventSet::IsEventRegistered(int id) const {
  for (const auto& e : events_)
    if (e.id == id) return true;
  return false;
}

void SEventSet::RemoveAllEvents() { events_.clear(); }

int SEventSet::SubscribeEvent(int id, const EventHandler& fn) {
  Entry* e = Find(id);
  // Cookies start at 1 and 0 means failure, so 0 is never a valid cookie. An empty handler is
  // refused, like an unregistered id.
  if (!e || !fn) return 0;
  int cookie = next_cookie_++;
  e->slots.push_back({cookie, fn});
  return cookie;
}

bool SEventSet::UnsubscribeEvent(int id, int cookie) {
  Entry* e = Find(id);
  if (!e) return false;
  for (size_t i = 0; i < e->slots.size(); ++i) {
    if (e->slots[i].cookie == cookie) {
      e->slots.erase(e->slots.begin() + i);
      return true;
    }
  }
  return false;
}

void SEventSet::FireEvent(EventArgs& evt) {
  if (muted_) return;
  Entry* e = Find(evt.GetID());
  if (!e) return;
  // Copy the cookies: a subscriber may change the set while it runs.
  std::vector<int> cookies;
  for (const auto& s : e->slots) cookies.push_back(s.cookie);
  int id = evt.GetID();
  for (int cookie : cookies) {
    // Entries are looked up again on each pass because a subscriber may add or remove events and
    // move the vector. If the event itself was removed, the rest are not called.
    Entry* cur = Find(id);
    if (!cur) return;
    EventHandler fn;
    for (const auto& s : cur->slots)
      if (s.cookie == cookie) fn = s.fn;
    // A cookie unsubscribed by an earlier handler is skipped because fn stays empty. Every
    // remaining handler still runs: returning true only bumps handled.
    if (fn && fn(&evt)) evt.SetHandled();
  }
}

}  // namespace SOUI
