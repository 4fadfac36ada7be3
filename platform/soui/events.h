// Events: arguments, the kit's event classes, event sets and the event-map macros.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "soui/types.h"

namespace SOUI {

struct IObject;

// Base of every event. Counted so that an event can cross threads through
// the notify center.
class EventArgs : public TObjRefImpl<IObjRef> {
 public:
  // Copies the sender's id and name when there is a sender.
  explicit EventArgs(IObject* pSender);
  ~EventArgs() override = default;

  virtual int GetID() const = 0;
  virtual LPCWSTR GetName() const = 0;
  virtual bool IsClass(LPCWSTR name) const;  // "eventargs"
  void SetHandled() { ++handled; }

  IObject* sender;
  int idFrom;
  SStringW nameFrom;
  bool bubbleUp;  // false stops the event before the host's event map
  UINT handled;   // number of handlers that took it
};

// T derives from TplEventArgs<T> and declares
//   enum { EventID = n };  static LPCWSTR GetClassName() { return L"name"; }
template <class T>
class TplEventArgs : public EventArgs {
 public:
  explicit TplEventArgs(IObject* pSender) : EventArgs(pSender) {}
  int GetID() const override { return T::EventID; }
  LPCWSTR GetName() const override { return T::GetClassName(); }
  bool IsClass(LPCWSTR name) const override {
    return (name && _wcsicmp(name, T::GetClassName()) == 0) || EventArgs::IsClass(name);
  }
};

#define SOUI_EVENT_CLASS(theclass, id, name) \
 public:                                     \
  enum { EventID = id };                     \
  static LPCWSTR GetClassName() { return name; }

// SOUI_EVENT_CLASS plus the usual constructor from the sender.
#define SOUI_EVENT(theclass, id, name) \
  SOUI_EVENT_CLASS(theclass, id, name) \
  explicit theclass(::SOUI::IObject* sender) : ::SOUI::TplEventArgs<theclass>(sender) {}

// Kit event ids.
enum {
  EVT_CMD = 10000,
  EVT_CTXMENU = 10001,
  EVT_SETFOCUS = 10002,
  EVT_KILLFOCUS = 10003,
  EVT_SCROLL = 10004,
  EVT_MOUSE_HOVER = 10005,
  EVT_MOUSE_LEAVE = 10006,
  EVT_STATECHANGED = 10007,
  EVT_VISIBLECHANGED = 10008,
  EVT_TAB_SELCHANGING = 11000,
  EVT_TAB_SELCHANGED = 11001,
  EVT_RE_NOTIFY = 16000,
  EVT_LB_SELCHANGED = 18000,
  EVT_CB_SELCHANGE = 19000,
  EVT_CB_DROPDOWN = 19001,
  EVT_HOTKEY_CHANGED = 20000,
};

class EventCmd : public TplEventArgs<EventCmd> {
  SOUI_EVENT(EventCmd, EVT_CMD, L"on_command")
};

class EventCtxMenu : public TplEventArgs<EventCtxMenu> {
  SOUI_EVENT(EventCtxMenu, EVT_CTXMENU, L"on_conext_menu")
  CPoint pt;
  bool bCancel = false;
};

class EventSetFocus : public TplEventArgs<EventSetFocus> {
  SOUI_EVENT(EventSetFocus, EVT_SETFOCUS, L"on_set_focus")
};

class EventKillFocus : public TplEventArgs<EventKillFocus> {
  SOUI_EVENT(EventKillFocus, EVT_KILLFOCUS, L"on_kill_focus")
};

class EventScroll : public TplEventArgs<EventScroll> {
  SOUI_EVENT(EventScroll, EVT_SCROLL, L"on_scroll")
  int nSbCode = 0;
  int nPos = 0;
  bool bVertical = true;
};

class EventSwndMouseHover : public TplEventArgs<EventSwndMouseHover> {
  SOUI_EVENT(EventSwndMouseHover, EVT_MOUSE_HOVER, L"on_mouse_hover")
};

class EventSwndMouseLeave : public TplEventArgs<EventSwndMouseLeave> {
  SOUI_EVENT(EventSwndMouseLeave, EVT_MOUSE_LEAVE, L"on_mouse_leave")
};

class EventSwndStateChanged : public TplEventArgs<EventSwndStateChanged> {
  SOUI_EVENT(EventSwndStateChanged, EVT_STATECHANGED, L"on_state_changed")
  DWORD dwOldState = 0;
  DWORD dwNewState = 0;
};

class EventSwndVisibleChanged : public TplEventArgs<EventSwndVisibleChanged> {
  SOUI_EVENT(EventSwndVisibleChanged, EVT_VISIBLECHANGED, L"on_visible_changed")
  bool bVisible = false;
};

class EventTabSelChanging : public TplEventArgs<EventTabSelChanging> {
  SOUI_EVENT(EventTabSelChanging, EVT_TAB_SELCHANGING, L"on_tab_sel_changing")
  int uOldSel = -1;
  int uNewSel = -1;
  bool bCancel = false;
};

class EventTabSelChanged : public TplEventArgs<EventTabSelChanged> {
  SOUI_EVENT(EventTabSelChanged, EVT_TAB_SELCHANGED, L"on_tab_sel_changed")
  int uOldSel = -1;
  int uNewSel = -1;
};

class EventRENotify : public TplEventArgs<EventRENotify> {
  SOUI_EVENT(EventRENotify, EVT_RE_NOTIFY, L"on_richedit_notify")
  int iNotify = 0;  // EN_CHANGE and friends
  void* pv = nullptr;
  HRESULT hr = S_OK;
};

class EventLBSelChanged : public TplEventArgs<EventLBSelChanged> {
  SOUI_EVENT(EventLBSelChanged, EVT_LB_SELCHANGED, L"on_listbox_sel_changed")
  int nOldSel = -1;
  int nNewSel = -1;
};

class EventCBSelChange : public TplEventArgs<EventCBSelChange> {
  SOUI_EVENT(EventCBSelChange, EVT_CB_SELCHANGE, L"on_combobox_sel_change")
  int nCurSel = -1;
};

class EventCBDropdown : public TplEventArgs<EventCBDropdown> {
  SOUI_EVENT(EventCBDropdown, EVT_CB_DROPDOWN, L"on_combobox_dropdown")
};

typedef std::function<bool(EventArgs*)> EventHandler;

// Registered event ids with their subscribers. Not thread-safe: windows use
// it on the UI thread (the notify center guards its own).
class SEventSet {
 public:
  void AddEvent(int id, LPCWSTR name);
  void RemoveEvent(int id);
  bool IsEventRegistered(int id) const;
  void RemoveAllEvents();
  // Subscribes to a registered id; returns a cookie for unsubscribing, 0
  // when the id isn't registered.
  int SubscribeEvent(int id, const EventHandler& fn);
  template <class T>
  int SubscribeEvent(int id, bool (T::*fn)(EventArgs*), T* obj) {
    return SubscribeEvent(id, [fn, obj](EventArgs* e) { return (obj->*fn)(e); });
  }
  bool UnsubscribeEvent(int id, int cookie);
  // Calls the subscribers of evt's id in subscription order; a subscriber
  // that unsubscribes itself or others during the call is safe. Nothing
  // happens for an unregistered id.
  void FireEvent(EventArgs& evt);
  // While muted, FireEvent does nothing.
  void SetMutedState(bool muted) { muted_ = muted; }

 private:
  struct Slot {
    int cookie;
    EventHandler fn;
  };
  struct Entry {
    int id;
    SStringW name;
    std::vector<Slot> slots;
  };
  Entry* Find(int id);
  std::vector<Entry> events_;
  int next_cookie_ = 1;
  bool muted_ = false;
};

}  // namespace SOUI

// Event maps for host windows (and any class with an event map):
//   EVENT_MAP_BEGIN()
//     EVENT_ID_COMMAND(65538, OnClose)
//     EVENT_ID_HANDLER(65559, SOUI::EventCBSelChange::EventID, OnGroup)
//   EVENT_MAP_END()
// A matched entry counts the event as handled and ends the map.
#define EVENT_MAP_BEGIN()                             \
 public:                                              \
  bool _HandleEvent(SOUI::EventArgs* pEvt) override { \
    const int uCode = pEvt->GetID();                  \
    (void)uCode;

// For classes whose base has no event map.
#define EVENT_MAP_BEGIN_NO_OVERRIDE()        \
 public:                                     \
  bool _HandleEvent(SOUI::EventArgs* pEvt) { \
    const int uCode = pEvt->GetID();         \
    (void)uCode;

#define EVENT_HANDLER(cd, func) \
  if (uCode == (cd)) {          \
    pEvt->SetHandled();         \
    func(pEvt);                 \
    return true;                \
  }

#define EVENT_ID_HANDLER(id, cd, func)              \
  if (uCode == (cd) && pEvt->idFrom == (int)(id)) { \
    pEvt->SetHandled();                             \
    func(pEvt);                                     \
    return true;                                    \
  }

#define EVENT_ID_RANGE_HANDLER(idMin, idMax, cd, func)                                 \
  if (uCode == (cd) && pEvt->idFrom >= (int)(idMin) && pEvt->idFrom <= (int)(idMax)) { \
    pEvt->SetHandled();                                                                \
    func(pEvt);                                                                        \
    return true;                                                                       \
  }

#define EVENT_NAME_HANDLER(name, cd, func)                                    \
  if (uCode == (cd) && !pEvt->nameFrom.empty() && pEvt->nameFrom == (name)) { \
    pEvt->SetHandled();                                                       \
    func(pEvt);                                                               \
    return true;                                                              \
  }

#define EVENT_ID_COMMAND(id, func)                           \
  if (uCode == SOUI::EVT_CMD && pEvt->idFrom == (int)(id)) { \
    pEvt->SetHandled();                                      \
    func();                                                  \
    return true;                                             \
  }

#define EVENT_ID_COMMAND_RANGE(idMin, idMax, func)                                              \
  if (uCode == SOUI::EVT_CMD && pEvt->idFrom >= (int)(idMin) && pEvt->idFrom <= (int)(idMax)) { \
    pEvt->SetHandled();                                                                         \
    func(pEvt->idFrom);                                                                         \
    return true;                                                                                \
  }

#define EVENT_NAME_COMMAND(name, func)                                                 \
  if (uCode == SOUI::EVT_CMD && !pEvt->nameFrom.empty() && pEvt->nameFrom == (name)) { \
    pEvt->SetHandled();                                                                \
    func();                                                                            \
    return true;                                                                       \
  }

#define CHAIN_EVENT_MAP(baseClass) \
  if (baseClass::_HandleEvent(pEvt)) return true;

#define EVENT_MAP_END() \
  return false;         \
  }
