/*
 * Gives the browser runtime one slice of work before the kit's idle handling.
 */
#include "app/msg_loop_cef.h"

#include "cef_app.h"

namespace SOUI {

BOOL SMsgLoopCef::OnIdle(int idleCount) {
  CefDoMessageLoopWork();
  return SMessageLoop::OnIdle(idleCount);
}

}  // namespace SOUI
