// The page engine that drives a real Chromium over its debugging protocol.
// One engine process serves every browser of the runtime; each browser is
// one page (target) of it. The engine's parts: this file and
// chromium_engine.cpp (the process and its connection), chromium_page.*
// (navigation and page events), chromium_input.cpp, chromium_frames.cpp,
// chromium_fetch.cpp (requests offered to the runtime's loading first),
// chromium_popups.cpp (windows pages open) and chromium_identity.* (what
// sites are told the browser is).
#pragma once

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"
#include "base/wic_image.h"
#include "chromium_inbox.h"
#include "devtools_client.h"
#include "engine.h"

struct IWICImagingFactory;

namespace cef_internal {

// Runs fn on the UI thread for the engine: the inbox's events and answers, a
// page's frame, a front end's command. What page data makes too big to hold
// there drops that one piece of work (with a log line), never the program.
bool PostEngineTask(std::function<void()> fn);

// What the look-up of the engine found here.
enum class EngineFound { kYes, kNotUnderWine, kMissing };
// Whether the engine can run here; why (for the log) either way: what was
// looked for and, when something is missing, how to get it.
EngineFound FindChromium(std::string* why);
bool ChromiumAvailable(std::string* why);
// The folder that holds the engine's private profile; set before the first
// page (the runtime passes its cache path).
void SetChromiumProfileFolder(const std::wstring& folder);
// Closes the engine process, if one runs. UI thread.
void ShutdownChromiumEngine();

// The address the engine loads for one the program asked for: a scheme the
// engine doesn't know travels on an http origin under .invalid, a Windows
// file address names the file by its Unix path.
std::string ToEngineUrl(const std::string& url);
// And back: the address the program sees.
std::string FromEngineUrl(const std::string& url);
// References to the program's own schemes inside a served text, rewritten
// to their engine addresses.
std::string RewriteSchemeReferences(const std::string& text);

class ChromiumPage;

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // BGRA
};

// The frame size a page wants: its view times the scale factor. The engine
// sends images of the view's size, which are then scaled up.
struct FrameSize {
  int width = 0, height = 0;
  float scale = 1.0f;
};

// Decodes one screencast image with WIC into want's size when the image is
// the view's size at another scale. The decoder's thread.
bool DecodeFrame(IWICImagingFactory* factory, const std::string& bytes, const FrameSize& want,
                 Frame* out);

// The frame of a view of width x height (device pixels) at scale that says
// text (UTF-8) in its middle, drawn by the system; false when it couldn't be
// drawn. chromium_notice.cpp.
bool NoticeFrame(const std::string& text, int width, int height, float scale, Frame* out);

// Decodes screencast images (base64 PNG) on a thread of its own, in arrival
// order, so the connection's reader is free to take the next one at once.
// Each image is a page's whole view: a page's images wait at most two deep,
// its older ones giving way, so a page's newest image is never dropped for
// another page's. A page's last two images are kept decoded, so one that
// comes back (a blinking caret) is not decoded again. chromium_frames.cpp.
class FrameDecoder {
 public:
  // Runs once for each image as it leaves the queue: taken by the decoder's
  // thread (before it is decoded), or giving way to its page's newer one (on
  // Add's thread); not for one dropped by Forget or Stop. The engine is
  // answered here, so it sends no faster than images are taken.
  typedef std::function<void()> Taken;
  // Decoder thread: the frame, unless decoding failed. Frames are shared
  // between pages' callbacks and never change.
  typedef std::function<void(std::shared_ptr<const Frame>)> Done;
  // How an image becomes a frame: DecodeFrame, unless a test holds the
  // decoder's thread in the middle of one.
  typedef std::function<bool(IWICImagingFactory* factory, const std::string& bytes,
                             const FrameSize& want, Frame* out)>
      Decode;
  explicit FrameDecoder(Decode decode = DecodeFrame) : decode_(std::move(decode)) {}
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;
  ~FrameDecoder() { Stop(); }
  // Any thread; starts the thread when none runs. |page| names the page the
  // image is of.
  void Add(const std::string& page, std::string base64, const FrameSize& want, Taken taken,
           Done done);
  // Any thread: the page's waiting image and its kept ones are dropped, and
  // so is the one being decoded (neither kept nor handed to its Done).
  void Forget(const std::string& page);
  // Ends the thread; images still waiting are dropped.
  void Stop();

 private:
  struct Job {
    std::string page, base64;
    FrameSize want;
    Taken taken;
    Done done;
  };
  struct Decoded {
    std::string page, base64;
    FrameSize want;
    std::shared_ptr<const Frame> frame;
  };
  void Run();
  // Under the lock: the kept frame of |job|'s image, made the page's newest.
  std::shared_ptr<const Frame> Kept(const Job& job);
  // Under the lock: keeps |job|'s frame; what no longer fits is handed back.
  std::vector<Decoded> Keep(Job* job, std::shared_ptr<const Frame> frame);
  std::mutex m_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::deque<Decoded> kept_;  // newest first
  // The page whose image the thread decodes outside the lock, and whether
  // it was forgotten (or the decoder stopped) meanwhile.
  std::string decoding_;
  bool decoding_dropped_ = false;
  bool stop_ = false;
  const Decode decode_;
  std::thread thread_;
};

// The newest decoded frame of each page, waiting for the UI thread. A modal
// loop runs no runtime work for as long as it lasts: a page's newer frame
// takes its older one's place, so one frame per page waits, and the first
// one shown afterwards is the page as it is. chromium_frames.cpp.
class LatestFrames {
 public:
  // Any thread: true when none of the page's waited, so the caller has the
  // UI thread take it.
  bool Put(const std::string& page, std::shared_ptr<const Frame> frame);
  // The page's frame, taken; null when none waits.
  std::shared_ptr<const Frame> Take(const std::string& page);

 private:
  std::mutex m_;
  std::map<std::string, std::shared_ptr<const Frame>> waiting_;
};

// Takes the events of sessions that belong to no page (the developer
// tools' own). UI thread.
class SessionSink {
 public:
  virtual ~SessionSink() {}
  // False when the session is not this sink's.
  virtual bool TakeEvent(const std::string& method, const json::Value& params,
                         const std::string& session) = 0;
  // A session went away without the sink asking (its target closed).
  virtual void Detached(const std::string& session) {}
};

// The one engine process of the runtime and the pages it serves. UI thread
// unless said otherwise.
class Engine {
 public:
  static Engine& Get() {
    static Engine engine;
    return engine;
  }
  // The connection's end waits for its reader, which may wait for us.
  ~Engine() { inbox_.Release(); }

  // The running engine, started when none runs; null when it can't start.
  // Only a page's start asks for this; everything else uses Live.
  DevToolsClient* Client();
  // Engines start by launch from now until Shutdown; Client starts the real
  // one (chromium through the bridge) otherwise.
  void UseLaunch(const EngineLaunch& launch) { launch_ = launch; }
  // The running engine; never starts one. A connection found closed ends
  // its engine first (its pages hear it went away), so nothing uses an
  // engine before its end has been told.
  DevToolsClient* Live();
  // The engine if one runs, its connection open or not.
  DevToolsClient* running() const { return client_.get(); }

  int generation() const { return generation_; }
  const std::wstring& downloads() const { return downloads_; }

  void Shutdown() {
    // Pages brought back after this are another runtime's business.
    ++run_;
    launch_.reset();
    quick_ends_ = 0;
    if (!client_) return;
    inbox_.Release();  // the reader may wait for us
    client_->Close(3000);
    client_.reset();
    decoder_.Stop();
    ForgetSessions();
    ++generation_;
  }

  void Add(ChromiumPage* p) { pages_.insert(p); }
  void Remove(ChromiumPage* p);
  // The page's targets and sessions are no longer its own.
  void Unbind(ChromiumPage* p);
  void BindTarget(const std::string& id, ChromiumPage* p) { targets_[id] = p; }
  void BindSession(const std::string& id, ChromiumPage* p) { sessions_[id] = p; }
  void AddSink(SessionSink* sink) { sinks_.push_back(sink); }
  void RemoveSink(SessionSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
  }
  // The target of the page whose host is host; empty while it has none.
  // chromium_devtools.cpp.
  std::string TargetOf(const PageHost* host) const;
  // Once what sites are told is known, then runs with the user agent
  // override every page gets before its first load (at once when known).
  // chromium_identity.cpp.
  void WithIdentity(std::function<void(const json::Value&)> then);
  // How a page's iframes in processes of their own and its workers wait to
  // be told it.
  static json::Value FrameAutoAttach();
  // Another session of the page whose target this is went away (the
  // developer tools'): the engine then forgets the platform each of the
  // page's documents was told, so they are told again.
  void IdentityAgain(const std::string& target);
  // Any thread.
  void SetFrameSize(const std::string& session, const FrameSize& size) {
    std::lock_guard<std::mutex> l(sizes_m_);
    sizes_[session] = size;
  }
  FrameSize GetFrameSize(const std::string& session) {
    std::lock_guard<std::mutex> l(sizes_m_);
    auto it = sizes_.find(session);
    return it == sizes_.end() ? FrameSize() : it->second;
  }
  // Any thread: whether session is a page's (pages publish their size).
  bool PageSession(const std::string& session) {
    std::lock_guard<std::mutex> l(sizes_m_);
    return sizes_.count(session) != 0;
  }

 private:
  void OnEvent(DevToolsClient* client, int generation, const std::string& method,
               const json::Value& params, const std::string& session);
  void Dispatch(int generation, const std::string& method, const json::Value& params,
                const std::string& session);
  // The page's newest frame, shown.
  void ShowFrame(int generation, const std::string& session);
  // An engine ended: its pages hear it, then they are brought back on a new
  // one, unless engines keep ending soon after their start.
  void OnGone(int generation);
  // The one way an engine starts.
  DevToolsClient* Launch(const EngineLaunch& launch);
  // Runs after the clients' own answers to an engine's end (a load one asked
  // for then goes first): every page still dead is brought back, or shown
  // that no engine serves it when give_up. run: Shutdowns when it was asked.
  void Restore(int run, bool give_up);

  // What sites are told (chromium_identity.cpp): asked as the engine
  // starts; the engine's brands from a page of its own.
  void StartIdentity();
  void AskBrands(std::function<void(const json::Value&, const json::Value&)> done);
  void CloseBrandsPage(const std::string& target, const std::string& session,
                       std::function<void()> closed);
  // A session detached: the brands page's, once it is gone.
  void BrandsPageGone(const std::string& session);
  void IdentityKnown(const std::string& engine_ua, const json::Value& brands,
                     const json::Value& full_versions);
  // Events about a page's iframes in processes of their own; false when the
  // event is none of theirs.
  bool FrameEvent(const std::string& method, const json::Value& params, const std::string& session);
  // A worker waiting to start, attached in session: told what its page is
  // told (page is null for one the engine's own session attached), then
  // started.
  void WorkerAttached(const std::string& session, ChromiumPage* page);

  // Windows pages open (chromium_popups.cpp). A page target that waits for
  // us to start: ours go on; a pop-up is closed before anything of it loads
  // or runs, then its opener's page is told.
  void TargetAttached(const json::Value& params);
  void ClosePopup(const std::string& session);
  void PopupGone(const std::string& session);
  // Events of a pop-up's session; false when session is none of them.
  bool PopupEvent(const std::string& method, const json::Value& params, const std::string& session);
  struct Popup {
    std::string target, opener, url;  // url: the engine's, once known
    bool closing = false;
  };
  // Every page target of the engine waits for us before it loads, and every
  // shared or service worker before it starts (one a page's session holds
  // too is started by whichever session comes first).
  static json::Value PageAutoAttach() {
    return json::Value{{"autoAttach", true},
                       {"waitForDebuggerOnStart", true},
                       {"flatten", true},
                       {"filter", json::Value::array({json::Value{{"type", "page"}},
                                                      json::Value{{"type", "shared_worker"}},
                                                      json::Value{{"type", "service_worker"}}})}};
  }
  void ForgetSessions() {
    popups_.clear();
    frame_sessions_.clear();
    identity_waiters_.clear();
    identity_known_ = false;
    identity_ = json::Value();
    engine_ua_.clear();
    brands_session_.clear();
    brands_closed_ = nullptr;
  }

  int generation_ = 0;
  int run_ = 0;
  std::optional<EngineLaunch> launch_;  // how engines start, when UseLaunch gave one
  ULONGLONG started_at_ = 0;            // when the running engine started
  int quick_ends_ = 0;                  // engines in a row that ended soon after their start
  std::wstring downloads_;
  std::set<ChromiumPage*> pages_;
  std::map<std::string, ChromiumPage*> targets_, sessions_;
  std::map<std::string, ChromiumPage*> download_pages_;  // by download guid
  std::vector<SessionSink*> sinks_;
  std::map<std::string, Popup> popups_;                  // by session
  std::map<std::string, ChromiumPage*> frame_sessions_;  // a page's iframes' and workers'
  std::string engine_ua_;                                // as the engine names itself
  json::Value identity_;  // the user agent override; null until known
  bool identity_known_ = false;
  std::vector<std::function<void(const json::Value&)>> identity_waiters_;
  std::string brands_session_;           // the brands page's, while it closes
  std::function<void()> brands_closed_;  // then this runs
  FrameDecoder decoder_;
  LatestFrames latest_;
  // Events and answers, in the order they came; posted to the UI queue.
  EngineInbox inbox_{[](std::function<void()> fn) { return PostEngineTask(std::move(fn)); }};
  std::mutex sizes_m_;
  std::map<std::string, FrameSize> sizes_;  // by session, read by the reader thread
  // Last, so it goes first: its reader thread uses the decoder, the inbox
  // and sizes.
  std::unique_ptr<DevToolsClient> client_;
};

}  // namespace cef_internal
