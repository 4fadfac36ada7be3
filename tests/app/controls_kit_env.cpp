/*
 * Turns kit events into flat SeenEvent records for the control tests, and gives them a recording
 * host window and a click helper. Describe keeps the event id and source id, then one or two
 * fields picked by the event's class, and the sender's checked state. RecordingHost appends each
 * event its map sees to events; Events filters that list by id and Clear empties it. Click sends a
 * move, a press and a release at a control's centre through the host.
 */
#include "controls_kit_env.h"

#include <gtest/gtest.h>

#include "app/named_ids.h"
#include "app/own_controls.h"

namespace kittest {

namespace {

// The layouts name the browser control, which these tests don't need.
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new testutil::KitEnvironment(testutil::KitEnvironment::kFakeWebView));

}  // namespace

SeenEvent Describe(SOUI::EventArgs* evt) {
  SeenEvent e;
  e.id = evt->GetID();
  e.from = evt->idFrom;
  // Events of any other class keep value and value2 at 0.
  if (evt->IsClass(SOUI::EventCBSelChange::GetClassName())) {
    e.value = static_cast<SOUI::EventCBSelChange*>(evt)->nCurSel;
  } else if (evt->IsClass(SOUI::EventScroll::GetClassName())) {
    auto* s = static_cast<SOUI::EventScroll*>(evt);
    e.value = s->nPos;
    e.value2 = s->nSbCode;
  } else if (evt->IsClass(SOUI::EventRENotify::GetClassName())) {
    e.value = static_cast<SOUI::EventRENotify*>(evt)->iNotify;
  } else if (evt->IsClass(quorvale::EventSetKey::GetClassName())) {
    auto* k = static_cast<quorvale::EventSetKey*>(evt);
    e.value = k->vKey;
    e.value2 = k->wModifiers;
  }
  if (evt->sender) {
    // This is read during dispatch, so it is the state the handlers see, not whatever later code
    // leaves behind.
    if (auto* w = dynamic_cast<SOUI::SWindow*>(evt->sender)) e.checked_at_fire = w->IsChecked();
  }
  return e;
}

RecordingHost::~RecordingHost() {
  if (IsWindow()) DestroyWindow();
}

bool RecordingHost::_HandleEvent(SOUI::EventArgs* evt) {
  events.push_back(Describe(evt));
  return false;
}

bool RecordingHost::Open() {
  // A tool window: closing it never posts quit to the test's thread.
  if (!Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return false;
  return true;
}

std::vector<SeenEvent> RecordingHost::Events(int id) const {
  std::vector<SeenEvent> out;
  for (const SeenEvent& e : events)
    if (e.id == id) out.push_back(e);
  return out;
}

void Click(SOUI::SHostWnd* host, SOUI::SWindow* ctrl) {
  SOUI::CPoint c = ctrl->GetWindowRect().CenterPoint();
  LPARAM lp = MAKELPARAM(c.x, c.y);
  ::SendMessageW(host->m_hWnd, WM_MOUSEMOVE, 0, lp);
  ::SendMessageW(host->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
  ::SendMessageW(host->m_hWnd, WM_LBUTTONUP, 0, lp);
}

}  // namespace kittest
