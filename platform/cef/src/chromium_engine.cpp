// The Chromium page engine's process and connection. The engine process is
// started through the bridge script (see engine_bridge.pl) at the first
// page and ended with the runtime. Everything here runs on the UI thread
// except the frame decoding, which runs on the frame decoder's own thread.
#include "chromium_engine.h"

#include <windows.h>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "chromium_clipboard.h"
#include "chromium_page.h"
#include "engine_bridge_script.h"
#include "runtime_internal.h"

namespace cef_internal {

namespace {

std::wstring& ProfileFolder() {
  static std::wstring folder;
  return folder;
}

const char kChromiumPath[] = "/usr/bin/chromium";
const char kPerlPath[] = "/usr/bin/perl";

}  // namespace

DevToolsClient* Engine::Live() {
  if (client_ && client_->closed()) OnGone(generation_);
  return client_.get();
}

DevToolsClient* Engine::Client() {
  if (DevToolsClient* live = Live()) return live;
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
      [](std::function<void()> fn) { PostMain(fn); });
  if (!started) return nullptr;
  client_ = std::move(client);
  // Engine-wide settings: targets reported (for popups and titles), and
  // downloads kept in our folder until the program says where they go.
  client_->Send("Target.setDiscoverTargets", json::Value{{"discover", true}}, "", nullptr);
  client_->Send("Browser.setDownloadBehavior",
                json::Value{{"behavior", "allowAndName"},
                            {"downloadPath", UnixPath(downloads_)},
                            {"eventsEnabled", true}},
                "", nullptr);
  StartClipboardHelper(generation);
  return client_.get();
}

void Engine::Remove(ChromiumPage* p) {
  pages_.erase(p);
  for (auto it = targets_.begin(); it != targets_.end();)
    it = it->second == p ? targets_.erase(it) : std::next(it);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second == p) {
      decoder_.Forget(it->first);
      std::lock_guard<std::mutex> l(sizes_m_);
      sizes_.erase(it->first);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = download_pages_.begin(); it != download_pages_.end();)
    it = it->second == p ? download_pages_.erase(it) : std::next(it);
}

// Reader thread: frames are acknowledged here and decoded by the decoder's
// thread; everything else goes to the UI thread.
void Engine::OnEvent(DevToolsClient* client, int generation, const std::string& method,
                     const json::Value& params, const std::string& session) {
  // A page's own frames; another session's (the developer tools' front end
  // may ask for some) travel as any event.
  if (method == "Page.screencastFrame" && PageSession(session)) {
    client->Send("Page.screencastFrameAck",
                 json::Value{{"sessionId", json::Int(params, "sessionId")}}, session, nullptr);
    decoder_.Add(session, json::Str(params, "data"), GetFrameSize(session),
                 [generation, session](std::shared_ptr<const Frame> frame) {
                   PostMain([generation, session, frame]() {
                     Engine& e = Get();
                     if (generation != e.generation_) return;
                     auto it = e.sessions_.find(session);
                     if (it != e.sessions_.end()) it->second->OnFrame(frame);
                   });
                 });
    return;
  }
  PostMain([generation, method, params, session]() {
    Get().Dispatch(generation, method, params, session);
  });
}

void Engine::Dispatch(int generation, const std::string& method, const json::Value& params,
                      const std::string& session) {
  if (generation != generation_) return;
  if (!session.empty()) {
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
  if (method == "Target.targetCreated") {
    const json::Value& info = json::At(params, "targetInfo");
    // A window a page opened: the program decided in OnBeforePopup, and
    // its pages live only in the program's own views.
    if (json::Str(info, "type") == "page" && targets_.count(json::Str(info, "openerId")) &&
        client_) {
      client_->Send("Target.closeTarget", json::Value{{"targetId", json::Str(info, "targetId")}},
                    "", nullptr);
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
  LOG(ERROR) << "page engine: chromium ended";
  client_.reset();
  ++generation_;
  std::vector<ChromiumPage*> pages(pages_.begin(), pages_.end());
  for (ChromiumPage* p : pages) {
    if (pages_.count(p)) p->EngineGone(generation);
  }
  targets_.clear();
  sessions_.clear();
}

bool ChromiumAvailable(std::string* why) {
  if (UnixPath(L"C:\\").empty()) {
    *why = "not running under Wine (an installed Chromium-family browser is not looked for)";
    return false;
  }
  std::wstring chromium = DosPath(kChromiumPath), perl = DosPath(kPerlPath);
  if (chromium.empty() || GetFileAttributesW(chromium.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *why = std::string("no ") + kChromiumPath;
    return false;
  }
  if (perl.empty() || GetFileAttributesW(perl.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *why = std::string("no ") + kPerlPath + " for the start-up bridge";
    return false;
  }
  *why = std::string("found ") + kChromiumPath;
  return true;
}

void SetChromiumProfileFolder(const std::wstring& folder) { ProfileFolder() = folder; }

std::unique_ptr<Page> CreateChromiumPage(PageHost* host) {
  return std::unique_ptr<Page>(new ChromiumPage(host));
}

void ShutdownChromiumEngine() { Engine::Get().Shutdown(); }

}  // namespace cef_internal
