// A Chromium page: its target and session, navigation and history, the
// engine's page events, titles, console messages, popups and downloads.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "chromium_page_script.h"
#include "runtime_internal.h"
#include "values_internal.h"
#include "chromium_page.h"

namespace cef_internal {

namespace {

cef_errorcode_t ErrorFromText(const std::string& text) {
  static const struct {
    const char* text;
    cef_errorcode_t code;
  } kErrors[] = {
      {"ERR_ABORTED", ERR_ABORTED},
      {"ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
      {"ERR_TIMED_OUT", ERR_TIMED_OUT},
      {"ERR_ACCESS_DENIED", ERR_ACCESS_DENIED},
      {"ERR_CONNECTION_CLOSED", ERR_CONNECTION_CLOSED},
      {"ERR_CONNECTION_RESET", ERR_CONNECTION_RESET},
      {"ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
      {"ERR_CONNECTION_ABORTED", ERR_CONNECTION_ABORTED},
      {"ERR_CONNECTION_FAILED", ERR_CONNECTION_FAILED},
      {"ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
      {"ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
      {"ERR_ADDRESS_UNREACHABLE", ERR_ADDRESS_UNREACHABLE},
      {"ERR_INVALID_URL", ERR_INVALID_URL},
      {"ERR_UNKNOWN_URL_SCHEME", ERR_UNKNOWN_URL_SCHEME},
      {"ERR_TOO_MANY_REDIRECTS", ERR_TOO_MANY_REDIRECTS},
      {"ERR_UNSAFE_PORT", ERR_UNSAFE_PORT},
      {"ERR_CERT_COMMON_NAME_INVALID", ERR_CERT_COMMON_NAME_INVALID},
      {"ERR_CERT_DATE_INVALID", ERR_CERT_DATE_INVALID},
      {"ERR_CERT_AUTHORITY_INVALID", ERR_CERT_AUTHORITY_INVALID},
  };
  for (const auto& e : kErrors) {
    if (text.find(e.text) != std::string::npos) return e.code;
  }
  return ERR_FAILED;
}

// The script and its binding live in a world of their own: the page's
// scripts can neither call the binding nor touch the script's objects.
const char kPageWorld[] = "quorvale";

// What a page shows when no engine serves it.
const char kNoEngine[] = "The page engine could not be started.";
// A page that keeps losing its target (a script closing it on every load)
// comes back without its address after this many in a row.
const int kMaxLostTargets = 3;

// Closes a target while the engine of that generation still runs.
void CloseTarget(int generation, const std::string& target) {
  Engine& engine = Engine::Get();
  DevToolsClient* client = engine.running();
  if (!target.empty() && client && !client->closed() && engine.generation() == generation)
    client->Send("Target.closeTarget", json::Value{{"targetId", target}}, "", nullptr);
}

}  // namespace

// What the page's script reports through its binding: focus moves
// ("focus:H,E", has a node, editable), which reach the renderer child as
// they do with the scripted engine, title changes ("title:T"), which the
// engine itself reports late or not at all, and the operation the page
// chose for a drag over it ("drag:N").
const char kPageBinding[] = "__quorvaleReport";

// Page text is cut where the client gets it (UTF-16 units, as it counts).
std::string CutText(const std::string& text, size_t max) {
  if (text.size() <= max) return text;  // never more units than bytes
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
    if (units > max) return text.substr(0, i);
  }
  return text;
}

std::string ClientAddress(const std::string& engine_url) {
  return CutText(FromEngineUrl(engine_url), kMaxAddress);
}

void ChromiumPage::Start() {
  // An engine that ended unnoticed is told first, to its pages (this one,
  // reviving, has heard already).
  DevToolsClient* client = Engine::Get().Client();
  dead_ = false;
  target_.clear();
  session_.clear();
  frames_.clear();
  Measure();
  if (!client) {
    // No engine could be started: reported as one that ended at once, and
    // the view says so.
    Gone(TS_ABNORMAL_TERMINATION);
    ShowNotice();
    return;
  }
  const int generation = generation_ = Engine::Get().generation();
  const int start = ++starts_;
  std::weak_ptr<int> alive = alive_;
  // The developer tools' front end gets a window of its own: a tab beside
  // the inspected page would hide that page whenever it lost the focus, and
  // shrink its window by a tab strip. Answered whether or not the page is
  // still there: a target made for a page that closed or started again
  // meanwhile is nobody's.
  client->Send("Target.createTarget",
               json::Value{{"url", "about:blank"}, {"newWindow", !host_->ProgramLoading()}}, "",
               [this, alive, generation, start](const json::Value& r, const std::string& error) {
                 if (!alive.lock() || start != starts_)
                   return CloseTarget(generation, json::Str(r, "targetId"));
                 if (!error.empty()) return Gone(TS_ABNORMAL_TERMINATION);
                 target_ = json::Str(r, "targetId");
                 Engine::Get().BindTarget(target_, this);
                 Root("Target.attachToTarget",
                      json::Value{{"targetId", target_}, {"flatten", true}},
                      [this, start](const json::Value& r, const std::string& error) {
                        if (start != starts_) return;
                        if (!error.empty()) return Gone(TS_ABNORMAL_TERMINATION);
                        session_ = json::Str(r, "sessionId");
                        Engine::Get().BindSession(session_, this);
                        PublishSize();
                        Prepare();
                      });
               });
}

void ChromiumPage::Navigate(CefRefPtr<CefRequest> request) {
  if (host_->IsClosing() || !request) return;
  asked_ = Asked();
  asked_.request = request;
  asked_pending_ = true;
  lost_targets_ = 0;
  Open(request);
}

void ChromiumPage::Open(CefRefPtr<CefRequest> request) {
  std::string url = request->GetURL().ToString();
  Revive();
  std::string engine_url = ToEngineUrl(url);
  expected_nav_ = engine_url;
  CefRefPtr<CefPostData> post = request->GetPostData();
  nav_request_ = post ? request : nullptr;
  Cmd("Page.navigate", json::Value{{"url", engine_url}}, nullptr);
}

void ChromiumPage::LoadString(const std::string& html, const std::string& url) {
  asked_ = Asked();
  asked_.text = true;
  asked_.html = html;
  asked_.url = url;
  asked_pending_ = true;
  lost_targets_ = 0;
  Write(html, url);
}

void ChromiumPage::Write(const std::string& html, const std::string& url) {
  Revive();
  std::string engine_url = ToEngineUrl(url);
  if (engine_url.compare(0, 7, "http://") == 0 || engine_url.compare(0, 8, "https://") == 0) {
    strings_[engine_url] = html;
    expected_nav_ = engine_url;
    Cmd("Page.navigate", json::Value{{"url", engine_url}}, nullptr);
    return;
  }
  Cmd("Page.navigate", json::Value{{"url", "about:blank"}},
      [this, html](const json::Value&, const std::string&) {
        Cmd("Page.setDocumentContent", json::Value{{"frameId", target_}, {"html", html}}, nullptr);
      });
}

void ChromiumPage::Reload() {
  if (dead_) {
    // Nothing to reload on a page without an engine: it comes back instead.
    lost_targets_ = 0;
    Restore();
    return;
  }
  expected_nav_ = ToEngineUrl(url_);
  Cmd("Page.reload", json::Value::object(), nullptr);
}

std::string ChromiumPage::Source() {
  return Evaluate(
      "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '') + "
      "(document.documentElement ? document.documentElement.outerHTML : '')");
}

void ChromiumPage::Closing() {
  closing_ = true;
  alive_.reset();
  if (!target_.empty() && !dead_) {
    DevToolsClient* client = LiveClient();
    if (client) client->Send("Target.closeTarget", json::Value{{"targetId", target_}}, "", nullptr);
  }
  Engine::Get().Remove(this);
}

void ChromiumPage::Fail(const std::string& url, cef_errorcode_t error) {
  CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
  if (lh) lh->OnLoadError(host_->Browser(), host_->MainFrame(), error, ErrorName(error), url);
  SetLoading(false);
}

void ChromiumPage::OnEvent(const std::string& method, const json::Value& p) {
  if (closing_) return;
  if (method == "Fetch.requestPaused") {
    RequestPaused(p);
  } else if (method == "Page.frameStartedLoading") {
    if (json::Str(p, "frameId") == target_) {
      ++loads_started_;
      SetLoading(true);
    }
  } else if (method == "Network.requestWillBeSent") {
    if (json::Str(p, "type") == "Document" && json::Str(p, "frameId") == target_) {
      doc_request_ = json::Str(p, "requestId");
      doc_url_ = json::Str(json::At(p, "request"), "url");
      status_ = 0;
    }
  } else if (method == "Network.responseReceived") {
    if (json::Str(p, "requestId") == doc_request_)
      status_ = json::Int(json::At(p, "response"), "status");
  } else if (method == "Network.loadingFailed") {
    if (json::Str(p, "requestId") == doc_request_) DocumentFailed(p);
  } else if (method == "Page.frameNavigated") {
    const json::Value& f = json::At(p, "frame");
    if (!json::Has(f, "parentId"))
      Committed(f);
    else
      frames_.insert(json::Str(f, "id"));
  } else if (method == "Page.frameAttached") {
    frames_.insert(json::Str(p, "frameId"));
  } else if (method == "Page.frameDetached") {
    // A frame moving to a process of its own stays in the page.
    if (json::Str(p, "reason") != "swap") frames_.erase(json::Str(p, "frameId"));
  } else if (method == "Page.navigatedWithinDocument") {
    if (json::Str(p, "frameId") == target_) {
      url_ = ClientAddress(json::Str(p, "url"));
      AddressChanged();
      RefreshHistory();
    }
  } else if (method == "Page.loadEventFired") {
    // The history is the load's own by the time its end is told.
    if (!load_failed_ && has_document_) {
      int commit = commits_, status = status_ ? status_ : 200;
      RefreshHistory([this, commit, status]() {
        if (commit != commits_) return;
        CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
        if (lh) lh->OnLoadEnd(host_->Browser(), host_->MainFrame(), status);
      });
    }
  } else if (method == "Page.frameStoppedLoading") {
    if (json::Str(p, "frameId") == target_) {
      int started = loads_started_;
      RefreshHistory([this, started]() {
        if (started == loads_started_) SetLoading(false);
      });
    }
  } else if (method == "Runtime.consoleAPICalled") {
    Console(p);
  } else if (method == "Runtime.executionContextCreated") {
    const json::Value& c = json::At(p, "context");
    if (json::Str(c, "name") == kPageWorld &&
        json::Str(json::At(c, "auxData"), "type") == "isolated")
      world_contexts_.insert(json::Int(c, "id"));
  } else if (method == "Runtime.executionContextDestroyed") {
    world_contexts_.erase(json::Int(p, "executionContextId"));
  } else if (method == "Runtime.executionContextsCleared") {
    world_contexts_.clear();
  } else if (method == "Runtime.bindingCalled") {
    // Only our own world's script reports.
    if (json::Str(p, "name") == kPageBinding &&
        world_contexts_.count(json::Int(p, "executionContextId")))
      Reported(json::Str(p, "payload"));
  } else if (method == "Page.windowOpen") {
    WindowOpen(p);
  } else if (method == "Page.javascriptDialogOpening") {
    // No dialogs off-screen: alerts are acknowledged, questions declined.
    Cmd("Page.handleJavaScriptDialog", json::Value{{"accept", json::Str(p, "type") == "alert"}},
        nullptr);
  } else if (method == "Inspector.targetCrashed") {
    // The next renderer counts its contexts anew.
    world_contexts_.clear();
    Gone(TS_PROCESS_CRASHED);
  }
}

void ChromiumPage::SetTitle(const std::string& whole) {
  const std::string title = CutText(whole, kMaxTitle);
  if (title == title_ || closing_) return;
  title_ = title;
  CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
  if (dh) dh->OnTitleChange(host_->Browser(), title_);
}

void ChromiumPage::OnDownloadBegin(const json::Value& p) {
  std::string guid = json::Str(p, "guid");
  if (!DownloadHandler()) {
    Root("Browser.cancelDownload", json::Value{{"guid", guid}}, nullptr);
    return;
  }
  downloads_[guid] = {ClientAddress(json::Str(p, "url")), json::Str(p, "suggestedFilename")};
}

void ChromiumPage::OnDownloadProgress(const json::Value& p) {
  std::string guid = json::Str(p, "guid"), state = json::Str(p, "state");
  auto it = downloads_.find(guid);
  if (it == downloads_.end() || (state != "completed" && state != "canceled")) return;
  EngineDownload d = it->second;
  downloads_.erase(it);
  std::wstring file = Engine::Get().downloads() + L"\\" + CefString(guid).ToWString();
  std::string bytes;
  bool read = state == "completed" && base::ReadFileBytes(file, bytes);
  DeleteFileW(file.c_str());
  if (read) host_->Download(d.url, d.suggested, bytes);
}

void ChromiumPage::Gone(cef_termination_status_t status) {
  if (dead_ || closing_) return;
  bool whole_engine = status != TS_PROCESS_CRASHED;
  if (whole_engine) {
    dead_ = true;
    target_.clear();
    session_.clear();
  }
  loading_ = false;
  // An engine that can't be brought back is one outage; and a client that
  // loads again here while no engine starts would be told again at once.
  if (told_) return;
  told_ = true;
  CefRefPtr<CefClient> client = host_->Client();
  CefRefPtr<CefRequestHandler> rh = client ? client->GetRequestHandler() : nullptr;
  if (rh) rh->OnRenderProcessTerminated(host_->Browser(), status);
}

CefRefPtr<CefDownloadHandler> ChromiumPage::DownloadHandler() {
  CefRefPtr<CefClient> c = host_->Client();
  return c ? c->GetDownloadHandler() : nullptr;
}

DevToolsClient* ChromiumPage::LiveClient() {
  if (dead_ || generation_ != Engine::Get().generation()) return nullptr;
  return Engine::Get().Live();
}

ChromiumPage::Reply ChromiumPage::Guard(Reply reply) {
  if (!reply) return nullptr;
  std::weak_ptr<int> alive = alive_;
  return [alive, reply](const json::Value& r, const std::string& e) {
    if (alive.lock()) reply(r, e);
  };
}

void ChromiumPage::Root(const std::string& method, json::Value params, Reply reply) {
  DevToolsClient* client = LiveClient();
  if (client) client->Send(method, std::move(params), "", Guard(reply));
}

void ChromiumPage::Cmd(const std::string& method, json::Value params, Reply reply) {
  if (dead_ || closing_) return;
  // What the page itself waits for (its requests, its dialogs) never waits
  // behind a paste, which may be waiting for the page.
  const bool answer =
      method.compare(0, 6, "Fetch.") == 0 || method == "Page.handleJavaScriptDialog";
  if (!ready_ || ((pasting_ || !pending_.empty()) && !answer)) {
    pending_.push_back({method, std::move(params), reply});
    return;
  }
  Direct(method, std::move(params), reply);
}

void ChromiumPage::Direct(const std::string& method, json::Value params, Reply reply) {
  DevToolsClient* client = LiveClient();
  if (!client || session_.empty()) return;
  if (method.compare(0, 6, "Input.") == 0) reply = CountInput(reply);
  client->Send(method, std::move(params), session_, Guard(reply));
}

void ChromiumPage::Revive() {
  if (!dead_ || closing_) return;
  pending_.clear();
  ready_ = false;
  if (has_document_) host_->ToRenderer(kContextReleased, std::string());
  has_document_ = false;
  Start();
}

void ChromiumPage::Restore() {
  if (!dead_ || closing_) return;
  Revive();
  if (!dead_) LoadAgain();
}

void ChromiumPage::TargetLost() {
  if (dead_ || closing_) return;
  LOG(WARNING) << "page engine: a page's target went away; the page gets a new one";
  // Our session may be all that went: its target is not left behind.
  Root("Target.closeTarget", json::Value{{"targetId", target_}}, nullptr);
  Engine::Get().Unbind(this);
  dead_ = true;
  Revive();
  if (!dead_ && ++lost_targets_ <= kMaxLostTargets) LoadAgain();
}

void ChromiumPage::LoadAgain() {
  // A text's document has no address to load it from again (what the
  // engine loads at it is given once, or it was written into a blank page).
  const bool text_shown = asked_.text && (url_ == asked_.url || url_ == "about:blank");
  const bool replay = asked_pending_ || url_.empty() || text_shown;
  if (!replay) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url_);
    Open(request);
  } else if (asked_.text) {
    Write(asked_.html, asked_.url);
  } else if (asked_.request) {
    Open(asked_.request);
  }
}

void ChromiumPage::ShowNotice() {
  if (closing_ || !dead_) return;
  notice_ = true;
  PaintNotice();
}

void ChromiumPage::PaintNotice() {
  Frame notice;
  if (!NoticeFrame(kNoEngine, phys_w_, phys_h_, scale_, &notice)) return;
  frame_ = std::move(notice);
  if (!hidden_) PaintWhole();
}

void ChromiumPage::Prepare() {
  world_contexts_.clear();
  std::vector<std::pair<std::string, json::Value>> steps;
  steps.push_back({"Page.enable", json::Value::object()});
  steps.push_back({"Runtime.enable", json::Value::object()});
  if (host_->ProgramLoading()) {
    steps.push_back({"Network.enable", json::Value::object()});
    steps.push_back(
        {"Fetch.enable",
         json::Value{{"patterns", json::Value::array({json::Value{{"urlPattern", "*"}}})}}});
    // Its iframes in processes of their own are told what the page is told.
    steps.push_back({"Target.setAutoAttach", Engine::FrameAutoAttach()});
  }
  steps.push_back({"Runtime.addBinding",
                   json::Value{{"name", kPageBinding}, {"executionContextName", kPageWorld}}});
  steps.push_back({"Page.addScriptToEvaluateOnNewDocument",
                   json::Value{{"source", kPageScript}, {"worldName", kPageWorld}}});
  steps.push_back({"Emulation.setFocusEmulationEnabled", json::Value{{"enabled", focused_}}});
  if (host_->Transparent()) {
    json::Value clear = json::Value{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
    steps.push_back({"Emulation.setDefaultBackgroundColorOverride", json::Value{{"color", clear}}});
  }
  steps.push_back({"Emulation.setDeviceMetricsOverride", MetricsParams()});
  if (!hidden_) {
    screencast_ = true;
    steps.push_back({"Page.startScreencast", ScreencastParams()});
  }
  // What sites are told the browser is, known once the engine has said
  // what it is: not for the developer tools' front end, the engine's own.
  const bool identity = host_->ProgramLoading();
  auto left = std::make_shared<size_t>(steps.size() + (identity ? 1 : 0));
  const int start = starts_;
  // Answers for a target the page has left behind make nothing ready.
  auto step_done = [this, left, start](const json::Value&, const std::string&) {
    if (start == starts_ && --*left == 0) Ready();
  };
  for (auto& step : steps) Direct(step.first, std::move(step.second), step_done);
  if (identity) {
    std::weak_ptr<int> alive = alive_;
    const int generation = generation_;
    Engine::Get().WithIdentity([this, alive, generation, step_done](const json::Value& o) {
      if (!alive.lock() || generation != generation_) return;
      if (o.is_null()) return step_done(json::Value(), std::string());
      Direct("Emulation.setUserAgentOverride", o, step_done);
    });
  }
}

void ChromiumPage::Ready() {
  ready_ = true;
  Flush();
}

void ChromiumPage::Flush() {
  std::vector<PendingCmd> queued;
  queued.swap(pending_);
  // In order up to a paste, which waits for the clipboard; the rest after it.
  size_t i = 0;
  for (; i < queued.size() && ready_ && !pasting_; ++i) {
    if (queued[i].method.empty())
      StartPaste();
    else
      Cmd(queued[i].method, std::move(queued[i].params), queued[i].reply);
  }
  pending_.insert(pending_.begin(), std::make_move_iterator(queued.begin() + i),
                  std::make_move_iterator(queued.end()));
}

std::string ChromiumPage::Evaluate(const std::string& expr) {
  DevToolsClient* client = LiveClient();
  if (!client || session_.empty()) return std::string();
  json::Value r;
  if (!client->Call("Runtime.evaluate", json::Value{{"expression", expr}, {"returnByValue", true}},
                    session_, &r, 5000)) {
    return std::string();
  }
  return json::Str(json::At(r, "result"), "value");
}

void ChromiumPage::Go(int delta) {
  int index = history_index_ + delta;
  if (index < history_base_ || index >= static_cast<int>(history_.size())) return;
  expected_nav_ = history_[index].second;
  Cmd("Page.navigateToHistoryEntry", json::Value{{"entryId", history_[index].first}}, nullptr);
}

void ChromiumPage::RefreshHistory(std::function<void()> then, int tries) {
  Cmd("Page.getNavigationHistory", json::Value::object(),
      [this, then, tries](const json::Value& r, const std::string& error) {
        if (!error.empty()) {
          if (tries > 1) return RefreshHistory(then, tries - 1);
          if (then) then();
          return;
        }
        history_.clear();
        const json::Value& entries = json::At(r, "entries");
        for (size_t i = 0; i < json::Size(entries); ++i)
          history_.push_back(
              {json::Int(json::At(entries, i), "id"), json::Str(json::At(entries, i), "url")});
        history_index_ = json::Int(r, "currentIndex");
        history_base_ = !history_.empty() && history_[0].second == "about:blank" ? 1 : 0;
        if (then) then();
      });
}

void ChromiumPage::SetLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  if (loading) load_failed_ = false;
  CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
  if (lh) lh->OnLoadingStateChange(host_->Browser(), loading, CanGoBack(), CanGoForward());
}

void ChromiumPage::AddressChanged() {
  CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
  if (dh) dh->OnAddressChange(host_->Browser(), host_->MainFrame(), url_);
}

void ChromiumPage::Committed(const json::Value& frame) {
  if (json::Has(frame, "unreachableUrl")) {
    // An error page for a failed load: the load error was reported.
    url_ = ClientAddress(json::Str(frame, "unreachableUrl"));
    asked_pending_ = false;
    AddressChanged();
    return;
  }
  std::string url = json::Str(frame, "url");
  if (json::Has(frame, "urlFragment")) url += json::Str(frame, "urlFragment");
  url_ = ClientAddress(url);
  ++commits_;
  told_ = false;
  asked_pending_ = false;
  frames_.clear();
  if (has_document_) host_->ToRenderer(kContextReleased, std::string());
  has_document_ = true;
  AddressChanged();
  CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
  if (lh) lh->OnLoadStart(host_->Browser(), host_->MainFrame(), TT_EXPLICIT);
  host_->ToRenderer(kContextCreated, std::string());
  RefreshHistory();
}

void ChromiumPage::DocumentFailed(const json::Value& p) {
  std::string text = json::Str(p, "errorText");
  cef_errorcode_t code = ErrorFromText(text);
  auto it = refused_.find(json::Str(p, "requestId"));
  if (it != refused_.end()) {
    code = it->second;
    refused_.erase(it);
  }
  load_failed_ = true;
  asked_pending_ = false;
  CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
  if (lh)
    lh->OnLoadError(host_->Browser(), host_->MainFrame(), code, ErrorName(code),
                    ClientAddress(doc_url_));
}

void ChromiumPage::Console(const json::Value& p) {
  // Enough bytes for kMaxConsoleText units of whole characters, so the cut
  // below ends the message at a character.
  const size_t kBytes = 4 * kMaxConsoleText + 4;
  std::string message;
  auto add = [&message, kBytes](const std::string& part) {
    message.append(part, 0, kBytes - std::min(kBytes, message.size()));
  };
  const json::Value& args = json::At(p, "args");
  for (size_t i = 0; i < json::Size(args) && message.size() < kBytes; ++i) {
    const json::Value& a = json::At(args, i);
    const json::Value& v = json::At(a, "value");
    if (i) message += ' ';
    std::optional<std::string> written;  // a value too big to write shows as its type
    if (v.is_string())
      add(json::Str(v));
    else if (json::Has(a, "description"))
      add(json::Str(a, "description"));
    else if ((!v.is_null() || json::Has(a, "value")) && (written = json::Write(v)))
      add(*written);
    else
      add(json::Str(a, "type"));
  }
  message = CutText(message, kMaxConsoleText);
  const json::Value& top = json::At(json::At(json::At(p, "stackTrace"), "callFrames"), size_t{0});
  std::string source = ClientAddress(json::Str(top, "url"));
  int line = top.is_null() ? 0 : json::Int(top, "lineNumber") + 1;
  CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
  if (dh) dh->OnConsoleMessage(host_->Browser(), message, source, line);
}

void ChromiumPage::Reported(const std::string& payload) {
  if (payload.compare(0, 5, "drag:") == 0) {
    DragAnswered(static_cast<int>(strtol(payload.c_str() + 5, nullptr, 10)));
    return;
  }
  if (payload.compare(0, 6, "title:") == 0) {
    // An untitled page is named after its address, as Chromium does.
    std::string title = payload.substr(6);
    SetTitle(title.empty() ? url_ : title);
    return;
  }
  if (payload.compare(0, 6, "focus:") != 0) return;
  Writer w;
  w.I32(payload.size() > 6 && payload[6] == '1' ? 1 : 0);
  w.I32(payload.size() > 8 && payload[8] == '1' ? 1 : 0);
  host_->ToRenderer(kFocusNode, w.out);
}

}  // namespace cef_internal
