// A browser as a renderer process sees it: no host and no navigation.
#pragma once

#include "cef_browser.h"

// Gives the neutral answer to everything a renderer-side browser can't do;
// subclasses supply the identity, frames and the message channel.
class CefRendererBrowserBase : public CefBrowser {
 public:
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
};
