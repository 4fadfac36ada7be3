// The test hooks' ways into the runtime, in their own object file so the
// programs, which never call them, do not carry them.
#include "page_access.h"

#include <mutex>

#include "browser_internal.h"

namespace cef_internal {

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

Page* FindPage(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<BrowserImpl> b = FindBrowser(browser);
  return b ? b->page() : nullptr;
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

}  // namespace cef_internal
