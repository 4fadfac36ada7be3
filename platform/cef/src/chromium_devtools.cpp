// The developer tools of a Chromium page: the relay's commands go to a
// session of the engine connection attached to the inspected page's target,
// and that session's events come back through the engine as a sink.
#include "chromium_devtools.h"

#include "base/cef_logging.h"
#include "chromium_page.h"
#include "devtools_relay.h"
#include "runtime_internal.h"

namespace cef_internal {

namespace {

const char kFrontEnd[] = "devtools://devtools/bundled/devtools_app.html?ws=";
// While the inspected page's target is still being made, attaching is
// tried again after this long.
const int64_t kAttachRetryMs = 100;

// Detaches a session of ours from target while its engine still runs. The
// engine then forgets what the page's documents were told they run on,
// whatever their own sessions said: they are told again once it is gone.
void DetachSession(int generation, const std::string& session, const std::string& target) {
  Engine& engine = Engine::Get();
  DevToolsClient* client = engine.running();
  if (!client || client->closed() || engine.generation() != generation) return;
  client->Send("Target.detachFromTarget", json::Value{{"sessionId", session}}, "",
               [generation, target](const json::Value&, const std::string&) {
                 if (Engine::Get().generation() == generation) Engine::Get().IdentityAgain(target);
               });
}

class Link : public EngineDevTools, public SessionSink {
 public:
  Link(const PageHost* inspected, std::function<void()> reload)
      : inspected_(inspected), reload_(std::move(reload)), alive_(std::make_shared<int>(0)) {}

  ~Link() override {
    Engine::Get().RemoveSink(this);
    relay_.Stop();
    Detach();
  }

  bool Start() {
    if (!LiveClient()) return false;
    bool started = relay_.Start(
        DevToolsRelay::kFrontEndOrigin,
        [this](const std::string& method, json::Value params, const std::string& session,
               DevToolsClient::Reply reply) {
          DevToolsClient* client = LiveClient();
          if (client)
            client->Send(method, std::move(params), session, reply);
          else
            reply(json::Value(), "connection closed");
        },
        [](std::function<void()> fn) { PostEngineTask(std::move(fn)); },
        [this](bool connected) {
          connected_ = connected;
          if (connected)
            Attach();
          else
            Detach();
        });
    if (!started) return false;
    Engine::Get().AddSink(this);
    return true;
  }

  std::string FrontEndUrl() const override { return kFrontEnd + relay_.Address(); }

  bool TakeEvent(const std::string& method, const json::Value& params,
                 const std::string& session) override {
    return relay_.Event(method, params, session);
  }

  // The inspected page lost its target (it gets a new one): the front end
  // starts over on the new one.
  void Detached(const std::string& session) override {
    if (session.empty() || session != session_) return;
    session_.clear();
    if (reload_) reload_();
  }

 private:
  // The engine that runs now: after one ended, its pages and the front end
  // come back on the next.
  static DevToolsClient* LiveClient() {
    DevToolsClient* client = Engine::Get().running();
    return client && !client->closed() ? client : nullptr;
  }

  // A session of our own, attached to the inspected target, for the front
  // end that just connected.
  void Attach() {
    DevToolsClient* client = LiveClient();
    if (!client) return;
    generation_ = Engine::Get().generation();
    const int attempt = ++attempt_;
    std::weak_ptr<int> alive = alive_;
    const std::string target = Engine::Get().TargetOf(inspected_);
    if (target.empty()) {
      PostIoDelayed(
          [this, alive, attempt]() {
            PostMain([this, alive, attempt]() {
              if (alive.lock() && attempt == attempt_ && connected_) Attach();
            });
          },
          kAttachRetryMs);
      return;
    }
    client->Send("Target.attachToTarget", json::Value{{"targetId", target}, {"flatten", true}}, "",
                 [this, alive, attempt, target, generation = generation_](
                     const json::Value& r, const std::string& error) {
                   const std::string session = json::Str(r, "sessionId");
                   if (!alive.lock() || attempt != attempt_) {
                     // Asked for a front end that is gone meanwhile.
                     if (!session.empty()) DetachSession(generation, session, target);
                     return;
                   }
                   if (!error.empty() || session.empty()) {
                     LOG(ERROR) << "developer tools: the inspected page can't be attached ("
                                << error << ")";
                     return;
                   }
                   session_ = session;
                   target_ = target;
                   relay_.SetRootSession(session_);
                 });
  }

  void Detach() {
    ++attempt_;
    if (session_.empty()) return;
    DetachSession(generation_, session_, target_);
    session_.clear();
  }

  const PageHost* inspected_;
  std::function<void()> reload_;
  std::shared_ptr<int> alive_;
  int generation_ = 0;  // the engine's that the session is of
  int attempt_ = 0;
  bool connected_ = false;
  std::string session_, target_;  // the session and the target it is attached to
  DevToolsRelay relay_;
};

}  // namespace

std::string Engine::TargetOf(const PageHost* host) const {
  for (const ChromiumPage* p : pages_) {
    if (p->host() == host) return p->target();
  }
  return std::string();
}

std::unique_ptr<EngineDevTools> StartEngineDevTools(const PageHost* inspected,
                                                    std::function<void()> reload) {
  std::unique_ptr<Link> link(new Link(inspected, std::move(reload)));
  if (!link->Start()) return nullptr;
  return std::unique_ptr<EngineDevTools>(std::move(link));
}

}  // namespace cef_internal
