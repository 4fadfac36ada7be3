// The UI (or render) thread queue, the IO thread, tasks and the channel.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/scoped_handle.h"
#include "base/window_class.h"
#include "runtime_internal.h"
#include "values_internal.h"

namespace cef_internal {
namespace {

const wchar_t kWakeClass[] = L"QuorvaleCefWake";
const UINT kWakeMessage = WM_APP + 0x51;

struct MainQueue {
  std::mutex m;
  std::deque<Fn> tasks;
  DWORD thread_id = 0;
  bool running = false;
  bool wake_pending = false;
  HWND wake_window = nullptr;
  base::ScopedHandle event;
} g_main;

LRESULT CALLBACK WakeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The message only wakes the loop; its idle step runs the work.
  if (msg == kWakeMessage) return 0;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

struct IoThread {
  std::mutex m;
  std::condition_variable cv;
  std::deque<Fn> tasks;
  std::multimap<std::chrono::steady_clock::time_point, Fn> delayed;
  std::thread thread;
  std::thread::id id;
  bool running = false;
  bool stop = false;
} g_io;

void IoLoop() {
  std::unique_lock<std::mutex> l(g_io.m);
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    while (!g_io.delayed.empty() && g_io.delayed.begin()->first <= now) {
      g_io.tasks.push_back(std::move(g_io.delayed.begin()->second));
      g_io.delayed.erase(g_io.delayed.begin());
    }
    if (!g_io.tasks.empty()) {
      Fn fn = std::move(g_io.tasks.front());
      g_io.tasks.pop_front();
      l.unlock();
      fn();
      fn = nullptr;  // release bound objects on this thread
      l.lock();
      continue;
    }
    if (g_io.stop) break;
    if (g_io.delayed.empty())
      g_io.cv.wait(l);
    else
      g_io.cv.wait_until(l, g_io.delayed.begin()->first);
  }
  g_io.delayed.clear();
}

}  // namespace

void StartMainQueue(bool wake_by_window) {
  std::lock_guard<std::mutex> l(g_main.m);
  g_main.thread_id = GetCurrentThreadId();
  g_main.running = true;
  g_main.wake_pending = false;
  if (wake_by_window) {
    base::RegisterWindowClass(kWakeClass, WakeProc);
    g_main.wake_window = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
  } else {
    g_main.event.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  }
}

void StopMainQueue() {
  std::deque<Fn> left;
  {
    std::lock_guard<std::mutex> l(g_main.m);
    g_main.running = false;
    left.swap(g_main.tasks);
    if (g_main.wake_window) DestroyWindow(g_main.wake_window);
    g_main.wake_window = nullptr;
    g_main.event.reset();
    g_main.thread_id = 0;
  }
  left.clear();  // tasks that never ran release what they hold here
}

bool PostMain(Fn fn) {
  std::lock_guard<std::mutex> l(g_main.m);
  if (!g_main.running) return false;
  g_main.tasks.push_back(std::move(fn));
  if (g_main.event) {
    SetEvent(g_main.event.get());
  } else if (!g_main.wake_pending && g_main.wake_window) {
    g_main.wake_pending = true;
    PostMessageW(g_main.wake_window, kWakeMessage, 0, 0);
  }
  return true;
}

HWND MainQueueWindow() {
  std::lock_guard<std::mutex> l(g_main.m);
  return g_main.wake_window;
}

bool OnMainThread() {
  std::lock_guard<std::mutex> l(g_main.m);
  return g_main.running && g_main.thread_id == GetCurrentThreadId();
}

size_t RunMainTasks() {
  std::deque<Fn> batch;
  {
    std::lock_guard<std::mutex> l(g_main.m);
    if (!g_main.running || g_main.thread_id != GetCurrentThreadId()) return 0;
    batch.swap(g_main.tasks);
    g_main.wake_pending = false;
  }
  size_t n = 0;
  for (auto& fn : batch) {
    fn();
    fn = nullptr;
    ++n;
  }
  return n;
}

void WaitForMainTask(DWORD timeout_ms) {
  HANDLE e;
  {
    std::lock_guard<std::mutex> l(g_main.m);
    if (!g_main.tasks.empty() || !g_main.event) return;
    e = g_main.event.get();
  }
  WaitForSingleObject(e, timeout_ms);
}

void StartIoThread() {
  std::lock_guard<std::mutex> l(g_io.m);
  if (g_io.running) return;
  g_io.stop = false;
  g_io.running = true;
  g_io.thread = std::thread(IoLoop);
  g_io.id = g_io.thread.get_id();
}

void StopIoThread() {
  {
    std::lock_guard<std::mutex> l(g_io.m);
    if (!g_io.running) return;
    g_io.stop = true;
    g_io.cv.notify_all();
  }
  g_io.thread.join();
  std::lock_guard<std::mutex> l(g_io.m);
  g_io.running = false;
  g_io.id = std::thread::id();
}

bool PostIo(Fn fn) {
  std::lock_guard<std::mutex> l(g_io.m);
  if (!g_io.running || g_io.stop) return false;
  g_io.tasks.push_back(std::move(fn));
  g_io.cv.notify_all();
  return true;
}

bool PostIoDelayed(Fn fn, int64_t delay_ms) {
  std::lock_guard<std::mutex> l(g_io.m);
  if (!g_io.running || g_io.stop) return false;
  g_io.delayed.emplace(
      std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms),
      std::move(fn));
  g_io.cv.notify_all();
  return true;
}

bool OnIoThread() {
  std::lock_guard<std::mutex> l(g_io.m);
  return g_io.running && std::this_thread::get_id() == g_io.id;
}

// Channel ------------------------------------------------------------------

struct Channel::State {
  base::ScopedHandle read;
  base::ScopedHandle write;
  std::mutex write_lock;
  std::thread reader;
};

Channel::Channel(base::ScopedHandle read, base::ScopedHandle write) : s_(new State) {
  s_->read = std::move(read);
  s_->write = std::move(write);
}

Channel::~Channel() {
  CloseWrite();
  if (s_->reader.joinable()) s_->reader.detach();
  // The read handle belongs to a reader that may still block on it when
  // detached; it is left to process exit in that case.
  delete s_;
}

void Channel::Start(OnMessage on_message, Fn on_closed) {
  // The reader thread owns the read end and closes it when the pipe breaks.
  s_->reader = std::thread([read = std::move(s_->read), on_message, on_closed]() mutable {
    for (;;) {
      uint32_t head[2];
      DWORD got = 0;
      char* p = reinterpret_cast<char*>(head);
      size_t need = sizeof head;
      bool ok = true;
      while (need) {
        if (!ReadFile(read.get(), p, static_cast<DWORD>(need), &got, nullptr) || !got) {
          ok = false;
          break;
        }
        p += got;
        need -= got;
      }
      if (!ok || head[0] > kMaxFramePayload) break;
      std::string payload(head[0], '\0');
      p = &payload[0];
      need = head[0];
      while (ok && need) {
        if (!ReadFile(read.get(), p, static_cast<DWORD>(need), &got, nullptr) || !got) ok = false;
        p += got;
        need -= got;
      }
      if (!ok) break;
      on_message(head[1], payload);
    }
    read.reset();
    on_closed();
  });
}

bool Channel::Send(uint32_t kind, const std::string& payload) {
  if (payload.size() > kMaxFramePayload) return false;
  std::lock_guard<std::mutex> l(s_->write_lock);
  if (!s_->write) return false;
  std::string frame(8, '\0');
  uint32_t head[2] = {static_cast<uint32_t>(payload.size()), kind};
  memcpy(&frame[0], head, 8);
  frame += payload;
  const char* p = frame.data();
  size_t left = frame.size();
  while (left) {
    DWORD put = 0;
    if (!WriteFile(s_->write.get(), p, static_cast<DWORD>(left), &put, nullptr) || !put) {
      s_->write.reset();
      return false;
    }
    p += put;
    left -= put;
  }
  return true;
}

void Channel::CloseWrite() {
  std::lock_guard<std::mutex> l(s_->write_lock);
  s_->write.reset();
}

void Channel::Join() {
  if (s_->reader.joinable()) s_->reader.join();
}

void Channel::Detach() {
  if (s_->reader.joinable()) s_->reader.detach();
}

}  // namespace cef_internal

// Public task functions ----------------------------------------------------

namespace {

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(const base::Closure& c) : c_(c) {}
  void Execute() override {
    if (c_) c_();
  }

 private:
  base::Closure c_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

bool IsMainId(CefThreadId id) { return id == TID_UI || id == TID_RENDERER; }

class TaskRunnerImpl : public CefTaskRunner {
 public:
  explicit TaskRunnerImpl(CefThreadId id) : id_(id) {}
  bool IsSame(CefRefPtr<CefTaskRunner> that) override { return that && that->BelongsToThread(id_); }
  bool BelongsToCurrentThread() override { return CefCurrentlyOn(id_); }
  bool BelongsToThread(CefThreadId id) override {
    return IsMainId(id) ? IsMainId(id_) : !IsMainId(id_);
  }
  bool PostTask(CefRefPtr<CefTask> task) override { return CefPostTask(id_, task); }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t ms) override {
    return CefPostDelayedTask(id_, task, ms);
  }

 private:
  CefThreadId id_;
  IMPLEMENT_REFCOUNTING(TaskRunnerImpl);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure& closure) {
  return new ClosureTask(closure);
}

bool CefCurrentlyOn(CefThreadId thread_id) {
  return IsMainId(thread_id) ? cef_internal::OnMainThread() : cef_internal::OnIoThread();
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  if (!task) return false;
  auto fn = [task]() { task->Execute(); };
  return IsMainId(thread_id) ? cef_internal::PostMain(fn) : cef_internal::PostIo(fn);
}

bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task) return false;
  if (delay_ms <= 0) return CefPostTask(thread_id, task);
  if (IsMainId(thread_id)) {
    return cef_internal::PostIoDelayed([task]() { CefPostTask(TID_UI, task); }, delay_ms);
  }
  return cef_internal::PostIoDelayed([task]() { task->Execute(); }, delay_ms);
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  if (cef_internal::OnMainThread()) return new TaskRunnerImpl(TID_UI);
  if (cef_internal::OnIoThread()) return new TaskRunnerImpl(TID_IO);
  return nullptr;
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(CefThreadId thread_id) {
  return new TaskRunnerImpl(thread_id);
}
