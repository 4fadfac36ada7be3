// The few ways into the runtime that its test library needs: an observer
// that sees every page, a live browser's page and page host, the renderer's
// process id, the settings and the engine. The runtime only asks for the
// observer (CurrentPageObserver, null in the programs); everything else here
// lives in page_access.cpp, an object file of its own that only the test
// library pulls in.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "cef_browser.h"
#include "engine.h"

namespace cef_internal {

// Sees what the runtime does with its pages. UI thread.
class PageObserver {
 public:
  virtual ~PageObserver() {}
  // A new browser's page; the browser talks to what this returns (the page
  // itself, or one that passes every call on to it).
  virtual std::unique_ptr<Page> Observe(PageHost* host, std::unique_ptr<Page> page) = 0;
  // A right click built a menu that is left with items.
  virtual void ContextMenuShown(PageHost* host, int items) = 0;
  // Stands in for the downloads' save dialog when it returns true; *save
  // then tells whether to save at *path (which it may change).
  virtual bool SaveDialog(std::wstring* path, bool* save) = 0;
};

// The observer in use; null (the programs' case) means none.
PageObserver* CurrentPageObserver();
// Attaches observer for every page created from now on; null detaches.
void SetPageObserver(PageObserver* observer);

// Runs fn on the UI thread with the browser's page host and page while the
// browser is open and has a page; nothing happens otherwise.
void PostToPage(CefRefPtr<CefBrowser> browser, std::function<void(PageHost*, Page*)> fn);
// Process id of the renderer serving the browsers; 0 when none does (one
// whose channel broke may still be ending). Any thread.
unsigned long RendererProcessId();
// The settings CefInitialize was given; false when the runtime is not running.
bool RuntimeSettings(CefSettings* settings);
// The Chromium engine's Linux process id; 0 when none runs. UI thread.
unsigned long EnginePid();
// Pages the Chromium engine holds open (its own count, asked over the
// protocol); -1 when no engine answers. UI thread.
int EnginePageCount();

}  // namespace cef_internal
