// Which engine serves the pages of this runtime, and page creation.
#include <windows.h>

#include "base/cef_logging.h"
#include "chromium_engine.h"
#include "chromium_identity.h"
#include "engine.h"

namespace cef_internal {

namespace {

bool g_chromium_chosen = false;

// What a scripted page's view says for a page only the Chromium engine shows.
const char kNeedsEngine[] = "This page needs the Chromium page engine.";
const char kEngineNotInstalled[] =
    "This page needs the Chromium page engine, which is not installed.";
const char* g_scripted_notice = kNeedsEngine;

}  // namespace

void ChoosePageEngine(const CefSettings& settings) {
  g_scripted_notice = kNeedsEngine;
  wchar_t forced[32] = {};
  GetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", forced, 32);
  if (wcscmp(forced, L"scripted") == 0) {
    g_chromium_chosen = false;
    LOG(INFO) << "page engine: scripted (QUORVALE_PAGE_ENGINE=scripted)";
    return;
  }
  std::string why;
  const EngineFound found = FindChromium(&why);
  g_chromium_chosen = found == EngineFound::kYes;
  if (!g_chromium_chosen) {
    // No web page will show: the user is told what to install.
    if (found == EngineFound::kMissing) g_scripted_notice = kEngineNotInstalled;
    LOG(WARNING) << "page engine: scripted: " << why;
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

std::string ScriptedNotice() { return g_scripted_notice; }

std::unique_ptr<Page> CreatePage(PageHost* host) {
  return ChromiumChosen() ? CreateChromiumPage(host) : CreateScriptedPage(host);
}

}  // namespace cef_internal
