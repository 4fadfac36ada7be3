// One kit application for the whole test program, over this program's own
// resources (the layouts, values and images of quorvale), plus helpers to
// open a layout in a real host window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit_env.h"
#include "pump.h"
#include "soui/soui.h"

namespace kittest {

// One event seen by a host's event map or a control's subscribers.
struct SeenEvent {
  int id = 0;
  int from = 0;
  int value = 0;                 // the event's own field: selection, position, mask...
  int value2 = 0;                // a second field where there is one
  bool checked_at_fire = false;  // the sender's checked state when fired
};

using testutil::SystemSkinCount;

// What an event carries, as SeenEvent.
SeenEvent Describe(SOUI::EventArgs* evt);

// A host window over a layout that records every event its map sees.
class RecordingHost : public SOUI::SHostWnd {
 public:
  explicit RecordingHost(LPCWSTR layout) : SOUI::SHostWnd(layout) {}
  ~RecordingHost() override;
  bool _HandleEvent(SOUI::EventArgs* evt) override;
  // Creates the native window (hidden, layout size); false on failure.
  bool Open();
  // Events with this id, in order.
  std::vector<SeenEvent> Events(int id) const;
  void Clear() { events.clear(); }
  std::vector<SeenEvent> events;
};

// Sends a left click at the centre of a control through the host window.
void Click(SOUI::SHostWnd* host, SOUI::SWindow* ctrl);

using testutil::Pump;

}  // namespace kittest
