// What the Chromium engine tells sites it is: the browser the runtime stands
// in for, on Windows. The engine's own name says "HeadlessChrome" on Linux;
// each page gets an override with the engine's version on Windows before its
// first load (chromium_identity.cpp).
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace cef_internal {

// The runtime's settings that name the browser; empty ones take the
// defaults (the engine's version, en-US). Set at CefInitialize.
struct IdentitySettings {
  std::string user_agent;       // used as given
  std::string product_version;  // the product part of the default user agent
  std::string locale;
  std::string accept_languages;  // comma-separated list
};
void SetChromiumIdentity(const IdentitySettings& settings);

// The engine's switches for its own languages: what its workers and its own
// pages go by.
std::vector<std::string> EngineLanguageSwitches();

// The user agent sites see: the engine's own (engine_ua) with the platform
// part of Windows 10 (64-bit) and "Chrome" for "HeadlessChrome"; with
// product_version, that in place of the Chrome product. No control
// characters; at most kMaxUserAgent bytes of the engine's are read.
const size_t kMaxUserAgent = 1024;
std::string WindowsUserAgent(const std::string& engine_ua, const std::string& product_version);

// A list of brands as the engine's page reports them ([{brand, version}]):
// the entries with both strings, at most kMaxBrands, each string cut to
// kMaxBrandText bytes; an empty array when there is none.
const size_t kMaxBrands = 8, kMaxBrandText = 64;
json::Value BrandList(const json::Value& list);

// What one page is told: user agent, languages and, when the engine's
// brands are known (non-empty arrays), the client hints of a 32-bit browser
// on 64-bit Windows 10.
struct SiteIdentity {
  std::string user_agent;
  std::string accept_languages;
  json::Value brands, full_versions;
  bool wow64 = true;  // a 32-bit browser on 64-bit Windows
};
// The parameters of the engine's user agent override for identity.
json::Value UserAgentOverride(const SiteIdentity& identity);

}  // namespace cef_internal
