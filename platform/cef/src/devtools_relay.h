// Carries the developer tools' front end to one target of the engine. The
// front end, a page of the engine, connects by WebSocket to a listener of
// ours on 127.0.0.1 at a random path; its commands go to a session of our
// own engine connection that is attached to the inspected target, and that
// session's answers and events (and those of the sessions it attaches, for
// frames and workers) come back. One front end at a time: another
// connection, a wrong path or an origin other than the front end's is
// refused. What goes to the front end is queued and written by the relay's
// own thread, so a front end that stops reading never holds up the caller;
// one that lets too much pile up loses its connection.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "devtools_client.h"
#include "json.h"

namespace cef_internal {

// A command from the front end, as it was read from its text.
struct RelayCommand {
  int id = 0;
  std::string method;
  json::Value params;   // an object, or null when none was given
  std::string session;  // empty: the inspected target's own session
};

// Reads a front-end command: an object with an integer id, a string method,
// an object params (or none) and a string sessionId (or none). False
// otherwise.
bool ReadRelayCommand(const std::string& text, RelayCommand* out);

class DevToolsRelay {
 public:
  // Sends a command to the engine in session; reply gets the answer. Runs
  // on the thread of post.
  typedef std::function<void(const std::string& method, json::Value params,
                             const std::string& session, DevToolsClient::Reply reply)>
      Send;
  // Runs fn on the owner's thread (the runtime's UI thread), in order.
  typedef std::function<void(std::function<void()> fn)> Post;
  // A front end connected (true) or went away (false). Thread of post.
  typedef std::function<void(bool connected)> OnConnection;

  // The origin of the engine's own front-end pages.
  static const char kFrontEndOrigin[];
  // Bytes waiting for the front end at most: a frame that would pass it
  // closes the connection (one frame alone always waits, so the largest
  // message of the engine still gets through).
  static const size_t kMaxQueued = kMaxEngineMessage;
  // A client has this long from its connection to the end of its opening
  // request; several may be on their way at once.
  static const DWORD kHandshakeMs = 5000;

  DevToolsRelay();
  ~DevToolsRelay();
  DevToolsRelay(const DevToolsRelay&) = delete;
  DevToolsRelay& operator=(const DevToolsRelay&) = delete;

  // Starts listening on 127.0.0.1 at a fresh random path for connections
  // from origin. False when it can't. The callbacks run only until Stop.
  bool Start(const std::string& origin, Send send, Post post, OnConnection on_connection);
  // "127.0.0.1:<port>/<path>", as the front end's ws parameter takes it.
  std::string Address() const;
  // Thread of post: the inspected target's session for the connected front
  // end; its commands wait for it. Empty while there is none.
  void SetRootSession(const std::string& session);
  // Thread of post: an event of the engine for session, queued for the
  // front end; never waits for it. False when the session is neither the
  // root session nor one it attached, and when the front end's connection
  // is closed or was closed for letting too much pile up (logged once).
  bool Event(const std::string& method, const json::Value& params, const std::string& session);
  // Ends the connection and the listener; no callback runs after it.
  // Thread of post.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace cef_internal
