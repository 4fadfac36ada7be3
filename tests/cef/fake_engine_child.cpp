// Stands in for the page engine (and its bridge) where a test needs the
// engine to answer in a chosen way: connects back with the token from its
// environment and serves pages that load at once, with no pixels.
//
//   FAKE_ENGINE_LOG   a file that gets a line for each start ("start") and
//                     what the pages asked, after their target's id
//                     ("target-N navigate URL", "target-N focus 0|1")
//   FAKE_ENGINE_MODE  "serve" (default), or "exit": ends right after it
//                     connected, as an engine that can't stay up
//
// Serving: each target keeps a history; a navigation reports its load (or,
// when only the fragment changes, a move within the document; or nothing
// when the address has "stall" in it, a load that never commits), and the
// first history request after each navigation is refused, as the engine
// does while a document commits. "Test.exit" ends it at once;
// "Test.dropNextAttach" closes the next target attached to right after the
// answer, before anything else is read; "Test.events"
// ({seed, count}) sends count events of every kind the runtime reads, for
// its pages' targets and sessions or others, with values swapped at random
// for values of other types, other ids or nothing; "Test.openPopup"
// ({opener, url, refuse}) has the opener's page open a window at url that
// waits to be let go and refuses the commands named in refuse (the log
// gets "target-N popup run" when it is let go and "target-N popup closed"
// when it is closed).
#include "bridge_peer.h"

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/scoped_handle.h"

namespace {

using json = nlohmann::json;
using testutil::Env;

void Log(const std::string& line) {
  const std::string path = Env("FAKE_ENGINE_LOG");
  if (path.empty()) return;
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return;
  fputs((line + "\n").c_str(), f);
  fclose(f);
}

struct Target {
  std::string id, session;
  std::vector<std::string> history{"about:blank"};
  size_t index = 0;
  int refusals = 0;  // history requests still to refuse
  bool popup = false;
  std::set<std::string> refused;  // commands it refuses
};

class Engine {
 public:
  explicit Engine(SOCKET s) : s_(s) {}

  // False once the connection broke or the engine is to end.
  bool Take(const json& msg) {
    const std::string method = msg.value("method", "");
    const json params = msg.value("params", json::object());
    const int id = msg.value("id", 0);
    Target* t = BySession(msg.value("sessionId", ""));
    if (method == "Test.exit") return false;
    if (method == "Test.dropNextAttach") {
      drop_next_attach_ = true;
      return Answer(id, json::object());
    }
    if (method == "Test.events") {
      std::mt19937 rng(params.value("seed", 1u));
      for (int i = params.value("count", 0); i > 0; --i) {
        if (!Mutated(rng)) return false;
      }
      return Answer(id, json::object());
    }
    if (method == "Test.openPopup") {
      auto opener = targets_.find(params.value("opener", ""));
      if (opener == targets_.end()) return Refuse(id, "No target with given id found");
      Target n;
      n.id = "target-" + std::to_string(++made_);
      n.session = "session-" + std::to_string(made_);
      n.popup = true;
      for (const json& r : params.value("refuse", json::array()))
        if (r.is_string()) n.refused.insert(r.get<std::string>());
      targets_[n.id] = n;
      const std::string url = params.value("url", "");
      return Answer(id, json::object()) &&
             Event("Page.windowOpen",
                   {{"url", url},
                    {"windowName", ""},
                    {"windowFeatures", json::array()},
                    {"userGesture", true}},
                   opener->second.session) &&
             Event("Target.attachedToTarget", {{"sessionId", n.session},
                                               {"targetInfo",
                                                {{"targetId", n.id},
                                                 {"type", "page"},
                                                 {"url", ""},
                                                 {"openerId", opener->first}}},
                                               {"waitingForDebugger", true}});
    }
    if (t && t->refused.count(method)) return Refuse(id, "Refused by the test");
    if (t && t->popup && method == "Runtime.runIfWaitingForDebugger") Log(t->id + " popup run");
    if (method == "Browser.close") {
      Answer(id, json::object());
      return false;
    }
    if (method == "Target.createTarget") {
      Target n;
      n.id = "target-" + std::to_string(++made_);
      n.session = "session-" + std::to_string(made_);
      targets_[n.id] = n;
      return Answer(id, {{"targetId", n.id}});
    }
    if (method == "Target.attachToTarget") {
      auto it = targets_.find(params.value("targetId", ""));
      if (it == targets_.end()) return Refuse(id, "No target with given id found");
      if (!Answer(id, {{"sessionId", it->second.session}})) return false;
      if (!drop_next_attach_) return true;
      drop_next_attach_ = false;
      Target gone = it->second;
      targets_.erase(it);
      return Event("Target.detachedFromTarget",
                   {{"sessionId", gone.session}, {"targetId", gone.id}}) &&
             Event("Target.targetDestroyed", {{"targetId", gone.id}});
    }
    if (method == "Target.closeTarget") {
      auto it = targets_.find(params.value("targetId", ""));
      if (it == targets_.end()) return Refuse(id, "No target with given id found");
      Target gone = it->second;
      targets_.erase(it);
      if (gone.popup) Log(gone.id + " popup closed");
      return Answer(id, {{"success", true}}) &&
             Event("Target.detachedFromTarget",
                   {{"sessionId", gone.session}, {"targetId", gone.id}}) &&
             Event("Target.targetDestroyed", {{"targetId", gone.id}});
    }
    if (t && method == "Emulation.setFocusEmulationEnabled")
      Log(t->id + " focus " + (params.value("enabled", false) ? "1" : "0"));
    if (t && method == "Page.navigate") {
      const std::string url = params.value("url", "");
      Log(t->id + " navigate " + url);
      if (url.find("stall") != std::string::npos)
        return Answer(id, {{"frameId", t->id}, {"loaderId", "loader"}});
      const bool same_document =
          Document(url) == Document(t->history[t->index]) && url.find('#') != std::string::npos;
      t->history.resize(t->index + 1);
      t->history.push_back(url);
      t->index = t->history.size() - 1;
      t->refusals = 1;
      return Answer(id, {{"frameId", t->id}, {"loaderId", "loader"}}) &&
             (same_document ? Event("Page.navigatedWithinDocument",
                                    {{"frameId", t->id}, {"url", url}}, t->session)
                            : Load(*t));
    }
    if (t && method == "Page.reload") {
      t->refusals = 1;
      return Answer(id, json::object()) && Load(*t);
    }
    if (t && method == "Page.getNavigationHistory") {
      if (t->refusals > 0) {
        --t->refusals;
        return Refuse(id, "Not attached to an active page");
      }
      json entries = json::array();
      for (size_t i = 0; i < t->history.size(); ++i)
        entries.push_back({{"id", static_cast<int>(i) + 1}, {"url", t->history[i]}});
      return Answer(id, {{"currentIndex", t->index}, {"entries", entries}});
    }
    if (t && method == "Runtime.evaluate")
      return Answer(id, {{"result", {{"type", "string"}, {"value", ""}}}});
    return Answer(id, json::object());
  }

 private:
  static std::string Document(const std::string& url) { return url.substr(0, url.find('#')); }

  Target* BySession(const std::string& session) {
    for (auto& t : targets_)
      if (!session.empty() && t.second.session == session) return &t.second;
    return nullptr;
  }

  // A document load of the target's current entry, start to end.
  bool Load(Target& t) {
    const std::string url = t.history[t.index];
    json frame = {{"id", t.id}, {"loaderId", "loader"}, {"url", Document(url)}};
    if (url.find('#') != std::string::npos) frame["urlFragment"] = url.substr(url.find('#'));
    return Event("Page.frameStartedLoading", {{"frameId", t.id}}, t.session) &&
           Event("Page.frameNavigated", {{"frame", frame}, {"type", "Navigation"}}, t.session) &&
           Event("Page.loadEventFired", {{"timestamp", 1.0}}, t.session) &&
           Event("Page.frameStoppedLoading", {{"frameId", t.id}}, t.session);
  }

  bool Answer(int id, const json& result) { return Send({{"id", id}, {"result", result}}); }
  bool Refuse(int id, const std::string& message) {
    return Send({{"id", id}, {"error", {{"code", -32000}, {"message", message}}}});
  }
  bool Event(const std::string& method, const json& params, const std::string& session = "") {
    json msg = {{"method", method}, {"params", params}};
    if (!session.empty()) msg["sessionId"] = session;
    return Send(msg);
  }
  bool Send(const json& msg) {
    std::string text = msg.dump(-1, ' ', false, json::error_handler_t::replace);
    text += '\0';
    return send(s_, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
  }

  // Mostly right, else anything.
  static json Slot(std::mt19937& rng, const json& right) {
    switch (rng() % 10) {
      case 0:
        return nullptr;
      case 1:
        return static_cast<int>(rng());
      case 2:
        return std::string(rng() % 40, static_cast<char>('!' + rng() % 90));
      case 3:
        return json::array({right});
      case 4:
        return json::object({{"x", right}});
      case 5:
        return rng() % 2 == 0;
      case 6:
        return -1.5e300;
      default:
        return right;
    }
  }

  // One event of a kind the runtime reads, about one of the targets (or
  // none), with its values mutated.
  bool Mutated(std::mt19937& rng) {
    Target none;
    none.id = "target-0";
    none.session = "session-0";
    Target& t = targets_.empty() || rng() % 5 == 0
                    ? none
                    : std::next(targets_.begin(), rng() % targets_.size())->second;
    const std::string url = rng() % 2 ? "http://fake.invalid/m" : "http://x.side.scheme.invalid/";
    auto S = [&](const json& right) { return Slot(rng, right); };
    std::string method;
    json params;
    bool browser = false;
    switch (rng() % 22) {
      case 0:
        browser = true;
        method = "Target.detachedFromTarget";
        params = {{"sessionId", S(t.session)}, {"targetId", S(t.id)}};
        break;
      case 1:
        browser = true;
        method = "Target.targetDestroyed";
        params = {{"targetId", S(t.id)}};
        break;
      case 2:
        browser = true;
        method = "Target.targetCreated";
        params = {{"targetInfo",
                   S({{"targetId", S("target-x")}, {"type", S("page")}, {"openerId", S(t.id)}})}};
        break;
      case 3: {
        method = "Page.frameNavigated";
        json frame = {{"id", S(t.id)}, {"url", S(url)}};
        if (rng() % 3 == 0) frame["urlFragment"] = S("#f");
        if (rng() % 4 == 0) frame["unreachableUrl"] = S(url);
        if (rng() % 4 == 0) frame["parentId"] = S(t.id);
        params = {{"frame", S(frame)}};
        break;
      }
      case 4:
        method = "Page.navigatedWithinDocument";
        params = {{"frameId", S(t.id)}, {"url", S(url + "#g")}};
        break;
      case 5:
        method = "Page.frameStartedLoading";
        params = {{"frameId", S(t.id)}};
        break;
      case 6:
        method = "Page.frameStoppedLoading";
        params = {{"frameId", S(t.id)}};
        break;
      case 7:
        method = "Page.loadEventFired";
        params = {{"timestamp", S(1.0)}};
        break;
      case 8:
        method = "Network.requestWillBeSent";
        params = {{"requestId", S("r1")},
                  {"type", S("Document")},
                  {"frameId", S(t.id)},
                  {"request", S({{"url", S(url)}})}};
        break;
      case 9:
        method = "Network.responseReceived";
        params = {{"requestId", S("r1")}, {"response", S({{"status", S(404)}})}};
        break;
      case 10:
        method = "Network.loadingFailed";
        params = {{"requestId", S("r1")}, {"errorText", S("net::ERR_CONNECTION_REFUSED")}};
        break;
      case 11:
        method = "Runtime.consoleAPICalled";
        params = {
            {"args", S(json::array({S({{"type", S("string")}, {"value", S("said")}}),
                                    S({{"type", "object"}, {"description", S("d")}})}))},
            {"stackTrace",
             S({{"callFrames", S(json::array({S({{"url", S(url)}, {"lineNumber", S(3)}})}))}})}};
        break;
      case 12:
        method = "Runtime.executionContextCreated";
        params = {{"context", S({{"id", S(1)},
                                 {"name", S("quorvale")},
                                 {"auxData", S({{"type", S("isolated")}})}})}};
        break;
      case 13:
        method = "Runtime.executionContextDestroyed";
        params = {{"executionContextId", S(1)}};
        break;
      case 14:
        method = "Runtime.executionContextsCleared";
        params = json::object();
        break;
      case 15: {
        static const char* const kPayloads[] = {"focus:1,1", "focus:0", "title:mutated",
                                                "drag:3",    "drag:x",  "title:"};
        method = "Runtime.bindingCalled";
        params = {{"name", S("__quorvaleReport")},
                  {"payload", S(kPayloads[rng() % 6])},
                  {"executionContextId", S(1)}};
        break;
      }
      case 16:
        method = "Inspector.targetCrashed";
        params = json::object();
        break;
      case 17:
        method = "Page.javascriptDialogOpening";
        params = {{"type", S("alert")}, {"message", S("m")}};
        break;
      case 18:
        method = "Page.windowOpen";
        params = {{"url", S(url)},
                  {"windowName", S("w")},
                  {"windowFeatures", S(json::array({"width=10"}))},
                  {"userGesture", S(true)}};
        break;
      case 19:
        method = "Page.screencastFrame";
        params = {{"data", S("iVBORw0KGgo=")}, {"sessionId", S(1)}};
        break;
      case 20:
        method = "Fetch.requestPaused";
        params = {{"requestId", S("i1")},
                  {"networkId", S("r1")},
                  {"resourceType", S("Image")},
                  {"frameId", S(t.id)},
                  {"request", S({{"url", S(url)}, {"method", S("GET")}})}};
        break;
      default:
        method = "Page.lifecycleEvent";
        params = {{"frameId", S(t.id)}, {"name", S("load")}};
        break;
    }
    // Whose: the target's session, another one, or the browser's.
    const unsigned whose = rng() % 4;
    const std::string session = whose == 0 ? "" : whose == 1 ? "session-x" : t.session;
    return Event(method, params, browser && whose != 1 ? "" : session);
  }

  SOCKET s_;
  int made_ = 0;
  bool drop_next_attach_ = false;
  std::map<std::string, Target> targets_;
};

}  // namespace

int wmain() {
  Log("start");
  base::ScopedWinsock winsock;
  if (!winsock.succeeded()) return 1;
  const base::ScopedSocket s = testutil::ConnectToRuntime(Env("QV_BRIDGE_TOKEN"));
  if (!s) return 2;
  if (Env("FAKE_ENGINE_MODE") == "exit") return 0;
  Engine engine(s.get());
  std::string buf;
  char chunk[4096];
  for (;;) {
    int n = recv(s.get(), chunk, sizeof chunk, 0);
    if (n <= 0) return 0;
    buf.append(chunk, n);
    size_t end;
    while ((end = buf.find('\0')) != std::string::npos) {
      const json msg = json::parse(buf.substr(0, end), nullptr, false);
      buf.erase(0, end + 1);
      if (!msg.is_object()) continue;
      if (!engine.Take(msg)) return 0;
    }
  }
}
