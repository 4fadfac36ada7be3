// The message loop: filters, idle step, run.
#include "soui/msg_loop.h"

#include <algorithm>

#include "soui/log.h"

namespace SOUI {

// A null filter is refused, but the same filter can be added twice; it is then asked twice per
// message, and each RemoveMessageFilter call takes out only its first entry.
BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
  if (!filter) return FALSE;
  filters_.push_back(filter);
  return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  auto it = std::find(filters_.begin(), filters_.end(), filter);
  if (it == filters_.end()) return FALSE;
  filters_.erase(it);
  return TRUE;
}

BOOL SMessageLoop::AddIdleHandler(IIdleHandler* handler) {
  if (!handler) return FALSE;
  idlers_.push_back(handler);
  return TRUE;
}

BOOL SMessageLoop::RemoveIdleHandler(IIdleHandler* handler) {
  auto it = std::find(idlers_.begin(), idlers_.end(), handler);
  if (it == idlers_.end()) return FALSE;
  idlers_.erase(it);
  return TRUE;
}

BOOL SMessageLoop::PreTranslateMessage(MSG* msg) {
  // Copy: a filter may remove itself.
  std::vector<IMessageFilter*> filters = filters_;
  // Walks backwards, so the most recently added filter sees the message first and can stop the
  // older ones from seeing it.
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    // Skips a filter that an earlier filter removed during this same message, since the loop walks
    // the snapshot.
    if (std::find(filters_.begin(), filters_.end(), *it) == filters_.end()) continue;
    if ((*it)->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

BOOL SMessageLoop::OnIdle(int) {
  std::vector<IIdleHandler*> idlers = idlers_;
  for (IIdleHandler* h : idlers) {
    if (std::find(idlers_.begin(), idlers_.end(), h) != idlers_.end()) h->OnIdle();
  }
  // Always FALSE, so Run's idle loop calls this once and then stops idling until an idle-arming
  // message arrives.
  return FALSE;
}

BOOL SMessageLoop::IsIdleMessage(const MSG* msg) {
  switch (msg->message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case 0x0118:  // WM_SYSTIMER, the caret blink
      return FALSE;
  }
  return TRUE;
}

int SMessageLoop::Run() {
  BOOL doIdle = TRUE;
  int idleCount = 0;
  running_ = TRUE;
  for (;;) {
    while (doIdle && !PeekMessageW(&msg_, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) doIdle = FALSE;
    }
    BOOL ret = GetMessageW(&msg_, nullptr, 0, 0);
    // On a GetMessageW error the loop logs it and keeps running instead of returning.
    if (ret == -1) {
      LogWrite(0, LOG_LEVEL_ERROR, "soui", __FILE__, __LINE__, "SOUI::SMessageLoop::Run",
               "::GetMessage returned -1 (error)");
      continue;
    }
    // Zero means WM_QUIT was retrieved, which ends the loop.
    if (!ret) break;
    if (!PreTranslateMessage(&msg_)) {
      TranslateMessage(&msg_);
      DispatchMessageW(&msg_);
    }
    // Mouse moves, paints and the caret timer don't re-arm idling, so they don't trigger idle
    // passes; any other message does, and it resets the idle count to 0.
    if (IsIdleMessage(&msg_)) {
      doIdle = TRUE;
      idleCount = 0;
    }
  }
  running_ = FALSE;
  // The wParam of WM_QUIT is the exit code given to PostQuitMessage.
  return static_cast<int>(msg_.wParam);
}

}  // namespace SOUI
