#include "recording_client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cef_task.h"

namespace testutil {

void RecordingClient::Add(const std::string& e) {
  EXPECT_TRUE(CefCurrentlyOn(TID_UI)) << e;
  events.push_back(e);
}

bool RecordingClient::Has(const std::string& e) const {
  return std::find(events.begin(), events.end(), e) != events.end();
}

std::string RecordingClient::Log(const std::string& prefix) const {
  for (const auto& m : messages) {
    if (m->GetName().ToString() == "log") {
      std::string s = m->GetArgumentList()->GetString(0).ToString();
      if (s.compare(0, prefix.size(), prefix) == 0) return s;
    }
  }
  return std::string();
}

uint32_t RecordingClient::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= frame_w || y >= frame_h) return 1;
  return frame[static_cast<size_t>(y) * frame_w + x] & 0xFFFFFFu;
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> b) {
  if (!browser)
    browser = b;
  else
    popup = b;
  ++created;
  Add("after-created");
}

bool RecordingClient::DoClose(CefRefPtr<CefBrowser>) {
  Add("do-close");
  return false;
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> b) {
  ++closed;
  Add("before-close");
  if (browser && browser->IsSame(b))
    browser = nullptr;
  else if (popup && popup->IsSame(b))
    popup = nullptr;
}

bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                    const CefString& url, const CefString&,
                                    cef_window_open_disposition_t d, bool gesture,
                                    const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                                    CefBrowserSettings&, bool*) {
  popups.push_back(url.ToString());
  Add("popup " + url.ToString() + " " + std::to_string(d) + " " + std::to_string(gesture));
  return cancel_popups;
}

void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, TransitionType) {
  Add("load-start");
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) {
  ++loads;
  last_status = status;
  Add("load-end " + std::to_string(status));
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code,
                                  const CefString&, const CefString& url) {
  errors.push_back(std::to_string(code) + " " + url.ToString());
  Add("load-error " + std::to_string(code) + " " + url.ToString());
}

void RecordingClient::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                      const CefString& url) {
  address = url.ToString();
  Add("address " + url.ToString());
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  titles.push_back(title.ToString());
}

bool RecordingClient::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message,
                                       const CefString& source, int line) {
  console.push_back(message.ToString());
  Add("console " + message.ToString() + " " + source.ToString() + " " + std::to_string(line));
  return false;
}

bool RecordingClient::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  rect = CefRect(0, 0, width, height);
  return true;
}

bool RecordingClient::GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) {
  info.device_scale_factor = scale;
  return true;
}

void RecordingClient::OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList& dirty,
                              const void* buffer, int w, int h) {
  const uint32_t* p = static_cast<const uint32_t*>(buffer);
  pixels.push_back(*p);
  Add("paint " + std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h));
  if (type != PET_VIEW) return;
  frame_w = w;
  frame_h = h;
  frame.assign(p, p + static_cast<size_t>(w) * h);
  ++frames;
  for (const CefRect& r : dirty) {
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= w && r.y + r.height <= h)
        << "a dirty rectangle inside the frame";
  }
}

void RecordingClient::OnPopupShow(CefRefPtr<CefBrowser>, bool show) {
  Add(show ? "popup-show 1" : "popup-show 0");
}

void RecordingClient::OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& r) {
  Add("popup-size " + std::to_string(r.width));
}

bool RecordingClient::StartDragging(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> data,
                                    DragOperationsMask ops, int, int) {
  Add("drag " + data->GetFragmentText().ToString() + " " + std::to_string(ops));
  return true;
}

void RecordingClient::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange& range,
                                                   const RectList& bounds) {
  Add("ime-range " + std::to_string(range.from) + "-" + std::to_string(range.to) + " " +
      std::to_string(bounds.size()));
}

void RecordingClient::OnCursorChange(CefRefPtr<CefBrowser>, HCURSOR cursor, CursorType type,
                                     const CefCursorInfo&) {
  cursors.push_back(type);
  Add(std::string("cursor ") + (cursor ? "set " : "none ") + std::to_string(type));
}

bool RecordingClient::OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& e, CefEventHandle,
                                    bool*) {
  Add("pre-key " + std::to_string(e.character));
  return held_back_key != 0 && e.character == held_back_key;
}

void RecordingClient::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                       const CefString& name,
                                       CefRefPtr<CefBeforeDownloadCallback> cb) {
  download_name = name.ToString();
  Add("download " + name.ToString());
  cb->Continue(download_path, download_dialog);
}

void RecordingClient::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                        CefRefPtr<CefDownloadItemCallback>) {
  if (item->IsComplete()) download_done = item->GetFullPath().ToWString();
  Add(std::string("download-") + (item->IsComplete() ? "complete" : "canceled"));
}

CefRequestHandler::ReturnValue RecordingClient::OnBeforeResourceLoad(
    CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, CefRefPtr<CefRequest> r,
    CefRefPtr<CefRequestCallback> cb) {
  if (!manager) return RV_CONTINUE;
  return manager->OnBeforeResourceLoad(b, f, r, cb);
}

CefRefPtr<CefResourceHandler> RecordingClient::GetResourceHandler(CefRefPtr<CefBrowser> b,
                                                                  CefRefPtr<CefFrame> f,
                                                                  CefRefPtr<CefRequest> r) {
  if (!manager) return nullptr;
  return manager->GetResourceHandler(b, f, r);
}

bool RecordingClient::OnCertificateError(CefRefPtr<CefBrowser> b, cef_errorcode_t error,
                                         const CefString& url, CefRefPtr<CefSSLInfo> ssl,
                                         CefRefPtr<CefRequestCallback> cb) {
  CefRefPtr<CefX509Certificate> cert = ssl->GetX509Certificate();
  Add("cert " + std::to_string(error) + " " + url.ToString() + " " +
      cert->GetSubject()->GetDisplayName().ToString() + " " + std::to_string(ssl->GetCertStatus()) +
      " " + std::to_string(cert->GetIssuerChainSize()));
  if (cert_mode == 0) {
    b->GetMainFrame()->LoadURL("data:text/html,error page");
    return false;
  }
  cert_callback = cb;
  return true;
}

void RecordingClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> b, TerminationStatus status) {
  terminated.push_back(status);
  Add("terminated " + std::to_string(status));
  // The program's handler reads the address the frame was showing to decide
  // on a reload.
  CefRefPtr<CefFrame> f = b->GetMainFrame();
  terminated_url = f ? f->GetURL().ToString() : "(no frame)";
}

bool RecordingClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefProcessId source,
                                               CefRefPtr<CefProcessMessage> m) {
  EXPECT_EQ(source, PID_RENDERER);
  EXPECT_TRUE(b.get() == browser.get() || b.get() == popup.get())
      << "the browser object of OnAfterCreated";
  messages.push_back(m);
  if (m->GetName().ToString() == "log")
    renderer_log.push_back(m->GetArgumentList()->GetString(0).ToString());
  return true;
}

}  // namespace testutil
