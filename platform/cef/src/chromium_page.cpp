// A Chromium page: its target and session, navigation and history, the
// engine's page events, titles, console messages, popups and downloads.
#include <windows.h>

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

// What the page's script reports through its binding: focus moves
// ("focus:H,E", has a node, editable), which reach the renderer child as
// they do with the scripted engine, and title changes ("title:T"), which the
// engine itself reports late or not at all.
const char kPageBinding[] = "__quorvaleReport";

}  // namespace

void ChromiumPage::Start() {
  dead_ = false;
  DevToolsClient* client = Engine::Get().Client();
  if (!client) {
    // No engine could be started: reported as one that ended at once.
    Gone(TS_ABNORMAL_TERMINATION);
    return;
  }
  generation_ = Engine::Get().generation();
  target_.clear();
  session_.clear();
  Measure();
  Root("Target.createTarget", json::Value::Object().Set("url", "about:blank"),
       [this](const json::Value& r, const std::string& error) {
         if (!error.empty()) return Gone(TS_ABNORMAL_TERMINATION);
         target_ = r["targetId"].Str();
         Engine::Get().BindTarget(target_, this);
         Root("Target.attachToTarget",
              json::Value::Object().Set("targetId", target_).Set("flatten", true),
              [this](const json::Value& r, const std::string& error) {
                if (!error.empty()) return Gone(TS_ABNORMAL_TERMINATION);
                session_ = r["sessionId"].Str();
                Engine::Get().BindSession(session_, this);
                PublishSize();
                Prepare();
              });
       });
}

void ChromiumPage::Navigate(CefRefPtr<CefRequest> request) {
  if (host_->IsClosing() || !request) return;
  std::string url = request->GetURL().ToString();
  Revive();
  std::string engine_url = ToEngineUrl(url);
  expected_nav_ = engine_url;
  CefRefPtr<CefPostData> post = request->GetPostData();
  nav_request_ = post ? request : nullptr;
  Cmd("Page.navigate", json::Value::Object().Set("url", engine_url), nullptr);
}

void ChromiumPage::LoadString(const std::string& html, const std::string& url) {
  Revive();
  std::string engine_url = ToEngineUrl(url);
  if (engine_url.compare(0, 7, "http://") == 0 || engine_url.compare(0, 8, "https://") == 0) {
    strings_[engine_url] = html;
    expected_nav_ = engine_url;
    Cmd("Page.navigate", json::Value::Object().Set("url", engine_url), nullptr);
    return;
  }
  Cmd("Page.navigate", json::Value::Object().Set("url", "about:blank"),
      [this, html](const json::Value&, const std::string&) {
        Cmd("Page.setDocumentContent",
            json::Value::Object().Set("frameId", target_).Set("html", html), nullptr);
      });
}

void ChromiumPage::Reload() {
  expected_nav_ = ToEngineUrl(url_);
  Cmd("Page.reload", json::Value::Object(), nullptr);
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
    if (client)
      client->Send("Target.closeTarget", json::Value::Object().Set("targetId", target_), "",
                   nullptr);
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
    if (p["frameId"].Str() == target_) SetLoading(true);
  } else if (method == "Network.requestWillBeSent") {
    if (p["type"].Str() == "Document" && p["frameId"].Str() == target_) {
      doc_request_ = p["requestId"].Str();
      doc_url_ = p["request"]["url"].Str();
      status_ = 0;
    }
  } else if (method == "Network.responseReceived") {
    if (p["requestId"].Str() == doc_request_) status_ = p["response"]["status"].Int();
  } else if (method == "Network.loadingFailed") {
    if (p["requestId"].Str() == doc_request_) DocumentFailed(p);
  } else if (method == "Page.frameNavigated") {
    const json::Value& f = p["frame"];
    if (!f.Has("parentId")) Committed(f);
  } else if (method == "Page.navigatedWithinDocument") {
    if (p["frameId"].Str() == target_) {
      url_ = FromEngineUrl(p["url"].Str());
      AddressChanged();
      RefreshHistory();
    }
  } else if (method == "Page.loadEventFired") {
    if (!load_failed_ && has_document_) {
      CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
      if (lh) lh->OnLoadEnd(host_->Browser(), host_->MainFrame(), status_ ? status_ : 200);
    }
  } else if (method == "Page.frameStoppedLoading") {
    if (p["frameId"].Str() == target_) SetLoading(false);
  } else if (method == "Runtime.consoleAPICalled") {
    Console(p);
  } else if (method == "Runtime.bindingCalled") {
    if (p["name"].Str() == kPageBinding) Reported(p["payload"].Str());
  } else if (method == "Page.windowOpen") {
    WindowOpen(p);
  } else if (method == "Page.javascriptDialogOpening") {
    // No dialogs off-screen: alerts are acknowledged, questions declined.
    Cmd("Page.handleJavaScriptDialog",
        json::Value::Object().Set("accept", p["type"].Str() == "alert"), nullptr);
  } else if (method == "Inspector.targetCrashed") {
    Gone(TS_PROCESS_CRASHED);
  }
}

void ChromiumPage::SetTitle(const std::string& title) {
  if (title == title_ || closing_) return;
  title_ = title;
  CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
  if (dh) dh->OnTitleChange(host_->Browser(), title_);
}

void ChromiumPage::OnDownloadBegin(const json::Value& p) {
  std::string guid = p["guid"].Str();
  if (!DownloadHandler()) {
    Root("Browser.cancelDownload", json::Value::Object().Set("guid", guid), nullptr);
    return;
  }
  downloads_[guid] = {FromEngineUrl(p["url"].Str()), p["suggestedFilename"].Str()};
}

void ChromiumPage::OnDownloadProgress(const json::Value& p) {
  std::string guid = p["guid"].Str(), state = p["state"].Str();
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
  if (whole_engine) dead_ = true;
  loading_ = false;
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
  return Engine::Get().Client();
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
  if (!ready_) {
    pending_.push_back({method, std::move(params), reply});
    return;
  }
  Direct(method, std::move(params), reply);
}

void ChromiumPage::Direct(const std::string& method, json::Value params, Reply reply) {
  DevToolsClient* client = LiveClient();
  if (client && !session_.empty()) client->Send(method, std::move(params), session_, Guard(reply));
}

void ChromiumPage::Revive() {
  if (!dead_ || closing_) return;
  pending_.clear();
  ready_ = false;
  has_document_ = false;
  Start();
}

void ChromiumPage::Prepare() {
  std::vector<std::pair<std::string, json::Value>> steps;
  steps.push_back({"Page.enable", json::Value::Object()});
  steps.push_back({"Runtime.enable", json::Value::Object()});
  steps.push_back({"Network.enable", json::Value::Object()});
  steps.push_back(
      {"Fetch.enable",
       json::Value::Object().Set(
           "patterns", json::Value::Array().Push(json::Value::Object().Set("urlPattern", "*")))});
  steps.push_back({"Runtime.addBinding", json::Value::Object().Set("name", kPageBinding)});
  steps.push_back(
      {"Page.addScriptToEvaluateOnNewDocument", json::Value::Object().Set("source", kPageScript)});
  steps.push_back(
      {"Emulation.setFocusEmulationEnabled", json::Value::Object().Set("enabled", true)});
  if (host_->Transparent()) {
    json::Value clear = json::Value::Object().Set("r", 0).Set("g", 0).Set("b", 0).Set("a", 0);
    steps.push_back(
        {"Emulation.setDefaultBackgroundColorOverride", json::Value::Object().Set("color", clear)});
  }
  steps.push_back({"Emulation.setDeviceMetricsOverride", MetricsParams()});
  if (!hidden_) {
    screencast_ = true;
    steps.push_back({"Page.startScreencast", ScreencastParams()});
  }
  auto left = std::make_shared<size_t>(steps.size());
  for (auto& step : steps) {
    Direct(step.first, std::move(step.second),
           [this, left](const json::Value&, const std::string&) {
             if (--*left == 0) Ready();
           });
  }
}

void ChromiumPage::Ready() {
  ready_ = true;
  std::vector<PendingCmd> queued;
  queued.swap(pending_);
  for (auto& c : queued) Cmd(c.method, std::move(c.params), c.reply);
}

std::string ChromiumPage::Evaluate(const std::string& expr) {
  DevToolsClient* client = LiveClient();
  if (!client || session_.empty()) return std::string();
  json::Value r;
  if (!client->Call("Runtime.evaluate",
                    json::Value::Object().Set("expression", expr).Set("returnByValue", true),
                    session_, &r, 5000)) {
    return std::string();
  }
  return r["result"]["value"].Str();
}

void ChromiumPage::Go(int delta) {
  int index = history_index_ + delta;
  if (index < history_base_ || index >= static_cast<int>(history_.size())) return;
  expected_nav_ = history_[index].second;
  Cmd("Page.navigateToHistoryEntry", json::Value::Object().Set("entryId", history_[index].first),
      nullptr);
}

void ChromiumPage::RefreshHistory() {
  Cmd("Page.getNavigationHistory", json::Value::Object(),
      [this](const json::Value& r, const std::string& error) {
        if (!error.empty()) return;
        history_.clear();
        const json::Value& entries = r["entries"];
        for (size_t i = 0; i < entries.size(); ++i)
          history_.push_back({entries[i]["id"].Int(), entries[i]["url"].Str()});
        history_index_ = r["currentIndex"].Int();
        history_base_ = !history_.empty() && history_[0].second == "about:blank" ? 1 : 0;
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
  if (frame.Has("unreachableUrl")) {
    // An error page for a failed load: the load error was reported.
    url_ = FromEngineUrl(frame["unreachableUrl"].Str());
    AddressChanged();
    return;
  }
  std::string url = frame["url"].Str();
  if (frame.Has("urlFragment")) url += frame["urlFragment"].Str();
  url_ = FromEngineUrl(url);
  if (has_document_) host_->ToRenderer(kContextReleased, std::string());
  has_document_ = true;
  AddressChanged();
  CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
  if (lh) lh->OnLoadStart(host_->Browser(), host_->MainFrame(), TT_EXPLICIT);
  host_->ToRenderer(kContextCreated, std::string());
  RefreshHistory();
}

void ChromiumPage::DocumentFailed(const json::Value& p) {
  std::string text = p["errorText"].Str();
  cef_errorcode_t code = ErrorFromText(text);
  auto it = refused_.find(p["requestId"].Str());
  if (it != refused_.end()) {
    code = it->second;
    refused_.erase(it);
  }
  load_failed_ = true;
  CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
  if (lh)
    lh->OnLoadError(host_->Browser(), host_->MainFrame(), code, ErrorName(code),
                    FromEngineUrl(doc_url_));
}

void ChromiumPage::Console(const json::Value& p) {
  std::string message;
  const json::Value& args = p["args"];
  for (size_t i = 0; i < args.size(); ++i) {
    const json::Value& a = args[i];
    std::string part;
    const json::Value& v = a["value"];
    if (v.type() == json::Value::kString)
      part = v.Str();
    else if (a.Has("description"))
      part = a["description"].Str();
    else if (v.type() != json::Value::kNull || a.Has("value"))
      part = v.Write();
    else
      part = a["type"].Str();
    if (i) message += ' ';
    message += part;
  }
  const json::Value& top = p["stackTrace"]["callFrames"][size_t{0}];
  std::string source = FromEngineUrl(top["url"].Str());
  int line = top.IsNull() ? 0 : top["lineNumber"].Int() + 1;
  CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
  if (dh) dh->OnConsoleMessage(host_->Browser(), message, source, line);
}

void ChromiumPage::Reported(const std::string& payload) {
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

void ChromiumPage::WindowOpen(const json::Value& p) {
  CefRefPtr<CefClient> c = host_->Client();
  CefRefPtr<CefLifeSpanHandler> lsh = c ? c->GetLifeSpanHandler() : nullptr;
  if (!lsh) return;
  CefPopupFeatures features;
  CefWindowInfo info;
  CefRefPtr<CefClient> client = c;
  CefBrowserSettings settings;
  bool no_js = false;
  cef_window_open_disposition_t disposition =
      p["windowFeatures"].size() ? WOD_NEW_POPUP : WOD_NEW_FOREGROUND_TAB;
  // The engine's own window is closed whatever the answer: pages of this
  // runtime live only in the program's views.
  lsh->OnBeforePopup(host_->Browser(), host_->MainFrame(), FromEngineUrl(p["url"].Str()),
                     p["windowName"].Str(), disposition, p["userGesture"].Bool(), features, info,
                     client, settings, &no_js);
}

}  // namespace cef_internal
