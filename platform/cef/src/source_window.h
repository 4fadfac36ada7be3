// The page source in a plain window of its own: what a frame's ViewSource
// shows, one window per browser, closed with the browser. UI thread.
#pragma once

#include <windows.h>

#include <string>

namespace cef_internal {

// Shows |source| (UTF-8) of the page at |url| in the source window of browser
// |browser_id|, owned by |owner| (may be null). An open one shows the new
// source and comes to the front. False when the window can't be created.
bool ShowSourceWindow(int browser_id, HWND owner, const std::string& url,
                      const std::string& source);
// Closes the source window of |browser_id|, if one is open.
void CloseSourceWindow(int browser_id);

// Registers |name| as a plain top-level window class of this module, with
// |proc|: arrow cursor, window-coloured background. Registering it again
// fails harmlessly.
void RegisterPlainWindowClass(const wchar_t* name, WNDPROC proc);

}  // namespace cef_internal
