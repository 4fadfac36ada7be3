/*
 * Implements the browser client of one windowless webview control. Rendering, popup, address and
 * load callbacks pass through DelegateFor to the control's OsrDelegate. Callbacks from the
 * developer-tools browser stop there, so the control only ever sees its own page. The handler
 * itself handles keys, console logging, downloads, quota, protocols and certificate errors, and
 * tracks browser lifetime. creating_ and closes_pending_ let a close that comes before
 * OnAfterCreated still reach the late browser. The free functions at the end build the data: URL
 * error page that OnCertificateError loads into the main frame.
 */
#include "base/string_util.h"
#include "browser_handler.h"

#include <algorithm>
#include <cstdio>

#include "cef_parser.h"
#include "cef_task.h"
#include "main_context.h"
#include "resource_util.h"

namespace browser {

namespace {

// Quota the page may ask for (20 MiB).
const int64_t kMaxQuotaBytes = 20 * 1024 * 1024;
// Saved under this name when the server's suggestion leaves nothing usable.
const char kFallbackDownloadName[] = "download";
// How long a full console log is taken to stay full.
const ULONGLONG kConsoleLogRecheckMs = 1000;
// Each line of the console log ends in CR LF, as Windows' editors read it.
const char kConsoleLogLineEnd[] = "\r\n";

// The shell runs with the program's rights: it only ever gets web addresses.
bool IsWebAddress(const std::string& url) {
  std::string lower = base::ToLower(url);
  return base::StartsWith(lower, "http://") || base::StartsWith(lower, "https://");
}

// Browsers are compared by runtime identifier rather than by pointer; a null on either side never
// matches, so a missing devtools_browser_ never claims a browser.
bool IsSameBrowser(const CefRefPtr<CefBrowser>& a, const CefRefPtr<CefBrowser>& b) {
  return a && b && a->GetIdentifier() == b->GetIdentifier();
}

// The suggested name comes from the server: keep its last component only, so
// the save dialog can't start outside the documents folder.
std::string SafeDownloadName(const std::string& suggested_name) {
  // Backslash, slash and colon all count as separators. For example, "C:\a\..\report.pdf" keeps
  // "report.pdf", and "evil/" keeps an empty name.
  size_t cut = suggested_name.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? suggested_name : suggested_name.substr(cut + 1);
  // Windows drops trailing dots and blanks, which would leave "." or "..".
  if (name.find_first_not_of(". ") == std::string::npos) return kFallbackDownloadName;
  // Empty input also reaches the fallback, because find_first_not_of on an empty string returns
  // npos.
  return name;
}

// The file's size in bytes; 0 when it isn't there.
long long FileSize(const std::string& path) {
  // A missing or unreadable file yields 0, so OnConsoleMessage treats it as empty and appends a
  // fresh file.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The two 32-bit halves are joined: high 1 and low 5 give 4294967301 bytes.
  return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

}  // namespace

// The console log path stays empty when no MainContext exists yet.
BrowserHandler::BrowserHandler() : resource_manager_(new CefResourceManager()) {
  // The path is read once here, and every OnConsoleMessage reuses it.
  if (MainContext* context = MainContext::Get()) console_log_path_ = context->GetConsoleLogPath();
}

bool BrowserHandler::CreateBrowser(HWND parent, const RECT& rect) {
  CefWindowInfo window_info;
  window_info.parent_window = parent;
  // Windowless rendering makes every frame arrive through OnPaint and the other CefRenderHandler
  // methods, which go to the delegate.
  window_info.windowless_rendering_enabled = 1;
  window_info.transparent_painting_enabled = 1;
  CefBrowserSettings settings;
  // Creation is asynchronous: a true return only means the request was accepted, and the browser
  // arrives through OnAfterCreated.
  if (!CefBrowserHost::CreateBrowser(window_info, this, CefString(), settings, nullptr))
    return false;
  // Counted only for accepted requests, so closes_pending_ never waits for a browser that cannot
  // arrive.
  ++creating_;
  return true;
}

void BrowserHandler::CloseBrowser(bool force_close) {
  // Browser hosts are closed on the UI thread. Any other caller reposts the same call there with
  // the same force_close value.
  if (!CefCurrentlyOn(TID_UI)) {
    // The bound closure keeps this handler alive until it ran.
    CefPostTask(TID_UI, base::Bind(&BrowserHandler::CloseBrowser, this, force_close));
    return;
  }
  if (devtools_browser_) devtools_browser_->GetHost()->CloseBrowser(force_close);
  if (browser_) browser_->GetHost()->CloseBrowser(force_close);
  // Every browser still on its way is marked for closing. For example, two accepted CreateBrowser
  // calls with no OnAfterCreated yet give closes_pending_ = 2, and both are closed on arrival.
  closes_pending_ = creating_;
  pending_force_close_ = force_close;
}

// Unlike CloseBrowser, this neither hops threads nor marks pending browsers, so a browser still
// being created stays open.
void BrowserHandler::CloseBrowserNow() {
  if (devtools_browser_) devtools_browser_->GetHost()->CloseBrowser(true);
  if (browser_) browser_->GetHost()->CloseBrowser(true);
}

void BrowserHandler::ShowDevTools() {
  if (!browser_) return;
  CefRefPtr<CefBrowserHost> host = browser_->GetHost();
  CefWindowInfo window_info;
  // The tools open as a popup owned by the page's window, and this handler is their client.
  // OnAfterCreated then recognizes them as the windowed browser.
  window_info.SetAsPopup(host->GetWindowHandle(), "DevTools");
  CefBrowserSettings settings;
  host->ShowDevTools(window_info, this, settings, CefPoint());
}

void BrowserHandler::CloseDevTools(CefRefPtr<CefBrowser> browser) {
  if (browser) browser->GetHost()->CloseDevTools();
}

// This is only true for the single tools browser recorded in OnAfterCreated, and becomes false
// again once OnBeforeClose clears it.
bool BrowserHandler::IsDevToolsBrowser(CefRefPtr<CefBrowser> browser) {
  return IsSameBrowser(browser, devtools_browser_);
}

// This is the gate for all forwarding: a null return turns each render callback below into a no-op
// or a false answer for the tools browser, or when no delegate is set.
BrowserHandler::OsrDelegate* BrowserHandler::DelegateFor(CefRefPtr<CefBrowser> browser) {
  return IsDevToolsBrowser(browser) ? nullptr : osr_delegate_;
}

bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                              CefProcessId source_process,
                                              CefRefPtr<CefProcessMessage> message) {
  // With no handler attached, every message is reported as handled, so no other code sees it.
  if (!message_handler_) return true;
  return message_handler_->OnProcessMessageReceived(browser, source_process, message);
}

bool BrowserHandler::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  OsrDelegate* delegate = DelegateFor(browser);
  // A false answer lets the runtime use its own default for the rectangle. The same applies to the
  // other bool-returning forwards.
  return delegate ? delegate->GetRootScreenRect(browser, rect) : false;
}

bool BrowserHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  OsrDelegate* delegate = DelegateFor(browser);
  return delegate ? delegate->GetViewRect(browser, rect) : false;
}

bool BrowserHandler::GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY,
                                    int& screenX, int& screenY) {
  OsrDelegate* delegate = DelegateFor(browser);
  return delegate ? delegate->GetScreenPoint(browser, viewX, viewY, screenX, screenY) : false;
}

bool BrowserHandler::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  OsrDelegate* delegate = DelegateFor(browser);
  return delegate ? delegate->GetScreenInfo(browser, screen_info) : false;
}

void BrowserHandler::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  if (OsrDelegate* delegate = DelegateFor(browser)) delegate->OnPopupShow(browser, show);
}

void BrowserHandler::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  if (OsrDelegate* delegate = DelegateFor(browser)) delegate->OnPopupSize(browser, rect);
}

void BrowserHandler::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                             const RectList& dirtyRects, const void* buffer, int width,
                             int height) {
  if (OsrDelegate* delegate = DelegateFor(browser))
    delegate->OnPaint(browser, type, dirtyRects, buffer, width, height);
}

void BrowserHandler::OnCursorChange(CefRefPtr<CefBrowser> browser, HCURSOR cursor, CursorType type,
                                    const CefCursorInfo& custom_cursor_info) {
  if (OsrDelegate* delegate = DelegateFor(browser))
    delegate->OnCursorChange(browser, cursor, type, custom_cursor_info);
}

bool BrowserHandler::StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                                   CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) {
  OsrDelegate* delegate = DelegateFor(browser);
  return delegate ? delegate->StartDragging(browser, drag_data, allowed_ops, x, y) : false;
}

void BrowserHandler::UpdateDragCursor(CefRefPtr<CefBrowser> browser, DragOperation operation) {
  if (OsrDelegate* delegate = DelegateFor(browser)) delegate->UpdateDragCursor(browser, operation);
}

void BrowserHandler::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser,
                                                  const CefRange& selected_range,
                                                  const RectList& character_bounds) {
  if (OsrDelegate* delegate = DelegateFor(browser))
    delegate->OnImeCompositionRangeChanged(browser, selected_range, character_bounds);
}

void BrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params,
                                         CefRefPtr<CefMenuModel> model) {
  // Emptying the model means no context menu appears, on the page or in the tools.
  model->Clear();
}

void BrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     const CefString& url) {
  if (OsrDelegate* delegate = DelegateFor(browser)) delegate->OnAddressChange(browser, frame, url);
}

// Titles are ignored, so they never reach the control.
void BrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}

bool BrowserHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                      const CefString& source, int line) {
  // GetTickCount64 is used because it does not wrap, so now - console_log_full_at_ stays a true
  // elapsed time.
  const ULONGLONG now = GetTickCount64();
  // Within a second of finding the log full, messages are dropped without touching the file. For
  // example, full at t=5000 ms means a message at 5600 ms returns here, and one at 6000 ms checks
  // the size again.
  if (console_log_full_ && now - console_log_full_at_ < kConsoleLogRecheckMs) return false;
  // Its size is looked at each time: the file outlives the program, other
  // handlers add to it and the user may remove it.
  const long long size = FileSize(console_log_path_);
  // Re-derived on every check, so a file the user deleted or shrank clears the flag, and writing
  // resumes.
  console_log_full_ = size >= kMaxConsoleLogBytes;
  if (console_log_full_) {
    console_log_full_at_ = now;
    // Returning false on every path lets the runtime still show the message in its default console
    // output.
    return false;
  }
  // Each block is four lines plus a separator, and each line ends in CR LF.
  const std::string end = kConsoleLogLineEnd;
  std::string block = "Message: " + message.ToString() + end + "Source: " + source.ToString() +
                      end + "Line: " + std::to_string(line) + end + "-----------------------" + end;
  // Written with the message that reaches the bound, so a full file always
  // ends with it and later starts add nothing.
  if (size + static_cast<long long>(block.size()) >= kMaxConsoleLogBytes)
    block += "The console log is full; later messages are left out." + end;
  // Binary mode: the block carries its own line ends.
  FILE* file = fopen(console_log_path_.c_str(), "ab");
  // An unopenable path, including an empty console_log_path_, just skips the write.
  if (!file) return false;
  fwrite(block.data(), 1, block.size(), file);
  fclose(file);
  return false;
}

void BrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefDownloadItem> download_item,
                                      const CefString& suggested_name,
                                      CefRefPtr<CefBeforeDownloadCallback> callback) {
  // The path stays empty when no MainContext exists.
  std::string path;
  if (MainContext* context = MainContext::Get())
    path = context->GetDownloadPath(SafeDownloadName(suggested_name.ToString()));
  // The true argument shows the save dialog, which starts from the given path.
  callback->Continue(path, true);
}

void BrowserHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefDownloadItem> download_item,
                                       CefRefPtr<CefDownloadItemCallback> callback) {
  // Only popup browsers close themselves when a download ends, either finished or canceled. The
  // control's own browser stays open.
  if ((download_item->IsComplete() || download_item->IsCanceled()) && browser->IsPopup())
    browser->GetHost()->CloseBrowser(true);
}

bool BrowserHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                   CefEventHandle os_event, bool* is_keyboard_shortcut) {
  // The developer tools have a window of their own and take every key.
  if (IsDevToolsBrowser(browser)) return false;
  // Until some frame has finished loading, every key is reported as handled, so none reach the
  // page and no shortcut below fires.
  if (!page_loaded_) return true;

  // Every event type is tested on its character; only character events
  // carry one, so a press of Escape (or Ctrl+"[") tells the parent once.
  if (event.character == 27) {
    // The parent window hears of Escape as a posted WM_KEYDOWN, not through a synchronous send.
    HWND window = browser->GetHost()->GetWindowHandle();
    PostMessageW(GetParent(window), WM_KEYDOWN, VK_ESCAPE, 0);
    return true;
  }
  // The high bit of GetKeyState is set while the key is down, so these shortcuts need Shift held
  // at the moment the event arrives.
  if (GetKeyState(VK_SHIFT) & 0x8000) {
    if (event.character == '{') {
      ShowDevTools();
    } else if (event.character == 'z') {
      browser->GetMainFrame()->ViewSource();
    }
  }
  // Returning false here lets every other key, including the shortcut keys, continue to the page.
  return false;
}

bool BrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   const CefString& target_url, const CefString& target_frame_name,
                                   CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                                   bool user_gesture, const CefPopupFeatures& popupFeatures,
                                   CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                   CefBrowserSettings& settings, bool* no_javascript_access) {
  // For the tools browser, DelegateFor returns null, so its popups never reach the control.
  OsrDelegate* delegate = DelegateFor(browser);
  // Targets that are not http or https are dropped here and never reach the delegate.
  if (delegate && IsWebAddress(target_url.ToString())) {
    delegate->OnBeforePopup(browser, frame, target_url, target_frame_name, target_disposition,
                            user_gesture, popupFeatures, windowInfo, client, settings,
                            no_javascript_access);
  }
  return true;  // no popup browser, ever
}

void BrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // Only ShowDevTools brings in a windowed browser; it counts, but the
  // control keeps its own browser and never hears of the tools.
  const bool dev_tools = !browser->GetHost()->IsWindowRenderingDisabled();
  if (dev_tools)
    devtools_browser_ = browser;
  else
    browser_ = browser;
  // MainContext counts every browser, tools included. OnBeforeClose reports each closing, so the
  // counts stay paired.
  if (MainContext* context = MainContext::Get()) context->OnBrowserCreated();
  if (dev_tools) return;
  // The guard keeps the count at zero or above when a windowless browser arrives that
  // CreateBrowser did not count.
  if (creating_ > 0) --creating_;
  if (closes_pending_ > 0) {
    // Its control was gone before it arrived.
    --closes_pending_;
    // A close that arrived before the browser is replayed with the force flag it was given. The
    // delegate is then never told of this browser.
    browser->GetHost()->CloseBrowser(pending_force_close_);
    return;
  }
  if (osr_delegate_) osr_delegate_->OnAfterCreated(browser);
}

// Returning false lets the runtime go ahead with the normal close.
bool BrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) { return false; }

void BrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  // Only the matching slot is cleared, so closing the tools keeps browser_ and closing the page
  // keeps devtools_browser_.
  if (IsSameBrowser(browser, browser_)) {
    browser_ = nullptr;
  } else if (IsSameBrowser(browser, devtools_browser_)) {
    devtools_browser_ = nullptr;
  }
  if (MainContext* context = MainContext::Get()) context->OnBrowserClosed();
}

void BrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 TransitionType transition_type) {}

void BrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               int httpStatusCode) {
  if (IsDevToolsBrowser(browser)) return;
  // Set on the first load end of any frame of the page, and never reset here. Keys then stay
  // enabled across later navigations.
  page_loaded_ = 1;
  if (osr_delegate_) osr_delegate_->OnLoadEnd(browser, frame, httpStatusCode);
}

void BrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 ErrorCode errorCode, const CefString& errorText,
                                 const CefString& failedUrl) {}

bool BrowserHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, bool is_redirect) {
  // Every navigation is allowed.
  return false;
}

bool BrowserHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString& target_url,
                                      CefRequestHandler::WindowOpenDisposition target_disposition,
                                      bool user_gesture) {
  // Returning true for new-tab dispositions cancels them, so links that would open a tab go
  // nowhere. Other dispositions proceed.
  return target_disposition == WOD_NEW_FOREGROUND_TAB ||
         target_disposition == WOD_NEW_BACKGROUND_TAB;
}

cef_return_value_t BrowserHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                        CefRefPtr<CefFrame> frame,
                                                        CefRefPtr<CefRequest> request,
                                                        CefRefPtr<CefRequestCallback> callback) {
  // Requests go through the shared resource manager, whose providers decide what is served.
  return resource_manager_->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> BrowserHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request) {
  return resource_manager_->GetResourceHandler(browser, frame, request);
}

CefRefPtr<CefResponseFilter> BrowserHandler::GetResourceResponseFilter(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
    CefRefPtr<CefResponse> response) {
  // Responses pass through unchanged.
  return nullptr;
}

bool BrowserHandler::OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
                                    int64_t new_size, CefRefPtr<CefRequestCallback> callback) {
  // The callback allows requests up to 20 MiB, including exactly 20971520 bytes. For example, 10
  // MiB is granted and 30 MiB is refused. Returning true means the request is always answered
  // here.
  callback->Continue(new_size <= kMaxQuotaBytes);
  return true;
}

void BrowserHandler::OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                         bool& allow_os_execution) {
  // Only one fixed scheme prefix is handed to the operating system, and the comparison is
  // case-sensitive. Every other external protocol keeps the runtime's default decision.
  if (base::StartsWith(url.ToString(), "spotify:")) allow_os_execution = true;
}

bool BrowserHandler::OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                                        const CefString& request_url,
                                        CefRefPtr<CefSSLInfo> ssl_info,
                                        CefRefPtr<CefRequestCallback> callback) {
  // The error page, with the certificate table appended when there is one, replaces the main
  // frame's content.
  LoadErrorPage(browser->GetMainFrame(), request_url.ToString(), cert_error,
                CertificatePage(ssl_info));
  // Returning false cancels the request, so the page never loads past the certificate error.
  return false;
}

void BrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                               TerminationStatus status) {
  // The tools never show the portal.
  if (IsDevToolsBrowser(browser)) return;
  MainContext* context = MainContext::Get();
  if (!context) return;
  std::string main_url = context->GetMainURL();
  if (main_url.empty() || main_url == "chrome://crash") return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  std::string frame_url = frame->GetURL().ToString();
  if (frame_url.empty()) return;
  if (!base::StartsWith(base::ToLower(frame_url), base::ToLower(main_url)))
    frame->LoadURL(main_url);
}

void LoadErrorPage(CefRefPtr<CefFrame> frame, const std::string& failed_url,
                   cef_errorcode_t error_code, const std::string& other_info) {
  // The URL is escaped once and used both as the link target and as its text.
  const std::string url = base::EscapeHtml(failed_url);
  std::string page =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
      "<h3>Page failed to load.</h3>URL: <a href=\"" +
      url + "\">" + url + "</a><br/>Error: " + GetErrorString(error_code) + " (" +
      std::to_string(static_cast<int>(error_code)) + ")";
  // other_info is inserted as markup without escaping. CertificatePage escapes its own values.
  if (!other_info.empty()) page += "<br/>" + other_info;
  page += "</body></html>";
  // The page is delivered as a data: URI rather than written to the frame directly.
  frame->LoadURL(GetDataURI(page, "text/html"));
}

std::string GetDataURI(const std::string& data, const std::string& mime_type) {
  // The Base64 text is URI-escaped before being joined to the prefix.
  return "data:" + mime_type + ";base64," +
         CefURIEncode(CefBase64Encode(data.data(), data.size()), false).ToString();
}

std::string GetErrorString(cef_errorcode_t code) {
  static const struct {
    int code;
    const char* name;
  } kErrors[] = {
      {0, "ERR_NONE"},
      {-2, "ERR_FAILED"},
      {-3, "ERR_ABORTED"},
      {-4, "ERR_INVALID_ARGUMENT"},
      {-5, "ERR_INVALID_HANDLE"},
      {-6, "ERR_FILE_NOT_FOUND"},
      {-7, "ERR_TIMED_OUT"},
      {-8, "ERR_FILE_TOO_BIG"},
      {-9, "ERR_UNEXPECTED"},
      {-10, "ERR_ACCESS_DENIED"},
      {-11, "ERR_NOT_IMPLEMENTED"},
      {-100, "ERR_CONNECTION_CLOSED"},
      {-101, "ERR_CONNECTION_RESET"},
      {-102, "ERR_CONNECTION_REFUSED"},
      {-103, "ERR_CONNECTION_ABORTED"},
      {-104, "ERR_CONNECTION_FAILED"},
      {-105, "ERR_NAME_NOT_RESOLVED"},
      {-106, "ERR_INTERNET_DISCONNECTED"},
      {-107, "ERR_SSL_PROTOCOL_ERROR"},
      {-108, "ERR_ADDRESS_INVALID"},
      {-109, "ERR_ADDRESS_UNREACHABLE"},
      {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
      {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
      {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
      {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
      {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
      {-200, "ERR_CERT_COMMON_NAME_INVALID"},
      {-201, "ERR_CERT_DATE_INVALID"},
      {-202, "ERR_CERT_AUTHORITY_INVALID"},
      {-203, "ERR_CERT_CONTAINS_ERRORS"},
      {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
      {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
      {-206, "ERR_CERT_REVOKED"},
      {-207, "ERR_CERT_INVALID"},
      {-213, "ERR_CERT_END"},
      {-300, "ERR_INVALID_URL"},
      {-301, "ERR_DISALLOWED_URL_SCHEME"},
      {-302, "ERR_UNKNOWN_URL_SCHEME"},
      {-310, "ERR_TOO_MANY_REDIRECTS"},
      {-311, "ERR_UNSAFE_REDIRECT"},
      {-312, "ERR_UNSAFE_PORT"},
      {-320, "ERR_INVALID_RESPONSE"},
      {-321, "ERR_INVALID_CHUNKED_ENCODING"},
      {-322, "ERR_METHOD_NOT_SUPPORTED"},
      {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
      {-324, "ERR_EMPTY_RESPONSE"},
      {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
      {-400, "ERR_CACHE_MISS"},
      {-501, "ERR_INSECURE_RESPONSE"},
  };
  // A linear search of the table: a code that is not listed, such as -1, falls through to
  // "UNKNOWN".
  for (const auto& row : kErrors)
    if (row.code == static_cast<int>(code)) return row.name;
  return "UNKNOWN";
}

std::string CertificatePage(CefRefPtr<CefSSLInfo> ssl_info) {
  CefRefPtr<CefX509Certificate> cert = ssl_info ? ssl_info->GetX509Certificate() : nullptr;
  // A missing SSL info or certificate gives an empty string, so LoadErrorPage adds nothing.
  if (!cert) return std::string();

  auto name_text = [](CefRefPtr<CefX509CertPrincipal> principal) {
    std::string name = principal ? principal->GetDisplayName().ToString() : std::string();
    // Empty or missing names show as a non-breaking space, which keeps the table cell from
    // collapsing.
    return name.empty() ? std::string("&nbsp;") : base::EscapeHtml(name);
  };
  std::string page =
      "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>";
  page += "<tr><td>Subject</td><td>" + name_text(cert->GetSubject());
  page += "</td></tr><tr><td>Issuer</td><td>" + name_text(cert->GetIssuer());
  page += "</td></tr><tr><td>Serial #*</td><td>" + BinaryToBase64Text(cert->GetSerialNumber());
  page += "</td></tr><tr><td>Status</td><td>" + CertStatusText(ssl_info->GetCertStatus());
  page += "</td></tr><tr><td>Valid Start</td><td>" + TimeText(cert->GetValidStart());
  page += "</td></tr><tr><td>Valid Expiry</td><td>" + TimeText(cert->GetValidExpiry());
  page += "</td></tr>";

  CefX509Certificate::IssuerChainBinaryList der_chain, pem_chain;
  cert->GetDEREncodedIssuerChain(der_chain);
  cert->GetPEMEncodedIssuerChain(pem_chain);
  // The certificate itself is put in front of its issuer chain, so the first row pair shows the
  // leaf. For example, two issuers give three DER/PEM row pairs.
  der_chain.insert(der_chain.begin(), cert->GetDEREncoded());
  pem_chain.insert(pem_chain.begin(), cert->GetPEMEncoded());
  // Using the longer chain's length means that when the lists differ in length, the shorter side
  // gets a null value for the extra rows.
  const size_t count = std::max(der_chain.size(), pem_chain.size());
  for (size_t i = 0; i < count; ++i) {
    CefRefPtr<CefBinaryValue> der = i < der_chain.size() ? der_chain[i] : nullptr;
    CefRefPtr<CefBinaryValue> pem = i < pem_chain.size() ? pem_chain[i] : nullptr;
    page += "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
            BinaryToBase64Text(der) +
            "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
            BinaryToBase64Text(pem) + "</td></tr>";
  }
  page += "</table> * Displayed value is base64 encoded.";
  return page;
}

}  // namespace browser
