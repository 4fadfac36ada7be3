// The UI thread's message loop, its filters and idle step, and its factory.
#pragma once

#include <windows.h>

#include <vector>

#include "soui/types.h"

namespace SOUI {

struct IMessageFilter {
  virtual ~IMessageFilter() = default;
  // True when the message was taken and must not be dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

struct IIdleHandler {
  virtual ~IIdleHandler() = default;
  virtual BOOL OnIdle() = 0;
};

class SMessageLoop {
 public:
  SMessageLoop() = default;
  virtual ~SMessageLoop() = default;

  BOOL AddMessageFilter(IMessageFilter* filter);
  BOOL RemoveMessageFilter(IMessageFilter* filter);
  BOOL AddIdleHandler(IIdleHandler* handler);
  BOOL RemoveIdleHandler(IIdleHandler* handler);

  // Asks the filters, the most recently added first, until one takes it.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Calls every idle handler; returns 0, so each empty queue gets one pass.
  virtual BOOL OnIdle(int idleCount);
  // While no message waits, calls OnIdle(0), OnIdle(1)... until one returns
  // 0, then waits in GetMessageW. Ends on WM_QUIT and returns its code.
  virtual int Run();
  virtual BOOL IsRunning() const { return running_; }

  // Messages after which the loop doesn't idle again (mouse moves, paints).
  static BOOL IsIdleMessage(const MSG* msg);

 protected:
  std::vector<IMessageFilter*> filters_;
  std::vector<IIdleHandler*> idlers_;
  BOOL running_ = FALSE;
  MSG msg_ = {};
};

struct IMsgLoopFactory : public IObjRef {
  virtual SMessageLoop* CreateMsgLoop() = 0;
  // Deletes the loop; null is ignored.
  virtual void DestroyMsgLoop(SMessageLoop* loop) = 0;
};

// The kit's default factory: plain SMessageLoop.
class SDefaultMsgLoopFactory : public TObjRefImpl<IMsgLoopFactory> {
 public:
  SMessageLoop* CreateMsgLoop() override { return new SMessageLoop; }
  void DestroyMsgLoop(SMessageLoop* loop) override { delete loop; }
};

}  // namespace SOUI
