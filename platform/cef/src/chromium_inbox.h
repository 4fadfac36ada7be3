// What the engine's connection hands the UI thread: its events and the
// answers to our commands, in the order they came, waiting together until
// one task of the UI queue runs them all. A modal loop (a dialog, a message
// box, a window dragged by its title bar) dispatches messages but runs no
// runtime work for as long as it lasts, so what waits is bounded:
// - an item with a key takes the place of the waiting one with that key (a
//   page's newest title, a target's newest description), going last so the
//   order stays the engine's;
// - an optional item (a page's console message, exception or data notice,
//   which nothing depends on) is left out while more than kOptionalBytes
//   waits, counted, and logged once the UI thread runs again;
// - everything else is kept (loads, requests, answers: pages depend on them),
//   and while more than kHoldBytes waits the connection's reader waits in
//   Hold for the UI thread, so the engine keeps the rest meanwhile.
// chromium_inbox.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "json.h"

namespace cef_internal {

class EngineInbox {
 public:
  struct Item {
    std::function<void()> run;  // UI thread
    size_t bytes = 0;           // about what it holds
    std::string key;            // empty: none
    bool optional = false;
  };
  // Hands a task to the UI thread; false when it can't (the queue ended).
  typedef std::function<bool(std::function<void()>)> Post;

  static const size_t kOptionalBytes = 4u << 20;
  static const size_t kHoldBytes = 32u << 20;

  explicit EngineInbox(Post post);
  ~EngineInbox();
  EngineInbox(const EngineInbox&) = delete;
  EngineInbox& operator=(const EngineInbox&) = delete;

  // Any thread; never waits. False when the item was left out: optional
  // while too much waits, or the UI queue has ended (what waited goes too).
  bool Put(Item item);
  // The connection's reader, after each message: waits while more than
  // kHoldBytes waits, until the UI thread has run it or Release.
  void Hold();
  // The UI thread is about to wait for the reader (the engine's close): a
  // reader in Hold goes on, and Hold waits no more until Renew.
  void Release();
  void Renew();
  // Bytes waiting, about.
  size_t waiting();

  // What waits, shared with the task posted to run it, which may outlive
  // the inbox on the UI queue.
  struct State;

 private:
  const Post post_;
  const std::shared_ptr<State> s_;
};

// How the engine's event waits: its size, key and whether it is optional.
// page_session: whether session is one of our pages' (only the runtime
// reads those; other sessions' events go whole to the developer tools).
EngineInbox::Item EventItem(const std::string& method, const json::Value& params,
                            const std::string& session, bool page_session);

// Runs one piece of the engine's work on the UI thread. What page data makes
// too big to hold drops that piece (with a log line), never the program.
void RunEngineWork(const std::function<void()>& fn);

}  // namespace cef_internal
