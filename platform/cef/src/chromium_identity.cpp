// What the Chromium engine tells sites it is. The engine's own user agent
// names a headless browser on Linux; the runtime it stands in for runs on
// Windows and says so. Each page gets the engine's user agent with the
// Windows platform part, Win32 as its platform, en-US (or the settings'
// languages) and the engine's own brands in its client hints, before its
// first load. Its iframes in processes of their own get the same before
// they start, and so does every worker a page starts (dedicated, shared or
// service). The brands come from a page of the engine itself
// (chrome://version, a secure page that needs no network), asked once per
// engine version. The developer tools' front end is the engine's own page
// and talks to no site: it keeps the engine's name.
#include <windows.h>

#include "base/cef_logging.h"
#include "chromium_engine.h"
#include "chromium_identity.h"
#include "chromium_page.h"
#include "runtime_internal.h"

namespace cef_internal {

namespace {

IdentitySettings& Settings() {
  static IdentitySettings settings;
  return settings;
}

// The engine's brands by its product version, kept for the next engine.
struct KnownBrands {
  std::string product;
  json::Value brands, full_versions;
};
KnownBrands& Known() {
  static KnownBrands known;
  return known;
}

const char kWindowsPlatform[] = "(Windows NT 10.0; Win64; x64)";
const char kBrandsPage[] = "chrome://version/";
const int64_t kIdentityGraceMs = 20000;
const char kAskBrands[] =
    "navigator.userAgentData.getHighEntropyValues(['fullVersionList'])"
    ".then(v => ({brands: v.brands, fullVersionList: v.fullVersionList}))";
// A worker's navigator as the page's: the engine gives a shared or service
// worker its own name and every worker its own platform, whatever the
// worker's session is told, so the worker's getters answer the page's
// values before its script runs. A proxy of the engine's getter still reads
// as native code. appVersion is what follows the user agent's first '/', as
// the engine makes it.
const char kWorkerNavigator[] = R"js((function (ua, platform) {
  const values = {userAgent: ua, appVersion: ua.slice(ua.indexOf('/') + 1), platform: platform};
  const proto = Object.getPrototypeOf(navigator);
  for (const name in values) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (!d || !d.get) continue;
    d.get = new Proxy(d.get, {apply: () => values[name]});
    Object.defineProperty(proto, name, d);
  }
}))js";

std::string WithoutControls(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) out += ch;
  }
  return out;
}

// The languages for Accept-Language and navigator.languages: the settings'
// list, else the locale and its language, else en-US and en.
std::string AcceptLanguages() {
  const IdentitySettings& s = Settings();
  if (!s.accept_languages.empty()) return WithoutControls(s.accept_languages);
  if (s.locale.empty()) return "en-US,en";
  const std::string locale = WithoutControls(s.locale);
  const size_t dash = locale.find_first_of("-_");
  return dash == std::string::npos ? locale : locale + "," + locale.substr(0, dash);
}

// A 32-bit browser, as the runtime's programs are; on 64-bit Windows
// (Wine's included) it runs under WOW64.
bool UnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

void SetChromiumIdentity(const IdentitySettings& settings) { Settings() = settings; }

std::vector<std::string> EngineLanguageSwitches() {
  const std::string locale = WithoutControls(Settings().locale);
  return {"--lang=" + (locale.empty() ? std::string("en-US") : locale),
          "--accept-lang=" + AcceptLanguages()};
}

std::string WindowsUserAgent(const std::string& engine_ua, const std::string& product_version) {
  std::string ua = WithoutControls(engine_ua.substr(0, kMaxUserAgent));
  // "HeadlessChrome" and whatever else names the headless browser.
  for (size_t at; (at = ua.find("Headless")) != std::string::npos;) ua.erase(at, 8);
  // The platform is the first part in parentheses.
  size_t open = ua.find('(');
  const size_t close = open == std::string::npos ? open : ua.find(')', open);
  if (close != std::string::npos) {
    ua.replace(open, close - open + 1, kWindowsPlatform);
  } else {
    ua = "Mozilla/5.0 " + std::string(kWindowsPlatform) + (ua.empty() ? "" : " ") + ua;
    open = 12;
  }
  // The product comes after the platform.
  const std::string product = WithoutControls(product_version);
  const size_t at = ua.find("Chrome/", open + sizeof kWindowsPlatform - 1);
  if (!product.empty() && at != std::string::npos) {
    const size_t end = ua.find(' ', at);
    ua.replace(at, end == std::string::npos ? std::string::npos : end - at, product);
  }
  return ua;
}

json::Value BrandList(const json::Value& list) {
  json::Value out = json::Value::array();
  for (size_t i = 0; i < json::Size(list) && json::Size(out) < kMaxBrands; ++i) {
    const json::Value& entry = json::At(list, i);
    const json::Value& brand = json::At(entry, "brand");
    const json::Value& version = json::At(entry, "version");
    if (!brand.is_string() || !version.is_string()) continue;
    out.push_back(json::Value{{"brand", json::Str(brand).substr(0, kMaxBrandText)},
                              {"version", json::Str(version).substr(0, kMaxBrandText)}});
  }
  return out;
}

json::Value UserAgentOverride(const SiteIdentity& identity) {
  json::Value params{{"userAgent", identity.user_agent},
                     {"acceptLanguage", identity.accept_languages},
                     {"platform", "Win32"}};
  if (json::Size(identity.brands) && json::Size(identity.full_versions)) {
    params["userAgentMetadata"] =
        json::Value{{"brands", identity.brands}, {"fullVersionList", identity.full_versions},
                    {"platform", "Windows"},     {"platformVersion", "10.0.0"},
                    {"architecture", "x86"},     {"model", ""},
                    {"mobile", false},           {"bitness", "32"},
                    {"wow64", identity.wow64}};
  }
  return params;
}

void Engine::StartIdentity() {
  identity_ = json::Value();
  identity_known_ = false;
  identity_waiters_.clear();
  const int generation = generation_;
  client_->Send("Browser.getVersion", json::Value::object(), "",
                [this, generation](const json::Value& r, const std::string& error) {
                  if (generation != generation_ || !client_) return;
                  const std::string engine_ua = engine_ua_ = json::Str(r, "userAgent");
                  const std::string product = json::Str(r, "product");
                  if (!error.empty())
                    LOG(ERROR) << "page engine: its version is unknown (" << error << ")";
                  const KnownBrands& known = Known();
                  if (!product.empty() && known.product == product) {
                    return IdentityKnown(engine_ua, known.brands, known.full_versions);
                  }
                  // Pages wait for the brands before their first load: a page of the
                  // engine's that never answers leaves them without, not waiting.
                  PostIoDelayed(
                      [generation]() {
                        PostMain([generation]() {
                          Engine& e = Get();
                          if (generation != e.generation_ || e.identity_known_) return;
                          LOG(ERROR) << "page engine: its brands are unknown (no answer)";
                          e.IdentityKnown(e.engine_ua_, json::Value::array(), json::Value::array());
                        });
                      },
                      kIdentityGraceMs);
                  AskBrands([this, generation, engine_ua, product](
                                const json::Value& brands, const json::Value& full_versions) {
                    if (generation != generation_) return;
                    if (json::Size(brands)) Known() = {product, brands, full_versions};
                    IdentityKnown(engine_ua, brands, full_versions);
                  });
                });
}

void Engine::AskBrands(std::function<void(const json::Value&, const json::Value&)> done) {
  const int generation = generation_;
  auto live = [this, generation]() { return generation == generation_ && client_; };
  // A page of its own, gone before anything hears of the answer.
  client_->Send(
      "Target.createTarget", json::Value{{"url", "about:blank"}}, "",
      [this, live, done](const json::Value& r, const std::string& error) {
        if (!live()) return;
        const std::string target = json::Str(r, "targetId");
        if (!error.empty() || target.empty()) {
          LOG(ERROR) << "page engine: its brands are unknown (" << error << ")";
          return done(json::Value::array(), json::Value::array());
        }
        client_->Send(
            "Target.attachToTarget", json::Value{{"targetId", target}, {"flatten", true}}, "",
            [this, live, done, target](const json::Value& r, const std::string& error) {
              if (!live()) return;
              const std::string session = json::Str(r, "sessionId");
              if (!error.empty() || session.empty()) {
                LOG(ERROR) << "page engine: its brands are unknown (" << error << ")";
                CloseBrandsPage(target, std::string(),
                                [done]() { done(json::Value::array(), json::Value::array()); });
                return;
              }
              // The answer of Page.navigate comes once the page has committed.
              client_->Send(
                  "Page.navigate", json::Value{{"url", kBrandsPage}}, session,
                  [this, live, done, target, session](const json::Value&, const std::string&) {
                    if (!live()) return;
                    client_->Send("Runtime.evaluate",
                                  json::Value{{"expression", kAskBrands},
                                              {"awaitPromise", true},
                                              {"returnByValue", true}},
                                  session,
                                  [this, live, done, target, session](const json::Value& r,
                                                                      const std::string& error) {
                                    if (!live()) return;
                                    const json::Value& v = json::At(json::At(r, "result"), "value");
                                    const json::Value brands = BrandList(json::At(v, "brands"));
                                    const json::Value full_versions =
                                        BrandList(json::At(v, "fullVersionList"));
                                    if (!json::Size(brands) || !json::Size(full_versions)) {
                                      LOG(ERROR) << "page engine: its brands are unknown ("
                                                 << (error.empty() ? "no answer" : error) << ")";
                                    }
                                    CloseBrandsPage(target, session,
                                                    [done, brands, full_versions]() {
                                                      done(brands, full_versions);
                                                    });
                                  });
                  });
            });
      });
}

void Engine::CloseBrandsPage(const std::string& target, const std::string& session,
                             std::function<void()> closed) {
  const int generation = generation_;
  // Gone once its session is (BrandsPageGone); without one, once closed.
  brands_session_ = session;
  brands_closed_ = closed;
  client_->Send("Target.closeTarget", json::Value{{"targetId", target}}, "",
                [this, generation, session](const json::Value&, const std::string& error) {
                  if (generation == generation_ && (session.empty() || !error.empty()))
                    BrandsPageGone(session);
                });
}

void Engine::BrandsPageGone(const std::string& session) {
  if (!brands_closed_ || session != brands_session_) return;
  std::function<void()> closed;
  closed.swap(brands_closed_);
  brands_session_.clear();
  closed();
}

void Engine::IdentityKnown(const std::string& engine_ua, const json::Value& brands,
                           const json::Value& full_versions) {
  if (identity_known_) return;
  const IdentitySettings& s = Settings();
  SiteIdentity identity;
  identity.user_agent = !s.user_agent.empty() ? WithoutControls(s.user_agent)
                                              : WindowsUserAgent(engine_ua, s.product_version);
  identity.accept_languages = AcceptLanguages();
  identity.brands = brands;
  identity.full_versions = full_versions;
  identity.wow64 = UnderWow64();
  identity_ = UserAgentOverride(identity);
  identity_known_ = true;
  std::vector<std::function<void(const json::Value&)>> waiting;
  waiting.swap(identity_waiters_);
  for (auto& then : waiting) then(identity_);
}

void Engine::WithIdentity(std::function<void(const json::Value&)> then) {
  if (identity_known_) return then(identity_);
  identity_waiters_.push_back(std::move(then));
}

bool Engine::FrameEvent(const std::string& method, const json::Value& params,
                        const std::string& session) {
  auto owner = frame_sessions_.find(session);
  ChromiumPage* page = nullptr;
  if (owner != frame_sessions_.end()) {
    page = owner->second;
  } else {
    auto it = sessions_.find(session);
    if (it == sessions_.end() ||
        (method != "Target.attachedToTarget" && method != "Target.detachedFromTarget"))
      return false;
    page = it->second;
  }
  if (method == "Target.attachedToTarget" && json::Bool(params, "waitingForDebugger") && client_) {
    const std::string child = json::Str(params, "sessionId");
    if (json::Str(json::At(params, "targetInfo"), "type") == "iframe") {
      // An iframe in a process of its own: told the same as its page, and
      // its own such iframes likewise, before it starts.
      frame_sessions_[child] = page;
      client_->Send("Target.setAutoAttach", FrameAutoAttach(), child, nullptr);
      if (!identity_.is_null())
        client_->Send("Emulation.setUserAgentOverride", identity_, child, nullptr);
      client_->Send("Runtime.runIfWaitingForDebugger", json::Value::object(), child, nullptr);
    } else {
      WorkerAttached(child, page);
    }
  } else if (method == "Target.detachedFromTarget") {
    frame_sessions_.erase(json::Str(params, "sessionId"));
  }
  // A frame session's other events are nobody's.
  return true;
}

void Engine::WorkerAttached(const std::string& session, ChromiumPage* page) {
  // Its session stays: what it is told lives with it. Its own workers are
  // told the same.
  frame_sessions_[session] = page;
  const int generation = generation_;
  WithIdentity([this, generation, session](const json::Value& identity) {
    if (generation != generation_ || !client_ || !frame_sessions_.count(session)) return;
    client_->Send("Emulation.setUserAgentOverride", identity, session, nullptr);
    const std::optional<std::string> ua = json::Write(json::At(identity, "userAgent"));
    const std::optional<std::string> platform = json::Write(json::At(identity, "platform"));
    if (ua && platform) {
      client_->Send(
          "Runtime.evaluate",
          json::Value{{"expression", std::string(kWorkerNavigator) + "(" + *ua + ", " + *platform + ")"}},
          session, nullptr);
    }
    client_->Send("Target.setAutoAttach", FrameAutoAttach(), session, nullptr);
    client_->Send("Runtime.runIfWaitingForDebugger", json::Value::object(), session, nullptr);
  });
}

void Engine::IdentityAgain(const std::string& target) {
  auto it = targets_.find(target);
  if (it == targets_.end() || !client_ || identity_.is_null()) return;
  ChromiumPage* page = it->second;
  if (!page->told_identity()) return;
  for (const auto* sessions : {&sessions_, &frame_sessions_}) {
    for (const auto& s : *sessions) {
      if (s.second == page)
        client_->Send("Emulation.setUserAgentOverride", identity_, s.first, nullptr);
    }
  }
}

json::Value Engine::FrameAutoAttach() {
  // Every kind: one left out by a filter would still wait to start, for good.
  return json::Value{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};
}

}  // namespace cef_internal
