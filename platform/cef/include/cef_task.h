// Threads and tasks. TID_UI is the thread that called CefInitialize (in a
// renderer, TID_RENDERER is its main thread); TID_IO is a worker thread of
// the runtime. Other ids are served by the IO thread.
#pragma once

#include "base/cef_bind.h"
#include "internal/cef_ptr.h"
#include "internal/cef_types.h"

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

class CefTaskRunner : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefTaskRunner> GetForCurrentThread();
  static CefRefPtr<CefTaskRunner> GetForThread(CefThreadId thread_id);
  virtual bool IsSame(CefRefPtr<CefTaskRunner> that) = 0;
  virtual bool BelongsToCurrentThread() = 0;
  virtual bool BelongsToThread(CefThreadId thread_id) = 0;
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) = 0;
};

bool CefCurrentlyOn(CefThreadId thread_id);
// False when the thread is not running (before CefInitialize, after
// CefShutdown).
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);

// Wraps a closure as a task.
CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure& closure);
inline bool CefPostTask(CefThreadId thread_id, const base::Closure& closure) {
  return CefPostTask(thread_id, CefCreateClosureTask(closure));
}
inline bool CefPostDelayedTask(CefThreadId thread_id, const base::Closure& closure,
                               int64_t delay_ms) {
  return CefPostDelayedTask(thread_id, CefCreateClosureTask(closure), delay_ms);
}
