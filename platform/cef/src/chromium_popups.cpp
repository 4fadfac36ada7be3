// Windows a Chromium page opens. Pages of this runtime live only in the
// program's views, so the engine's window for a pop-up is closed before
// anything of it loads or runs; then the opener's client hears of it in
// OnBeforePopup. Every page target the engine makes waits for us before its
// first load: one with no opener (the runtime's own pages, the developer
// tools' front end, the engine's own) goes on at once. A pop-up's requests
// are held by us; only then may it start (its opener's window.open waits
// for that), and it is closed with its first request still held. Its
// details come from the opener's Page.windowOpen, which comes first; a
// window opened from an iframe in a process of its own gives only its
// address.
#include <algorithm>
#include <cstdlib>

#include "base/cef_logging.h"
#include "chromium_page.h"
#include "runtime_internal.h"

namespace cef_internal {

namespace {

// Window opens heard but whose window has not come yet: a page can open
// windows only with a user's gesture, a few at a time.
const size_t kMaxOpened = 16;
// How long a pop-up that neither makes a request nor shows a document may
// wait to be closed.
const int64_t kPopupGraceMs = 5000;

}  // namespace

WindowOpening ReadWindowOpen(const json::Value& p) {
  WindowOpening w;
  w.url = json::Str(p, "url");
  w.name = json::Str(p, "windowName");
  // "_blank" names no window: the new one has no name.
  if (w.name == "_blank") w.name.clear();
  w.gesture = json::Bool(p, "userGesture");
  const json::Value& features = json::At(p, "windowFeatures");
  bool menubar = false, toolbar = false, status = false, scrollbars = false;
  for (size_t i = 0; i < json::Size(features); ++i) {
    const std::string& f = json::Str(json::At(features, i));
    const size_t eq = f.find('=');
    const std::string key = f.substr(0, eq);
    const int value = eq == std::string::npos ? 0 : atoi(f.c_str() + eq + 1);
    if (key == "menubar") {
      menubar = true;
    } else if (key == "toolbar") {
      toolbar = true;
    } else if (key == "status") {
      status = true;
    } else if (key == "scrollbars") {
      scrollbars = true;
    } else if (key == "left" && eq != std::string::npos) {
      w.features.x = value;
      w.features.xSet = 1;
    } else if (key == "top" && eq != std::string::npos) {
      w.features.y = value;
      w.features.ySet = 1;
    } else if (key == "width" && eq != std::string::npos) {
      w.features.width = value;
      w.features.widthSet = 1;
    } else if (key == "height" && eq != std::string::npos) {
      w.features.height = value;
      w.features.heightSet = 1;
    }
  }
  // The engine lists the bars a window has; a window without them all is a
  // pop-up, as a browser decides, and one with them (a link, a plain
  // window.open) a tab.
  if (json::Size(features)) {
    w.features.menuBarVisible = menubar;
    w.features.toolBarVisible = toolbar;
    w.features.statusBarVisible = status;
    w.features.scrollbarsVisible = scrollbars;
  }
  const bool tab = !json::Size(features) || (menubar && toolbar && status && scrollbars);
  w.disposition = tab ? WOD_NEW_FOREGROUND_TAB : WOD_NEW_POPUP;
  return w;
}

void ChromiumPage::WindowOpen(const json::Value& p) {
  WindowOpening w = ReadWindowOpen(p);
  // Without a gesture the engine's pop-up blocker refuses the window itself
  // (window.open gives null): there is none to close.
  if (!w.gesture) return TellPopup(w);
  if (opened_.size() >= kMaxOpened) opened_.pop_front();
  opened_.push_back(std::move(w));
}

void ChromiumPage::PopupClosed(const std::string& engine_url) {
  auto it = opened_.end();
  if (!engine_url.empty()) {
    it = std::find_if(opened_.begin(), opened_.end(),
                      [&](const WindowOpening& w) { return w.url == engine_url; });
  } else if (!opened_.empty()) {
    // Its address is unknown (none, or one that loads nothing): the oldest.
    it = opened_.begin();
  }
  if (it != opened_.end()) {
    WindowOpening w = std::move(*it);
    opened_.erase(it);
    return TellPopup(w);
  }
  // Opened where the page's session hears nothing (an iframe in a process
  // of its own): its address is all there is; its window needed a gesture.
  if (engine_url.empty()) return;
  WindowOpening w;
  w.url = engine_url;
  w.gesture = true;
  TellPopup(w);
}

void ChromiumPage::TellPopup(const WindowOpening& w) {
  if (closing_) return;
  CefRefPtr<CefClient> c = host_->Client();
  CefRefPtr<CefLifeSpanHandler> lsh = c ? c->GetLifeSpanHandler() : nullptr;
  if (!lsh) return;
  CefPopupFeatures features = w.features;
  CefWindowInfo info;
  CefRefPtr<CefClient> client = c;
  CefBrowserSettings settings;
  bool no_js = false;
  // The engine's window is gone whatever the answer: pages of this runtime
  // live only in the program's views.
  lsh->OnBeforePopup(host_->Browser(), host_->MainFrame(), ClientAddress(w.url), w.name,
                     w.disposition, w.gesture, features, info, client, settings, &no_js);
}

void Engine::TargetAttached(const json::Value& params) {
  // Attached by our own asking (not waiting), or before auto-attaching began.
  if (!json::Bool(params, "waitingForDebugger") || !client_) return;
  const std::string session = json::Str(params, "sessionId");
  const json::Value& info = json::At(params, "targetInfo");
  const std::string type = json::Str(info, "type");
  if (type == "shared_worker" || type == "service_worker") return WorkerAttached(session, nullptr);
  const std::string opener = json::Str(info, "openerId");
  if (opener.empty()) {
    // One of ours: it goes on, and this extra session is not needed.
    client_->Send("Runtime.runIfWaitingForDebugger", json::Value::object(), session, nullptr);
    client_->Send("Target.detachFromTarget", json::Value{{"sessionId", session}}, "", nullptr);
    return;
  }
  Popup& popup = popups_[session];
  popup.target = json::Str(info, "targetId");
  popup.opener = opener;
  const int generation = generation_;
  // Its requests stop at us before it may start: closed while it waits, its
  // opener's window.open would wait for good (they may share a process).
  client_->Send(
      "Fetch.enable",
      json::Value{{"patterns", json::Value::array({json::Value{{"urlPattern", "*"}}})}}, session,
      [this, generation, session](const json::Value&, const std::string& error) {
        if (generation != generation_ || !client_ || !popups_.count(session)) return;
        if (!error.empty()) {
          // Started as it is, its first request would leave: it is closed,
          // then let go so its opener's window.open returns (the engine
          // takes both in order: a closed window loads nothing).
          LOG(ERROR) << "page engine: a pop-up's requests can't be held; it is closed";
          ClosePopup(session);
          client_->Send("Runtime.runIfWaitingForDebugger", json::Value::object(), session, nullptr);
          return;
        }
        client_->Send("Page.enable", json::Value::object(), session, nullptr);
        // Its answer may come before the window's first request or never:
        // the window is closed by what it does next (PopupEvent).
        client_->Send("Runtime.runIfWaitingForDebugger", json::Value::object(), session, nullptr);
        // One that neither asks for anything nor shows a document (an address
        // the engine refuses to open) is closed after a while all the same.
        PostIoDelayed(
            [generation, session]() {
              PostMain([generation, session]() {
                Engine& e = Get();
                if (generation == e.generation_) e.ClosePopup(session);
              });
            },
            kPopupGraceMs);
      });
}

void Engine::ClosePopup(const std::string& session) {
  auto it = popups_.find(session);
  if (it == popups_.end() || it->second.closing || !client_) return;
  it->second.closing = true;
  const int generation = generation_;
  // Gone once its session is (a detach); the answer comes before that.
  client_->Send("Target.closeTarget", json::Value{{"targetId", it->second.target}}, "",
                [this, generation, session](const json::Value&, const std::string& error) {
                  if (generation == generation_ && !error.empty()) PopupGone(session);
                });
}

void Engine::PopupGone(const std::string& session) {
  auto it = popups_.find(session);
  if (it == popups_.end()) return;
  const Popup popup = it->second;
  popups_.erase(it);
  auto opener = targets_.find(popup.opener);
  if (opener != targets_.end() && pages_.count(opener->second))
    opener->second->PopupClosed(popup.url);
}

bool Engine::PopupEvent(const std::string& method, const json::Value& params,
                        const std::string& session) {
  auto it = popups_.find(session);
  if (it == popups_.end()) return false;
  std::string& url = it->second.url;
  if (method == "Page.frameRequestedNavigation" || method == "Page.frameStartedNavigating") {
    // Where it goes; its request comes next.
    if (url.empty()) url = json::Str(params, "url");
  } else if (method == "Fetch.requestPaused") {
    // Its first request, held: the window closes with it, so it never
    // leaves. Closed before its request is held, the window could still
    // send it.
    if (url.empty()) url = json::Str(json::At(params, "request"), "url");
    ClosePopup(session);
  } else if (method == "Page.frameNavigated" || method == "Page.loadEventFired" ||
             method == "Page.frameStoppedLoading" || method == "Inspector.detached") {
    // A document that needed no request (about:blank, a javascript:
    // address), or the window went away.
    ClosePopup(session);
  }
  return true;
}

}  // namespace cef_internal
