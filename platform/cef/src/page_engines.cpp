// Which engine serves the pages of this runtime, and page creation.
#include <windows.h>

#include "base/cef_logging.h"
#include "chromium_engine.h"
#include "chromium_identity.h"
#include "engine.h"

namespace cef_internal {

namespace {
bool g_chromium_chosen = false;
}  // namespace

void ChoosePageEngine(const CefSettings& settings) {
  wchar_t forced[32] = {};
  GetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", forced, 32);
  if (wcscmp(forced, L"scripted") == 0) {
    g_chromium_chosen = false;
    LOG(INFO) << "page engine: scripted (QUORVALE_PAGE_ENGINE=scripted)";
    return;
  }
  std::string why;
  g_chromium_chosen = ChromiumAvailable(&why);
  if (!g_chromium_chosen) {
    LOG(INFO) << "page engine: scripted (" << why << ")";
    return;
  }
  std::wstring cache = settings.cache_path.ToWString();
  while (!cache.empty() && (cache.back() == L'\\' || cache.back() == L'/')) cache.pop_back();
  SetChromiumProfileFolder(cache.empty() ? std::wstring() : cache + L"\\engine");
  IdentitySettings identity;
  identity.user_agent = settings.user_agent.ToString();
  identity.product_version = settings.product_version.ToString();
  identity.locale = settings.locale.ToString();
  identity.accept_languages = settings.accept_language_list.ToString();
  SetChromiumIdentity(identity);
  LOG(INFO) << "page engine: chromium (" << why << ")";
}

bool ChromiumChosen() { return g_chromium_chosen; }

std::unique_ptr<Page> CreatePage(PageHost* host) {
  return ChromiumChosen() ? CreateChromiumPage(host) : CreateScriptedPage(host);
}

}  // namespace cef_internal
