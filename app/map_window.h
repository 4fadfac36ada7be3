// The map overlay: the event that carries the hot key's state from the poll
// thread to the UI thread, and the window that shows the map picture.
#pragma once

#include <windows.h>

#include <cstdint>

#include "soui/soui.h"

namespace quorvale {

// The hot key's state at one poll: 0x8000 while the key is held with exactly
// its modifiers, else 0. Sent by the main window through the notify center.
class EventShowMap : public SOUI::TplEventArgs<EventShowMap> {
  SOUI_EVENT(EventShowMap, 10100004, L"on_show_map_event")
  int32_t keyState = 0;
};

// The map picture, shown topmost while the hot key is held. The main window
// creates it on the first show and destroys it when it closes.
class SMapWindow : public SOUI::SHostWnd {
 public:
  SMapWindow() : SOUI::SHostWnd(L"LAYOUT:XML_MAPWND") {}
};

}  // namespace quorvale
