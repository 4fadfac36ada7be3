// Shared pieces of the runtime: threads, the channel to the renderer and
// the process-wide state.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/scoped_handle.h"
#include "cef_app.h"
#include "cef_task.h"

namespace cef_internal {

typedef std::function<void()> Fn;

// What CefCommandLine::GetGlobalCommandLine hands out (the browser process's
// command line between CefInitialize and CefShutdown); kept with the command
// line so a child process links nothing of the browser side for it.
void SetGlobalCommandLine(CefRefPtr<CefCommandLine> command_line);

// UI thread queue of the browser process (or render thread in a renderer).
void StartMainQueue(bool wake_by_window);
void StopMainQueue();
bool PostMain(Fn fn);
// The UI queue's hidden window (the runtime's own, e.g. to own the
// clipboard); null without one.
HWND MainQueueWindow();
bool OnMainThread();
// Runs the tasks queued before the call; returns how many ran.
size_t RunMainTasks();
// Renderer loop: waits until a task arrives or the timeout passes.
void WaitForMainTask(DWORD timeout_ms);

void StartIoThread();
void StopIoThread();
bool PostIo(Fn fn);
bool PostIoDelayed(Fn fn, int64_t delay_ms);
bool OnIoThread();

// Framed messages over two anonymous pipes, with a reader thread. A frame
// carries at most kMaxFramePayload bytes: the reader ends the channel on a
// larger one, so Send refuses it.
const uint32_t kMaxFramePayload = 256u << 20;
class Channel {
 public:
  typedef std::function<void(uint32_t kind, const std::string& payload)> OnMessage;
  Channel(base::ScopedHandle read, base::ScopedHandle write);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  // on_closed runs on the reader thread once the pipe breaks.
  void Start(OnMessage on_message, Fn on_closed);
  // False once the pipe is broken or for a payload over the limit. Any thread.
  bool Send(uint32_t kind, const std::string& payload);
  // Closes the writing end; the peer then sees the pipe break.
  void CloseWrite();
  // Waits for the reader thread (the pipe must be broken by then).
  void Join();
  void Detach();

 private:
  struct State;
  State* s_;
};

// Channel message kinds.
enum Kind : uint32_t {
  kInit = 1,          // browser -> renderer: extra info list
  kBrowserCreated,    // id
  kBrowserDestroyed,  // id
  kProcessMessage,    // id, message
  kFocusNode,         // id, has node, editable
  kContextCreated,    // id
  kContextReleased,   // id
  kShutdown,          //
  kCrash,             //
};

}  // namespace cef_internal
