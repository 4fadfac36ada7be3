// The engine's clipboard helper page and the Windows clipboard.
#include "chromium_clipboard.h"

#include <windows.h>

#include <memory>

#include "base/cef_logging.h"
#include "base/string_util.h"
#include "cef_parser.h"
#include "chromium_clipboard_page.h"
#include "chromium_engine.h"
#include "runtime_internal.h"
#include "windows_clipboard.h"

namespace cef_internal {

namespace {

// https and .invalid: a secure context (the clipboard is given only to
// those) that no name ever resolves to, so no site can be there; its page
// comes from us, never the network.
const char kOrigin[] = "https://clipboard.quorvale.invalid";
const char kBinding[] = "__quorvaleClipboard";
// A paste waits for an answer or an event of the engine's; this bounds the
// wait only against an engine that has stopped answering altogether.
const int64_t kPasteWaitMs = 10000;

class Helper : public SessionSink {
 public:
  static Helper& Get() {
    static Helper helper;
    return helper;
  }

  void Start(int generation) {
    if (generation != generation_) restarts_ = 0;
    generation_ = generation;
    const int epoch = ++epoch_;
    ready_ = false;
    starting_ = true;
    steps_left_ = 0;
    synced_ = 0;
    target_.clear();
    session_.clear();
    if (!sink_added_) {
      Engine::Get().AddSink(this);
      sink_added_ = true;
    }
    Root("Target.createTarget", json::Value{{"url", "about:blank"}},
         [this, epoch](const json::Value& r, const std::string& error) {
           if (epoch != epoch_) return;
           if (!error.empty()) return Fail("can't be made (" + error + ")");
           target_ = json::Str(r, "targetId");
           Root("Target.attachToTarget", json::Value{{"targetId", target_}, {"flatten", true}},
                [this, epoch](const json::Value& r, const std::string& error) {
                  if (epoch != epoch_) return;
                  if (!error.empty()) return Fail("can't be attached (" + error + ")");
                  session_ = json::Str(r, "sessionId");
                  Prepare(epoch);
                });
         });
  }

  void RootEvent(const std::string& method, const json::Value& params) {
    if (target_.empty() || !Current()) return;
    if (method == "Target.targetCrashed" || method == "Target.targetDestroyed") {
      if (json::Str(params, "targetId") == target_) Fail("ended");
    }
  }

  void Detached(const std::string& session) override {
    if (!session.empty() && session == session_ && Current()) Fail("ended");
  }

  bool TakeEvent(const std::string& method, const json::Value& params,
                 const std::string& session) override {
    if (session.empty() || session != session_ || !Current()) return false;
    if (method == "Fetch.requestPaused") {
      Serve(params);
    } else if (method == "Runtime.bindingCalled" && json::Str(params, "name") == kBinding) {
      const std::string& payload = json::Str(params, "payload");
      if (payload == "ready") {
        Settle();
      } else if (payload == "change" && ready_) {
        Take();
      }
    }
    return true;
  }

  void BeforePaste(std::function<void()> done) {
    auto fired = std::make_shared<bool>(false);
    std::function<void()> once = [fired, done]() {
      if (*fired) return;
      *fired = true;
      done();
    };
    PostIoDelayed([once]() { PostMain(once); }, kPasteWaitMs);
    Sync(once);
  }

  std::string target() const { return Current() ? target_ : std::string(); }

 private:
  // Writes the Windows clipboard's text into the engine's, then runs done;
  // a helper still starting is waited for.
  void Sync(std::function<void()> done) {
    if (!Current()) return done();
    if (!ready_) {
      if (starting_)
        waiting_.push_back(done);
      else
        done();
      return;
    }
    // Windows' clipboard is as we left it, with what the engine holds.
    if (synced_ && GetClipboardSequenceNumber() == synced_) return done();
    const DWORD sequence = GetClipboardSequenceNumber();
    std::wstring text;
    bool too_long = false;
    if (!ReadWindowsClipboard(MainQueueWindow(), &text, &too_long)) {
      LOG(WARNING) << "page engine: the Windows clipboard can't be opened; the page pastes the "
                      "engine's own";
      return done();
    }
    if (too_long) {
      LOG(WARNING) << "page engine: the Windows clipboard's text is over " << kMaxClipboardUnits
                   << " characters; the page pastes nothing";
    }
    std::optional<std::string> literal =
        json::Write(json::Value(base::WideToMultiByte(text, CP_UTF8)));
    // Text that can't be held is not taken for another: the page pastes
    // nothing, and the next paste tries again.
    const bool whole = literal.has_value();
    if (!whole) {
      LOG(WARNING) << "page engine: the Windows clipboard's text can't be held; the page pastes "
                      "nothing";
      literal = "\"\"";
    }
    const std::string expression = "put(" + *literal + ")";
    const int epoch = epoch_;
    Session(
        "Runtime.evaluate",
        json::Value{{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
        [this, epoch, sequence, whole, done](const json::Value& r, const std::string& error) {
          const bool written = error.empty() && !json::Has(r, "exceptionDetails");
          if (epoch == epoch_) synced_ = written && whole ? sequence : 0;
          if (!written) LOG(WARNING) << "page engine: the engine's clipboard can't be written";
          done();
        });
  }

  // Pastes that waited for the helper go on, with it or without.
  void Release() {
    std::vector<std::function<void()>> waiting;
    waiting.swap(waiting_);
    for (auto& done : waiting) Sync(done);
  }

  // The engine the helper was started in still runs.
  bool Current() const {
    Engine& engine = Engine::Get();
    DevToolsClient* client = engine.running();
    return client && !client->closed() && engine.generation() == generation_;
  }

  void Root(const std::string& method, json::Value params, DevToolsClient::Reply reply) {
    Send(method, std::move(params), std::string(), reply);
  }
  void Session(const std::string& method, json::Value params, DevToolsClient::Reply reply) {
    Send(method, std::move(params), session_, reply);
  }
  void Send(const std::string& method, json::Value params, const std::string& session,
            DevToolsClient::Reply reply) {
    if (Current())
      Engine::Get().running()->Send(method, std::move(params), session, reply);
    else if (reply)
      reply(json::Value(), "the engine ended");
  }

  // The page is set up on its own session and granted the clipboard at its
  // origin only; then it loads, its document served when it asks for it.
  // (Loading while the new page is still being set up, as the engine allows,
  // now and then crashes its renderer.)
  void Prepare(int epoch) {
    const std::vector<std::pair<std::string, json::Value>> steps = {
        {"Runtime.enable", json::Value::object()},
        // Reading the clipboard takes a focused document.
        {"Emulation.setFocusEmulationEnabled", json::Value{{"enabled", true}}},
        {"Runtime.addBinding", json::Value{{"name", kBinding}}},
        {"Fetch.enable",
         json::Value{{"patterns", json::Value::array({json::Value{{"urlPattern", "*"}}})}}},
    };
    auto step_done = [this, epoch](const json::Value&, const std::string& error) {
      if (epoch != epoch_) return;
      if (!error.empty()) return Fail("can't be set up (" + error + ")");
      if (--steps_left_ == 0) Load(epoch);
    };
    steps_left_ = static_cast<int>(steps.size()) + 2;
    for (const auto& step : steps) Session(step.first, step.second, step_done);
    for (const char* permission : {"clipboard-read", "clipboard-write"}) {
      Root("Browser.setPermission",
           json::Value{{"permission", json::Value{{"name", permission}}},
                       {"setting", "granted"},
                       {"origin", kOrigin}},
           step_done);
    }
  }

  void Load(int epoch) {
    Session("Page.navigate", json::Value{{"url", std::string(kOrigin) + "/"}},
            [this, epoch](const json::Value& r, const std::string& error) {
              if (epoch != epoch_) return;
              const std::string why = error.empty() ? json::Str(r, "errorText") : error;
              if (!why.empty()) Fail("page can't be loaded (" + why + ")");
            });
  }

  // The page's document is there: pastes and changes go on.
  void Settle() {
    ready_ = true;
    starting_ = false;
    Release();
    // A change told while the page was still being set up.
    Take();
  }

  void Serve(const json::Value& params) {
    const std::string id = json::Str(params, "requestId");
    if (json::Str(json::At(params, "request"), "url") != std::string(kOrigin) + "/") {
      Session("Fetch.failRequest",
              json::Value{{"requestId", id}, {"errorReason", "BlockedByClient"}}, nullptr);
      return;
    }
    std::string page = kClipboardPage;
    const std::string kBound = "QV_MAX_UNITS";
    page.replace(page.find(kBound), kBound.size(), std::to_string(kMaxClipboardUnits));
    json::Value headers = json::Value::array(
        {json::Value{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}}});
    Session("Fetch.fulfillRequest",
            json::Value{{"requestId", id},
                        {"responseCode", 200},
                        {"responseHeaders", std::move(headers)},
                        {"body", CefBase64Encode(page.data(), page.size()).ToString()}},
            nullptr);
  }

  // The engine's clipboard changed: its reading goes to Windows.
  void Take() {
    const int epoch = epoch_;
    Session("Runtime.evaluate", json::Value{{"expression", "take()"}, {"returnByValue", true}},
            [this, epoch](const json::Value& r, const std::string& error) {
              if (epoch != epoch_ || !error.empty()) return;
              const json::Value& value = json::At(json::At(r, "result"), "value");
              ClipboardReport report;
              if (!ReadClipboardReport(value, &report)) return;
              if (report.over) {
                LOG(WARNING) << "page engine: a page copied over " << kMaxClipboardUnits
                             << " characters; the Windows clipboard is left empty";
              }
              if (!PutWindowsClipboard(MainQueueWindow(), report.text, report.html)) {
                LOG(WARNING) << "page engine: a page's copy can't be put on the Windows clipboard";
                synced_ = 0;
                return;
              }
              // What Windows has now is what the engine has, unless the
              // engine's was too long to take.
              synced_ = report.over ? 0 : GetClipboardSequenceNumber();
            });
  }

  // The helper could not be set up, or its page crashed or went: a new one,
  // a few times per engine; then pages keep the engine's own clipboard.
  void Fail(const std::string& why) {
    if (!target_.empty()) Root("Target.closeTarget", json::Value{{"targetId", target_}}, nullptr);
    ready_ = false;
    ++epoch_;
    target_.clear();
    session_.clear();
    // The engine itself ended: the helper goes with it, as its pages do.
    if (!Current()) {
      starting_ = false;
      return Release();
    }
    if (restarts_ < kClipboardHelperRestarts) {
      LOG(WARNING) << "page engine: the clipboard helper " << why << "; it starts again";
      ++restarts_;
      return Start(generation_);
    }
    LOG(ERROR) << "page engine: the clipboard helper " << why
               << "; pages keep the engine's own clipboard";
    starting_ = false;
    Release();
  }

  int generation_ = -1;
  int epoch_ = 0;  // replies and events of an earlier start are ignored
  int restarts_ = 0;
  int steps_left_ = 0;
  bool ready_ = false;
  bool starting_ = false;
  bool sink_added_ = false;
  std::vector<std::function<void()>> waiting_;  // pastes waiting for the helper to start
  std::string target_, session_;
  // The Windows clipboard's sequence number when it was last known to hold
  // what the engine's does; 0 when not known.
  DWORD synced_ = 0;
};

}  // namespace

void StartClipboardHelper(int generation) { Helper::Get().Start(generation); }

void ClipboardRootEvent(const std::string& method, const json::Value& params) {
  Helper::Get().RootEvent(method, params);
}

void BeforePaste(std::function<void()> done) { Helper::Get().BeforePaste(std::move(done)); }

std::string ClipboardHelperTarget() { return Helper::Get().target(); }

bool ReadClipboardReport(const json::Value& v, ClipboardReport* out) {
  *out = ClipboardReport();
  if (!v.is_object()) return false;
  if (json::Bool(v, "over")) {
    out->over = true;
    return true;
  }
  const std::string& text = json::Str(v, "text");
  // A UTF-16 unit takes at most three UTF-8 bytes: a longer text is over
  // without being converted.
  if (text.size() <= 3 * kMaxClipboardUnits) out->text = base::MultiByteToWide(text, CP_UTF8);
  if (text.size() > 3 * kMaxClipboardUnits || out->text.size() > kMaxClipboardUnits) {
    out->text.clear();
    out->over = true;
    return true;
  }
  const std::string& html = json::Str(v, "html");
  if (html.size() <= 3 * kMaxClipboardUnits) out->html = html;
  return true;
}

}  // namespace cef_internal
