// The test library's ways into the runtime.
#include "page_access.h"

#include <mutex>

#include "src/browser_internal.h"
#include "src/chromium_clipboard.h"
#include "src/chromium_engine.h"

namespace cef_internal {

void SetPageObserver(PageObserver* observer) { g_page_observer = observer; }

void PostToPage(CefRefPtr<CefBrowser> browser, std::function<void(PageHost*, Page*)> fn) {
  if (!browser) return;
  int id = browser->GetIdentifier();
  PostMain([id, fn]() {
    if (!g_rt) return;
    auto it = g_rt->browsers.find(id);
    if (it == g_rt->browsers.end() || it->second->IsClosing() || !it->second->page()) return;
    fn(it->second.get(), it->second->page());
  });
}

unsigned long RendererProcessId() {
  std::lock_guard<std::mutex> l(g_rt_m);
  return g_rt ? g_rt->renderer.pid : 0;
}

bool RuntimeSettings(CefSettings* settings) {
  std::lock_guard<std::mutex> l(g_rt_m);
  if (!g_rt) return false;
  *settings = g_rt->settings;
  return true;
}

namespace {

// The engine's answer to a browser-wide command; false when no engine answers.
bool AskEngine(const std::string& method, json::Value* result) {
  DevToolsClient* client = Engine::Get().running();
  return client && !client->closed() &&
         client->Call(method, json::Value::object(), "", result, 5000);
}

}  // namespace

unsigned long EnginePid() {
  json::Value r;
  if (!AskEngine("SystemInfo.getProcessInfo", &r)) return 0;
  const json::Value& infos = json::At(r, "processInfo");
  for (size_t i = 0; i < json::Size(infos); ++i) {
    const json::Value& info = json::At(infos, i);
    if (json::Str(info, "type") == "browser")
      return static_cast<unsigned long>(json::Int(info, "id"));
  }
  return 0;
}

int EnginePageCount() {
  json::Value r;
  if (!AskEngine("Target.getTargets", &r)) return -1;
  int n = 0;
  const json::Value& infos = json::At(r, "targetInfos");
  // The engine's clipboard helper is no page of the program's.
  const std::string helper = ClipboardHelperTarget();
  for (size_t i = 0; i < json::Size(infos); ++i) {
    const json::Value& info = json::At(infos, i);
    n += json::Str(info, "type") == "page" && json::Str(info, "targetId") != helper;
  }
  return n;
}

}  // namespace cef_internal
