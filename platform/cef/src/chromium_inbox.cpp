// The engine's work waiting for the UI thread, bounded while the UI thread
// is away.
#include "chromium_inbox.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "base/cef_logging.h"
#include "chromium_page.h"

namespace cef_internal {

namespace {

// What an item costs besides its values: the task, its list and map nodes.
const size_t kItemBytes = 64;
// What a value costs besides its text: the node, a member's map node.
const size_t kValueBytes = 32;

size_t ValueBytes(const json::Value& v) {
  size_t bytes = kValueBytes;
  if (v.is_string()) {
    bytes += v.get_ref<const std::string&>().size();
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      bytes += kValueBytes + it.key().size() + ValueBytes(it.value());
  } else if (v.is_array()) {
    for (const json::Value& e : v) bytes += ValueBytes(e);
  }
  return bytes;
}

}  // namespace

void RunEngineWork(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    LOG(ERROR) << "page engine: an event was dropped (" << e.what() << ")";
  }
}

struct EngineInbox::State {
  std::mutex m;
  std::condition_variable room;
  std::list<Item> items;
  std::map<std::string, std::list<Item>::iterator> keys;
  size_t bytes = 0;
  size_t left_out = 0;  // optional items since the UI thread last ran
  bool posted = false;  // a task to run them is on the UI queue
  bool released = false;

  // UI thread.
  void Run() {
    std::list<Item> batch;
    size_t dropped = 0;
    {
      std::lock_guard<std::mutex> l(m);
      batch.swap(items);
      keys.clear();
      bytes = 0;
      posted = false;
      dropped = left_out;
      left_out = 0;
      room.notify_all();
    }
    if (dropped) {
      LOG(WARNING) << "page engine: " << dropped
                   << " console messages, exceptions and data notices of pages were left out "
                      "while the program was busy";
    }
    for (Item& item : batch) {
      RunEngineWork(item.run);
      item.run = nullptr;  // what it holds goes now
    }
  }

  // What waits goes: its task went unrun with the UI queue.
  void Drop() {
    std::list<Item> gone;  // let go after the lock
    std::lock_guard<std::mutex> l(m);
    gone.swap(items);
    keys.clear();
    bytes = 0;
    posted = false;
    room.notify_all();
  }
};

EngineInbox::EngineInbox(Post post) : post_(std::move(post)), s_(std::make_shared<State>()) {}

EngineInbox::~EngineInbox() = default;

bool EngineInbox::Put(Item item) {
  State& s = *s_;
  Item replaced;  // let go after the lock
  {
    std::lock_guard<std::mutex> l(s.m);
    if (item.optional && s.bytes > kOptionalBytes) {
      ++s.left_out;
      return false;
    }
    if (!item.key.empty()) {
      auto k = s.keys.find(item.key);
      if (k != s.keys.end()) {
        s.bytes -= k->second->bytes;
        replaced = std::move(*k->second);
        s.items.erase(k->second);
        s.keys.erase(k);
      }
    }
    s.bytes += item.bytes;
    s.items.push_back(std::move(item));
    if (!s.items.back().key.empty()) s.keys[s.items.back().key] = std::prev(s.items.end());
    if (s.posted) return true;
    s.posted = true;
  }
  // The task's ticket goes with it: a task the UI queue lets go unrun (it
  // ended) takes what waits along, as the queue's own tasks go.
  struct Ticket {
    std::weak_ptr<State> state;
    bool ran = false;
    ~Ticket() {
      std::shared_ptr<State> s = state.lock();
      if (!ran && s) s->Drop();
    }
  };
  auto ticket = std::make_shared<Ticket>();
  ticket->state = s_;
  return post_([ticket]() {
    ticket->ran = true;
    if (std::shared_ptr<State> s = ticket->state.lock()) s->Run();
  });
}

void EngineInbox::Hold() {
  State& s = *s_;
  std::unique_lock<std::mutex> l(s.m);
  if (s.bytes <= kHoldBytes || s.released) return;
  const size_t waiting = s.bytes;
  l.unlock();
  LOG(WARNING) << "page engine: " << (waiting >> 20)
               << " MiB of the engine's messages wait for the program, which is busy; the engine "
                  "keeps the rest until it is back";
  l.lock();
  s.room.wait(l, [&s]() { return s.bytes <= kHoldBytes || s.released; });
}

void EngineInbox::Release() {
  std::lock_guard<std::mutex> l(s_->m);
  s_->released = true;
  s_->room.notify_all();
}

void EngineInbox::Renew() {
  std::lock_guard<std::mutex> l(s_->m);
  s_->released = false;
}

size_t EngineInbox::waiting() {
  std::lock_guard<std::mutex> l(s_->m);
  return s_->bytes;
}

EngineInbox::Item EventItem(const std::string& method, const json::Value& params,
                            const std::string& session, bool page_session) {
  EngineInbox::Item item;
  item.bytes = kItemBytes + method.size() + session.size() + ValueBytes(params);
  if (session.empty() && method == "Target.targetInfoChanged") {
    // Each tells the whole description.
    item.key = "target " + json::Str(json::At(params, "targetInfo"), "targetId");
  } else if (page_session) {
    if (method == "Runtime.bindingCalled" && json::Str(params, "name") == kPageBinding &&
        json::Str(params, "payload").compare(0, 6, "title:") == 0) {
      item.key = "title " + session;
    } else {
      item.optional = method == "Runtime.consoleAPICalled" ||
                      method == "Runtime.exceptionThrown" || method == "Network.dataReceived";
    }
  }
  return item;
}

}  // namespace cef_internal
