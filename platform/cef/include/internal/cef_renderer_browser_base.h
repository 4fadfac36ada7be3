// A browser and its main frame as a renderer process sees them: no host, no
// navigation, no page commands.
#pragma once

#include "cef_frame.h"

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

// Gives the neutral answer to everything a renderer-side main frame can't do:
// it is valid, focused, unnamed and without a parent, and the page commands
// and loads do nothing. Subclasses supply the identity, address and browser.
class CefRendererFrameBase : public CefFrame {
 public:
  bool IsValid() override { return true; }
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void Delete() override {}
  void SelectAll() override {}
  void ViewSource() override {}
  void GetSource(CefRefPtr<CefStringVisitor>) override {}
  void GetText(CefRefPtr<CefStringVisitor>) override {}
  void LoadRequest(CefRefPtr<CefRequest>) override {}
  void LoadURL(const CefString&) override {}
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
};
