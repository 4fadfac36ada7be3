// The Chromium page engine's process and connection. The engine process is
// started through the bridge script (see engine_bridge.pl) at the first
// page and ended with the runtime. Everything here runs on the UI thread
// except the frame decoding, which runs on the frame decoder's own thread.
#include "chromium_engine.h"

#include <windows.h>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "chromium_clipboard.h"
#include "chromium_identity.h"
#include "chromium_page.h"
#include "engine_bridge_script.h"
#include "page_observer.h"
#include "runtime_internal.h"

namespace cef_internal {

namespace {

std::wstring& ProfileFolder() {
  static std::wstring folder;
  return folder;
}

const char kChromiumPath[] = "/usr/bin/chromium";
const char kPerlPath[] = "/usr/bin/perl";

// An engine that ends this soon after its start ended "quickly" (one whose
// bridge never connected too: that is given up on sooner); after more such
// ends in a row than allowed, pages are not brought back by themselves (a
// load the client asks for still starts one), so an engine that can't stay
// up is not started over and over. One that lived longer was up (under
// Wine an engine is up within a few seconds), and ending it by hand again
// and again still brings the pages back.
const ULONGLONG kQuickEndMs = 10000;
const int kMaxQuickEnds = 2;

}  // namespace

bool PostEngineTask(std::function<void()> fn) {
  return PostMain([fn = std::move(fn)]() { RunEngineWork(fn); });
}

DevToolsClient* Engine::Live() {
  if (client_ && client_->closed()) OnGone(generation_);
  return client_.get();
}

DevToolsClient* Engine::Client() {
  if (DevToolsClient* live = Live()) return live;
  if (launch_) return Launch(*launch_);
  std::wstring folder = ProfileFolder();
  if (folder.empty()) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"quorvale-engine";
  }
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  std::wstring script = folder + L"\\engine_bridge.pl";
  if (!base::CreateDirectoryTree(folder + L"\\downloads") ||
      !base::WriteFileBytes(script, kEngineBridgeScript)) {
    LOG(ERROR) << "page engine: the profile folder can't be written";
    return nullptr;
  }
  EngineLaunch launch;
  launch.perl = kPerlPath;
  launch.bridge = UnixPath(script);
  launch.chromium = kChromiumPath;
  launch.profile = UnixPath(folder);
  downloads_ = folder + L"\\downloads";
  launch.args = {"--no-first-run", "--no-default-browser-check", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-default-apps", "--disable-extensions", "--mute-audio",
                 "--password-store=basic", "--use-mock-keychain",
                 // No back-forward cache, as embedders have it: every history
                 // step is a load, with its load end.
                 "--disable-features=Translate,MediaRouter,OptimizationHints,BackForwardCache",
                 "--disable-breakpad", "--disable-crash-reporter", "--no-startup-window"};
  for (const std::string& language : EngineLanguageSwitches()) launch.args.push_back(language);
  return Launch(launch);
}

DevToolsClient* Engine::Launch(const EngineLaunch& launch) {
  std::unique_ptr<DevToolsClient> client(new DevToolsClient());
  int generation = ++generation_;
  DevToolsClient* raw = client.get();
  bool started = client->Start(
      launch,
      [this, raw, generation](const std::string& method, const json::Value& params,
                              const std::string& session) {
        OnEvent(raw, generation, method, params, session);
      },
      [generation]() { PostMain([generation]() { Get().OnGone(generation); }); },
      // Answers wait with the events, in the order they came.
      [this](std::function<void()> fn) {
        EngineInbox::Item answer;
        answer.run = std::move(fn);
        inbox_.Put(std::move(answer));
      });
  if (!started) {
    LOG(ERROR) << "page engine: chromium could not be started";
    return nullptr;
  }
  client_ = std::move(client);
  inbox_.Renew();
  started_at_ = GetTickCount64();
  // Engine-wide settings: targets reported, each new page waiting for us
  // before it loads (a pop-up is closed first), and downloads kept in our
  // folder until the program says where they go; then what sites are told.
  client_->Send("Target.setDiscoverTargets", json::Value{{"discover", true}}, "", nullptr);
  client_->Send("Target.setAutoAttach", PageAutoAttach(), "", nullptr);
  client_->Send("Browser.setDownloadBehavior",
                json::Value{{"behavior", "allowAndName"},
                            {"downloadPath", UnixPath(downloads_)},
                            {"eventsEnabled", true}},
                "", nullptr);
  StartIdentity();
  StartClipboardHelper(generation);
  return client_.get();
}

void Engine::Remove(ChromiumPage* p) {
  pages_.erase(p);
  Unbind(p);
  for (auto it = download_pages_.begin(); it != download_pages_.end();)
    it = it->second == p ? download_pages_.erase(it) : std::next(it);
}

void Engine::Unbind(ChromiumPage* p) {
  for (auto it = targets_.begin(); it != targets_.end();)
    it = it->second == p ? targets_.erase(it) : std::next(it);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second == p) {
      decoder_.Forget(it->first);
      latest_.Take(it->first);
      std::lock_guard<std::mutex> l(sizes_m_);
      sizes_.erase(it->first);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  // Its frames' sessions went with its target.
  for (auto it = frame_sessions_.begin(); it != frame_sessions_.end();)
    it = it->second == p ? frame_sessions_.erase(it) : std::next(it);
}

// Reader thread: frames go to the decoder's thread, which answers each as
// it takes it, and wait decoded as each page's newest; everything else waits
// in the inbox for the UI thread.
void Engine::OnEvent(DevToolsClient* client, int generation, const std::string& method,
                     const json::Value& params, const std::string& session) {
  const bool page = PageSession(session);
  // A page's own frames; another session's (the developer tools' front end
  // may ask for some) travel as any event.
  if (method == "Page.screencastFrame" && page) {
    decoder_.Add(
        session, json::Str(params, "data"), GetFrameSize(session),
        [send = client->Sending(), session, id = json::Int(params, "sessionId")]() {
          send("Page.screencastFrameAck", json::Value{{"sessionId", id}}, session);
        },
        [this, generation, session](std::shared_ptr<const Frame> frame) {
          if (latest_.Put(session, std::move(frame)) &&
              !PostEngineTask([generation, session]() { Get().ShowFrame(generation, session); }))
            latest_.Take(session);
        });
    return;
  }
  EngineInbox::Item item = EventItem(method, params, session, page);
  item.run = [generation, method, params, session]() {
    Get().Dispatch(generation, method, params, session);
  };
  inbox_.Put(std::move(item));
  inbox_.Hold();
}

void Engine::ShowFrame(int generation, const std::string& session) {
  std::shared_ptr<const Frame> frame = latest_.Take(session);
  if (!frame || generation != generation_) return;
  auto it = sessions_.find(session);
  if (it != sessions_.end()) it->second->OnFrame(frame);
}

void Engine::Dispatch(int generation, const std::string& method, const json::Value& params,
                      const std::string& session) {
  if (generation != generation_) return;
  if (!session.empty()) {
    if (FrameEvent(method, params, session) || PopupEvent(method, params, session)) return;
    auto it = sessions_.find(session);
    if (it != sessions_.end()) {
      it->second->OnEvent(method, params);
      return;
    }
    std::vector<SessionSink*> sinks = sinks_;
    for (SessionSink* sink : sinks) {
      if (sink->TakeEvent(method, params, session)) return;
    }
    return;
  }
  ClipboardRootEvent(method, params);
  if (method == "Target.attachedToTarget") {
    TargetAttached(params);
  } else if (method == "Target.detachedFromTarget" || method == "Target.targetDestroyed") {
    const std::string session = json::Str(params, "sessionId");
    if (!session.empty()) {
      // A window is gone once its session is.
      PopupGone(session);
      BrandsPageGone(session);
      frame_sessions_.erase(session);
    }
    // A target or session that went away without its page closing it (the
    // engine closed it, or a script did): the page gets a new one.
    auto s = sessions_.find(session);
    auto t = targets_.find(json::Str(params, "targetId"));
    ChromiumPage* page = nullptr;
    if (s != sessions_.end())
      page = s->second;
    else if (session.empty() && t != targets_.end())
      page = t->second;
    if (page) {
      page->TargetLost();
    } else if (!session.empty()) {
      std::vector<SessionSink*> sinks = sinks_;
      for (SessionSink* sink : sinks) sink->Detached(session);
    }
  } else if (method == "Browser.downloadWillBegin") {
    // The page whose frames hold the one that started it; none (a window
    // the engine opened for a page) cancels it.
    std::string frame = json::Str(params, "frameId");
    ChromiumPage* page = nullptr;
    for (ChromiumPage* p : pages_) {
      if (p->HoldsFrame(frame)) {
        page = p;
        break;
      }
    }
    if (page) {
      download_pages_[json::Str(params, "guid")] = page;
      page->OnDownloadBegin(params);
    } else if (client_) {
      client_->Send("Browser.cancelDownload", json::Value{{"guid", json::Str(params, "guid")}}, "",
                    nullptr);
    }
  } else if (method == "Browser.downloadProgress") {
    auto it = download_pages_.find(json::Str(params, "guid"));
    if (it != download_pages_.end() && pages_.count(it->second)) {
      it->second->OnDownloadProgress(params);
    }
    std::string state = json::Str(params, "state");
    if (state == "completed" || state == "canceled")
      download_pages_.erase(json::Str(params, "guid"));
  }
}

void Engine::OnGone(int generation) {
  if (generation != generation_) return;
  quick_ends_ = GetTickCount64() - started_at_ < kQuickEndMs ? quick_ends_ + 1 : 0;
  LOG(ERROR) << "page engine: chromium ended";
  client_.reset();
  decoder_.Stop();
  {
    std::lock_guard<std::mutex> l(sizes_m_);
    sizes_.clear();
  }
  ForgetSessions();
  ++generation_;
  std::vector<ChromiumPage*> pages(pages_.begin(), pages_.end());
  for (ChromiumPage* p : pages) {
    if (pages_.count(p)) p->EngineGone(generation);
  }
  targets_.clear();
  for (const auto& s : sessions_) latest_.Take(s.first);
  sessions_.clear();
  const bool give_up = quick_ends_ > kMaxQuickEnds;
  if (give_up) {
    LOG(ERROR) << "page engine: chromium ended soon after its start " << quick_ends_
               << " times in a row; its pages stay down until a load is asked for";
  }
  const int run = run_;
  PostMain([run, give_up]() { Get().Restore(run, give_up); });
}

void Engine::Restore(int run, bool give_up) {
  if (run != run_) return;
  std::vector<ChromiumPage*> pages(pages_.begin(), pages_.end());
  for (ChromiumPage* p : pages) {
    if (!pages_.count(p)) continue;
    if (give_up)
      p->ShowNotice();
    else
      p->Restore();
  }
}

namespace {

// Whether one of the engine's programs is there, by its Unix path.
bool ProgramThere(const char* unix_path) {
  bool found = false;
  PageObserver* observer = CurrentPageObserver();
  if (observer && observer->FindEngineProgram(unix_path, &found)) return found;
  const std::wstring dos = DosPath(unix_path);
  return !dos.empty() && GetFileAttributesW(dos.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

EngineFound FindChromium(std::string* why) {
  if (UnixPath(L"C:\\").empty()) {
    *why =
        "not running under Wine; an installed Chromium-family browser is not looked for, so "
        "web pages are not shown";
    return EngineFound::kNotUnderWine;
  }
  if (!ProgramThere(kChromiumPath)) {
    *why = std::string("no ") + kChromiumPath +
           "; install Debian's chromium package to show web pages";
    return EngineFound::kMissing;
  }
  if (!ProgramThere(kPerlPath)) {
    *why = std::string("no ") + kPerlPath +
           " for the start-up bridge; install Debian's perl package to show web pages";
    return EngineFound::kMissing;
  }
  *why = std::string("found ") + kChromiumPath;
  return EngineFound::kYes;
}

bool ChromiumAvailable(std::string* why) { return FindChromium(why) == EngineFound::kYes; }

void SetChromiumProfileFolder(const std::wstring& folder) { ProfileFolder() = folder; }

std::unique_ptr<Page> CreateChromiumPage(PageHost* host) {
  return std::unique_ptr<Page>(new ChromiumPage(host));
}

void ShutdownChromiumEngine() { Engine::Get().Shutdown(); }

}  // namespace cef_internal
