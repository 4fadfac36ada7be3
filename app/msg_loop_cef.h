// The UI thread's message loop with the browser runtime pumped from its idle
// step, and the factory through which the application makes it.
#pragma once

#include "soui/msg_loop.h"

namespace SOUI {

// The runtime has no message loop of its own: each time the UI queue runs
// empty, the idle step gives it one CefDoMessageLoopWork.
class SMsgLoopCef : public SMessageLoop {
 public:
  SMsgLoopCef() = default;
  ~SMsgLoopCef() override = default;

  // One CefDoMessageLoopWork, then the kit's idle step (the idle handlers);
  // returns the kit's answer, 0, so the loop waits until the next message.
  BOOL OnIdle(int idleCount) override;
};

class SMsgLoopFactory : public TObjRefImpl<IMsgLoopFactory> {
 public:
  SMessageLoop* CreateMsgLoop() override { return new SMsgLoopCef; }
  void DestroyMsgLoop(SMessageLoop* loop) override { delete loop; }
};

}  // namespace SOUI
