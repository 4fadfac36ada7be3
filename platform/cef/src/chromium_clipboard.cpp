// The engine's clipboard helper page and the Windows clipboard.
#include "chromium_clipboard.h"

#include <windows.h>

#include <deque>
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
// A paste waits for answers and events of the engine's; this bounds the
// wait only against an engine that has stopped answering altogether.
const int64_t kPasteWaitMs = 10000;
// Clipboard managers and remote desktops open the Windows clipboard right
// after each change: it is tried again this often, for so long before a
// paste takes nothing (the user waits for it) and a copy is given up.
const int64_t kWindowsRetryMs = 20;
const int64_t kPasteWindowsWaitMs = 2000;
const int64_t kCopyWindowsWaitMs = 5000;
// A change's id and the reason a reading failed, as far as they are kept.
const size_t kMaxChangeId = 64;
const size_t kMaxWhy = 200;

// What the engine's clipboard holds.
struct Content {
  bool over = false;
  std::wstring text;
  std::string html;
  bool empty() const { return !over && text.empty() && html.empty(); }
  bool operator==(const Content& o) const {
    return over == o.over && text == o.text && html == o.html;
  }
};

Content ContentOf(const ClipboardReport& r) {
  Content c;
  c.over = r.over;
  c.text = r.text;
  c.html = r.html;
  return c;
}

class Helper : public SessionSink {
 public:
  static Helper& Get() {
    static Helper helper;
    return helper;
  }

  void Start(int generation) {
    if (generation != generation_) {
      restarts_ = 0;
      // A new engine's clipboard is empty; Windows is not known to hold it.
      known_ = Known();
      synced_ = 0;
      retry_armed_ = false;
    }
    generation_ = generation;
    const int epoch = ++epoch_;
    ready_ = false;
    starting_ = true;
    steps_left_ = 0;
    taking_ = take_again_ = putting_ = false;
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

  void BeforePaste(std::function<void(std::function<void()>)> after_input,
                   std::function<void()> done) {
    auto fired = std::make_shared<bool>(false);
    std::function<void()> once = [fired, done]() {
      if (*fired) return;
      *fired = true;
      done();
    };
    PostIoDelayed(
        [fired, once]() {
          PostMain([fired, once]() {
            if (*fired) return;
            LOG(WARNING) << "page engine: a paste waited " << kPasteWaitMs / 1000
                         << " s for the engine; it goes on";
            once();
          });
        },
        kPasteWaitMs);
    const int generation = generation_;
    after_input([this, fired, once, generation]() {
      if (*fired) return;
      pastes_.push_back(Paste{fired, once, generation});
      Pump();
    });
  }

  std::string target() const { return Current() ? target_ : std::string(); }
  std::string session() const { return Current() ? session_ : std::string(); }

 private:
  // A paste waiting for the engine's clipboard to hold Windows' text.
  struct Paste {
    std::shared_ptr<bool> fired;
    std::function<void()> done;
    int generation;
    ULONGLONG deadline;  // for the Windows clipboard to open; 0 before the first try
  };
  // A page's copy on its way to Windows.
  struct Copy {
    Content content;
    ULONGLONG deadline;
  };

  // Copies go to Windows first, in the order they were heard; then the
  // pastes, one at a time, each once every change heard before it is taken.
  void Pump() {
    while (!outbox_.empty()) {
      Copy& copy = outbox_.front();
      const ULONGLONG now = GetTickCount64();
      if (copy.deadline && now >= copy.deadline) {
        LOG(WARNING) << "page engine: the Windows clipboard stayed open in another program; a "
                        "page's copy can't be put on it";
        outbox_.pop_front();
        continue;
      }
      if (PutWindowsClipboard(MainQueueWindow(), copy.content.text, copy.content.html)) {
        if (copy.content.over) {
          LOG(WARNING) << "page engine: a page copied over " << kMaxClipboardUnits
                       << " characters; the Windows clipboard is left empty";
        }
        // What Windows has now is what the engine has, unless the engine's
        // was too long to take.
        synced_ = copy.content.over ? 0 : GetClipboardSequenceNumber();
        outbox_.pop_front();
        continue;
      }
      if (!copy.deadline) {
        copy.deadline = now + kCopyWindowsWaitMs;
        LOG(INFO) << "page engine: the Windows clipboard is kept open by another program; a "
                     "page's copy waits for it";
      }
      return Retry();
    }
    while (!pastes_.empty() && !putting_ && !taking_) {
      if (!Sync(&pastes_.front())) return;
      Finish();
    }
  }

  // The oldest paste goes on.
  void Finish() {
    Paste paste = pastes_.front();
    pastes_.pop_front();
    // Never inside our own steps: the page sends what it held.
    PostMain(paste.done);
  }

  void Retry() {
    if (retry_armed_) return;
    retry_armed_ = PostIoDelayed(
        []() {
          PostMain([]() {
            Helper& h = Get();
            h.retry_armed_ = false;
            h.Pump();
          });
        },
        kWindowsRetryMs);
  }

  // Writes the Windows clipboard's text into the engine's for the paste;
  // true when it may go on now, false when it waits (for the helper, the
  // Windows clipboard or the write).
  bool Sync(Paste* paste) {
    if (*paste->fired || paste->generation != generation_ || !Current()) return true;
    if (!ready_) return !starting_;
    // Windows' clipboard is as we left it, with what the engine holds.
    DWORD sequence = GetClipboardSequenceNumber();
    if (synced_ && sequence == synced_) return true;
    std::wstring text;
    bool too_long = false;
    if (!ReadWindowsClipboard(MainQueueWindow(), &text, &too_long)) {
      const ULONGLONG now = GetTickCount64();
      if (!paste->deadline) {
        paste->deadline = now + kPasteWindowsWaitMs;
        LOG(INFO) << "page engine: the Windows clipboard is kept open by another program; a "
                     "paste waits for it";
      }
      if (now < paste->deadline) {
        Retry();
        return false;
      }
      // Never the engine's older text: the user has something else.
      LOG(WARNING) << "page engine: the Windows clipboard stayed open in another program; the "
                      "page pastes nothing";
      text.clear();
      sequence = 0;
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
    putting_ = true;
    Session(
        "Runtime.evaluate",
        json::Value{{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
        [this, epoch, sequence, whole](const json::Value& r, const std::string& error) {
          // A helper that ended meanwhile: the paste waits for the next one.
          if (epoch != epoch_) return;
          putting_ = false;
          const json::Value& value = json::At(json::At(r, "result"), "value");
          if (!error.empty() || json::Has(r, "exceptionDetails")) {
            LOG(WARNING) << "page engine: the engine's clipboard can't be written";
            Finish();
          } else if (value.is_string() && value.get<std::string>() == "busy") {
            // A change came first: it goes to Windows, then Windows' text
            // is looked at again.
            Take();
          } else {
            ClipboardReport written;
            if (ReadClipboardReport(value, &written) && !written.failed) {
              known_ = Known{std::string(), true, ContentOf(written)};
              // Text that couldn't be held was written as none: the next
              // paste looks at Windows again.
              synced_ = whole ? sequence : 0;
            } else {
              known_ = Known{std::string(), false, Content()};
              synced_ = 0;
            }
            Finish();
          }
          Pump();
        });
    return false;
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

  // The page's document is there: pastes go on. The page reads the
  // engine's clipboard as it starts, for what changed while no helper heard.
  void Settle() {
    ready_ = true;
    starting_ = false;
    Pump();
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

  // The engine's clipboard changed, or the page read it as it started: its
  // newest reading is taken, one take at a time.
  void Take() {
    if (taking_) {
      take_again_ = true;
      return;
    }
    taking_ = true;
    const int epoch = epoch_;
    Session("Runtime.evaluate", json::Value{{"expression", "take()"}, {"returnByValue", true}},
            [this, epoch](const json::Value& r, const std::string& error) {
              if (epoch != epoch_) return;
              taking_ = false;
              const json::Value& value = json::At(json::At(r, "result"), "value");
              ClipboardReport report;
              if (!error.empty() || json::Has(r, "exceptionDetails")) {
                LOG(WARNING) << "page engine: the clipboard helper's reading can't be taken";
              } else if (!value.is_null()) {
                if (ReadClipboardReport(value, &report))
                  Decide(report);
                else
                  LOG(WARNING) << "page engine: the clipboard helper's reading is unreadable";
              }
              if (take_again_) {
                take_again_ = false;
                Take();
              }
              Pump();
            });
  }

  // Whether a reading is a page's copy, which goes to Windows. A change the
  // runtime knows of already (the engine's selection changed, which tells a
  // helper page that has heard nothing yet of the clipboard as it is; the
  // helper's own write) changes nothing, and neither does a reading that
  // failed or a clipboard with nothing on it. A reading no change told (a
  // helper starting) is a copy when it is not what the engine was known
  // to hold.
  void Decide(const ClipboardReport& r) {
    if (r.failed) {
      LOG(WARNING) << "page engine: the engine's clipboard can't be read (" << r.why
                   << "); the Windows clipboard is left as it is";
      if (!r.id.empty()) known_ = Known{r.id, false, Content()};
      return;
    }
    const Content content = ContentOf(r);
    if (r.own || (!r.id.empty() && r.id == known_.change)) {
      if (!r.id.empty()) known_.change = r.id;
      known_.content_known = true;
      known_.content = content;
      LOG(INFO) << "page engine: a change of the engine's clipboard that no page copied; the "
                   "Windows clipboard is left as it is";
      return;
    }
    if (r.id.empty()) {
      // After a failed reading, what it holds can't be placed.
      const bool same = !known_.content_known || content == known_.content;
      known_.content_known = true;
      known_.content = content;
      if (same) return;
      known_.change.clear();
    } else {
      known_ = Known{r.id, true, content};
    }
    if (content.empty()) {
      LOG(INFO) << "page engine: a page copied nothing; the Windows clipboard is left as it is";
      return;
    }
    outbox_.push_back(Copy{content, 0});
  }

  // The helper could not be set up, or its page crashed or went: a new one,
  // a few times per engine; then pages keep the engine's own clipboard.
  void Fail(const std::string& why) {
    if (!target_.empty()) Root("Target.closeTarget", json::Value{{"targetId", target_}}, nullptr);
    ready_ = false;
    ++epoch_;
    taking_ = take_again_ = putting_ = false;
    target_.clear();
    session_.clear();
    // The engine itself ended: the helper goes with it, as its pages do.
    if (!Current()) {
      starting_ = false;
      return Pump();
    }
    if (restarts_ < kClipboardHelperRestarts) {
      LOG(WARNING) << "page engine: the clipboard helper " << why << "; it starts again";
      ++restarts_;
      return Start(generation_);
    }
    LOG(ERROR) << "page engine: the clipboard helper " << why
               << "; pages keep the engine's own clipboard";
    starting_ = false;
    Pump();
  }

  // What the engine's clipboard was last known to hold, and the change that
  // made it (empty when that is not known).
  struct Known {
    std::string change;
    bool content_known = true;
    Content content;
  };

  int generation_ = -1;
  int epoch_ = 0;  // replies and events of an earlier start are ignored
  int restarts_ = 0;
  int steps_left_ = 0;
  bool ready_ = false;
  bool starting_ = false;
  bool sink_added_ = false;
  bool taking_ = false, take_again_ = false;  // a take() in flight; another asked meanwhile
  bool putting_ = false;                      // a put() in flight
  bool retry_armed_ = false;                  // the Windows clipboard is tried again soon
  std::string target_, session_;
  Known known_;
  std::deque<Copy> outbox_;
  std::deque<Paste> pastes_;
  // The Windows clipboard's sequence number when it was last known to hold
  // what the engine's does; 0 when not known.
  DWORD synced_ = 0;
};

}  // namespace

void StartClipboardHelper(int generation) { Helper::Get().Start(generation); }

void ClipboardRootEvent(const std::string& method, const json::Value& params) {
  Helper::Get().RootEvent(method, params);
}

void BeforePaste(std::function<void(std::function<void()>)> after_input,
                 std::function<void()> done) {
  Helper::Get().BeforePaste(std::move(after_input), std::move(done));
}

std::string ClipboardHelperTarget() { return Helper::Get().target(); }

std::string ClipboardHelperSession() { return Helper::Get().session(); }

bool ReadClipboardReport(const json::Value& v, ClipboardReport* out) {
  *out = ClipboardReport();
  if (!v.is_object()) return false;
  // A change's id is a 128-bit number in decimal.
  const std::string& id = json::Str(v, "id");
  if (id.size() > kMaxChangeId) return false;
  out->id = id;
  out->own = json::Bool(v, "own");
  if (json::Has(v, "failed")) {
    out->failed = true;
    out->why = json::Str(v, "failed").substr(0, kMaxWhy);
    return true;
  }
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
