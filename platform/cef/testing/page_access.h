// The test library's ways into the runtime: attaching its page observer, a
// live browser's page and page host, the renderer's process id, the settings
// and the engine.
#pragma once

#include <functional>

#include "cef_browser.h"
#include "src/engine.h"
#include "src/page_observer.h"

namespace cef_internal {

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
// The Chromium engine's Linux process id (its browser process, asked over
// the protocol); 0 when no engine answers. UI thread.
unsigned long EnginePid();
// Pages the Chromium engine holds open (its own count, asked over the
// protocol); -1 when no engine answers. UI thread.
int EnginePageCount();

}  // namespace cef_internal
