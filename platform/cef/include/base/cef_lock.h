// The runtime's lock types (used by handlers that the runtime calls on
// several threads).
#pragma once

#include <mutex>

namespace base {

class Lock {
 public:
  void Acquire() { m_.lock(); }
  void Release() { m_.unlock(); }
  bool Try() { return m_.try_lock(); }

 private:
  std::mutex m_;
};

class AutoLock {
 public:
  explicit AutoLock(Lock& l) : l_(l) { l_.Acquire(); }
  ~AutoLock() { l_.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& l_;
};

}  // namespace base
