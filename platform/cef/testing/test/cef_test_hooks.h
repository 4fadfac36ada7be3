// Hooks into the page engine for tests (library cef_test_hooks, which only
// test programs link): each makes "the page" do something a real page would.
// Every page a test program's runtime creates is observed, so what reaches
// it can be read back (TakeInputLog, TakeScripts).
// They post to the UI thread (the effects show inside CefDoMessageLoopWork)
// unless said otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cef_browser.h"
#include "cef_ssl_info.h"

namespace cef_test {

// A console message from the page (display handler's OnConsoleMessage).
void ConsoleMessage(CefRefPtr<CefBrowser> browser, const std::string& message,
                    const std::string& source, int line);
// Focus moves in the page: to nothing (has_node false) or to a node that is
// editable or not. Travels through the renderer (OnFocusedNodeChanged).
void FocusNode(CefRefPtr<CefBrowser> browser, bool has_node, bool editable);
// The page opens a window (life span handler's OnBeforePopup).
void OpenPopup(CefRefPtr<CefBrowser> browser, const std::string& url,
               cef_window_open_disposition_t disposition, bool user_gesture);
// A <select> popup widget: shown at rect (view coordinates) or hidden.
void ShowPopupWidget(CefRefPtr<CefBrowser> browser, bool show, const CefRect& rect);
// The page starts a download (download handler's OnBeforeDownload, then
// OnDownloadUpdated as the bytes are written to the chosen path).
void StartDownload(CefRefPtr<CefBrowser> browser, const std::string& url,
                   const std::string& suggested_name, const std::string& bytes);
// The page starts a drag (render handler's StartDragging).
void StartDrag(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data,
               cef_drag_operations_mask_t allowed, int x, int y);
// The composition range moves (render handler's OnImeCompositionRangeChanged).
void ImeRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& range,
                     const std::vector<CefRect>& bounds);
// The page changes the cursor (render handler's OnCursorChange).
void ChangeCursor(CefRefPtr<CefBrowser> browser, cef_cursor_type_t type);
// What a certificate says, for CertificateError.
struct TestCertificate {
  std::string subject, issuer;   // display names; empty: none
  std::string serial, der, pem;  // raw bytes; empty: none
  CefTime valid_start, valid_expiry;
  std::vector<std::string> chain_der, chain_pem;  // issuer chain
  cef_cert_status_t status = CERT_STATUS_NONE;
};
CefRefPtr<CefSSLInfo> MakeSslInfo(const TestCertificate& certificate);

// Loading url meets a certificate problem: the request handler's
// OnCertificateError gets it; unless it returns true and then allows the
// request through the callback, the load fails with the error.
void CertificateError(CefRefPtr<CefBrowser> browser, const std::string& url, cef_errorcode_t error,
                      CefRefPtr<CefSSLInfo> ssl_info);

// Ends the renderer process at once, as a crash would.
void TerminateRenderer();
// Process id of the renderer serving the browsers; 0 when none does.
unsigned long RendererProcessId();
// Input the engine got for the browser since the last call, one line per
// event ("key 3 65 97 0", "click 10 20 0 0 down 1", "focus 1",
// "ime-commit text", ...).
// Called on the UI thread.
std::vector<std::string> TakeInputLog(CefRefPtr<CefBrowser> browser);
// Scripts the page ran through ExecuteJavaScript. UI thread.
std::vector<std::string> TakeScripts(CefRefPtr<CefBrowser> browser);

// The Chromium engine's Linux process id (asked over the protocol); 0 when
// no engine answers. UI thread.
unsigned long EnginePid();
// Pages the Chromium engine holds open (its own count, asked over the
// protocol); -1 when no engine answers. UI thread.
int EnginePageCount();

// The settings the running runtime was initialised with; false when it is
// not running.
bool InitializedSettings(CefSettings* settings);
// Stands in for the system's save dialog of downloads that ask for one: it
// gets the offered path and may change it; false cancels. An empty function
// brings the system dialog back. UI thread.
void ReplaceSaveDialog(std::function<bool(std::wstring* path)> dialog);
// Stands in for the look-up of the Chromium engine's programs (chromium and
// perl, by their Unix paths) at the next CefInitialize: exists tells whether
// one is there. An empty function brings the file system back.
void ReplaceEngineLookup(std::function<bool(const std::string& unix_path)> exists);

}  // namespace cef_test
