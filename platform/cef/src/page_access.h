// The few ways into the runtime that its test hooks need: a live browser's
// page and page host, and the renderer's process id. The programs never
// call these.
#pragma once

#include <functional>

#include "cef_browser.h"
#include "engine.h"

namespace cef_internal {

// Runs fn on the UI thread with the browser's page host and page while the
// browser is open and has a page; nothing happens otherwise.
void PostToPage(CefRefPtr<CefBrowser> browser, std::function<void(PageHost*, Page*)> fn);
// UI thread: the page of a live browser; null when there is none.
Page* FindPage(CefRefPtr<CefBrowser> browser);
// Process id of the running renderer; 0 when none runs. Any thread.
unsigned long RendererProcessId();
// The settings CefInitialize was given; false when the runtime is not running.
bool RuntimeSettings(CefSettings* settings);

}  // namespace cef_internal
