// A client of a browser engine's debugging protocol: starts the engine
// through the bridge script, then carries JSON commands, answers and events
// over the one loopback connection the bridge makes back to us.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "json.h"

namespace cef_internal {

struct EngineLaunch {
  std::string perl;               // Unix path of the interpreter
  std::string bridge;             // Unix path of the bridge script
  std::string chromium;           // Unix path of the engine program
  std::string profile;            // Unix path of the private profile folder
  std::vector<std::string> args;  // extra engine switches
};

// Largest engine message taken, in bytes. A screencast frame is a base64
// PNG of the view: a few MB at 960x640, tens of MB for a 4K view of noise.
// The developer tools' front end gets bigger ones through the relay (source
// texts and response bodies of many MB); 64 MiB holds all of those, as the
// relay's own messages do, and a 32-bit program can still hold the few
// copies one takes on its way.
const size_t kMaxEngineMessage = 64u << 20;

// Splits the engine's byte stream into its NUL-ended messages without ever
// holding more than max bytes of one: a longer message is dropped as soon
// as it passes max (or memory for it runs out), its first bytes kept for
// the log and an answer's id, and the rest of it is skipped up to its NUL.
class MessageSplitter {
 public:
  // Bytes of a dropped message's start handed to on_dropped.
  static const size_t kHeadBytes = 64;
  typedef std::function<void(std::string&& text)> OnMessage;
  typedef std::function<void(const std::string& head)> OnDropped;

  explicit MessageSplitter(size_t max);
  // Takes the next bytes of the stream; on_message gets every message they
  // complete, on_dropped every one they make too long, in stream order.
  void Feed(const char* data, size_t size, const OnMessage& on_message,
            const OnDropped& on_dropped);
  // Bytes of the unfinished message held.
  size_t held() const { return message_.size(); }

 private:
  void Drop(const OnDropped& on_dropped);
  const size_t max_;
  std::string message_;
  std::string head_;  // the unfinished message's first kHeadBytes
  bool skipping_ = false;
};

// The id of an answer from its first bytes as the engine writes it
// ('{"id":<n>,' first); -1 when they begin no answer.
int AnswerIdAtHead(const std::string& head);

class DevToolsClient {
 public:
  // Answer to a command: result, or error text when the engine refused it or
  // the connection ended first.
  typedef std::function<void(const json::Value& result, const std::string& error)> Reply;
  // An event; session is empty for the browser-wide session. Reader thread.
  typedef std::function<void(const std::string& method, const json::Value& params,
                             const std::string& session)>
      OnEvent;
  // Runs once on the reader thread when the connection ends or never came.
  typedef std::function<void()> OnClosed;
  // Replies of Send are handed to this (the runtime posts them to its UI
  // thread); by default they run on the reader thread.
  typedef std::function<void(std::function<void()>)> Post;

  // How a Call waits for its answer's event and how the reader sets it:
  // the system's calls unless replaced (a test replaces them to put the
  // caller and the reader in a chosen order). Empty members cost nothing.
  struct Handoff {
    // Caller's thread: as WaitForSingleObject.
    std::function<DWORD(HANDLE event, DWORD timeout_ms)> wait;
    // Reader thread: as SetEvent.
    std::function<void(HANDLE event)> wake;
  };

  DevToolsClient();
  ~DevToolsClient();
  DevToolsClient(const DevToolsClient&) = delete;
  DevToolsClient& operator=(const DevToolsClient&) = delete;

  // Starts the bridge and the engine and returns at once; commands sent
  // before the connection is made wait for it. False when nothing could be
  // started (no listener, no process); on_closed then never runs.
  bool Start(const EngineLaunch& launch, OnEvent on_event, OnClosed on_closed, Post post);
  // Before Start.
  void SetHandoff(Handoff handoff);
  // Queues a command; reply (may be empty) gets the answer through post.
  void Send(const std::string& method, json::Value params, const std::string& session, Reply reply);
  // Sends a command whose answer nobody takes, from any thread; once the
  // client is gone it sends nothing.
  typedef std::function<void(const std::string& method, json::Value params,
                             const std::string& session)>
      Sender;
  Sender Sending() const;
  // Sends a command and waits for its answer up to timeout_ms; false on a
  // timeout, a broken connection or an error answer.
  bool Call(const std::string& method, json::Value params, const std::string& session,
            json::Value* result, DWORD timeout_ms);
  // Asks the engine to close, waits up to timeout_ms for the bridge to end
  // the connection, then closes it ourselves (the bridge then ends the
  // engine's processes).
  void Close(DWORD timeout_ms);
  bool closed() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

// bytes from the system's random source as lower-case hex; empty when it
// gave none.
std::string RandomHex(size_t bytes);
// Unix path of a Windows path under Wine; empty elsewhere or when it has none.
std::string UnixPath(const std::wstring& path);
// Windows path of a Unix path under Wine; empty elsewhere.
std::wstring DosPath(const std::string& unix_path);
// This process's id on the Linux side; 0 anywhere but under Wine on a Linux
// host.
unsigned long LinuxProcessId();
// The start time of the Linux process |pid| (clock ticks after boot), read
// through Wine from its /proc entry; false when it can't be read or is not
// that process's.
bool LinuxProcessStart(unsigned long pid, unsigned long long* start);
// The start time in the text of /proc/<pid>/stat of the process |pid|;
// false when the text is not that process's entry or holds none.
bool ParseProcessStart(const std::string& stat, unsigned long pid, unsigned long long* start);

}  // namespace cef_internal
