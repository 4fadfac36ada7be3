// Downloads a page starts: the download handler picks the path, then the
// bytes are written there.
#include <stdio.h>

#include "browser_internal.h"

namespace cef_internal {
namespace {

class DownloadItemImpl : public CefDownloadItem {
 public:
  bool IsValid() override { return true; }
  bool IsInProgress() override { return !complete && !canceled; }
  bool IsComplete() override { return complete; }
  bool IsCanceled() override { return canceled; }
  int64_t GetReceivedBytes() override { return received; }
  int64_t GetTotalBytes() override { return total; }
  uint32_t GetId() override { return 1; }
  CefString GetURL() override { return url; }
  CefString GetFullPath() override { return path; }
  CefString GetSuggestedFileName() override { return suggested; }
  CefString GetMimeType() override { return "application/octet-stream"; }
  bool complete = false, canceled = false;
  int64_t received = 0, total = 0;
  CefString url, path, suggested;
  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

class ItemCallback : public CefDownloadItemCallback {
 public:
  void Cancel() override {}
  void Pause() override {}
  void Resume() override {}
  IMPLEMENT_REFCOUNTING(ItemCallback);
};

class BeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  BeforeDownloadCallback(CefRefPtr<BrowserImpl> b, CefRefPtr<DownloadItemImpl> item,
                         std::string bytes)
      : b_(b), item_(item), bytes_(std::move(bytes)) {}
  void Continue(const CefString& path, bool show_dialog) override {
    CefRefPtr<BrowserImpl> b = b_;
    CefRefPtr<DownloadItemImpl> item = item_;
    std::string bytes = bytes_;
    // A save dialog is not shown off-screen; the path given is used.
    PostMain([b, item, bytes, path]() {
      if (b->IsClosing()) return;
      CefRefPtr<CefClient> c = b->Client();
      CefRefPtr<CefDownloadHandler> dh = c ? c->GetDownloadHandler() : nullptr;
      item->path = path;
      FILE* f = path.empty() ? nullptr : _wfopen(path.c_str(), L"wb");
      if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        item->received = item->total;
        item->complete = true;
      } else {
        item->canceled = true;
      }
      if (dh) dh->OnDownloadUpdated(b.get(), item.get(), new ItemCallback());
    });
  }

 private:
  CefRefPtr<BrowserImpl> b_;
  CefRefPtr<DownloadItemImpl> item_;
  std::string bytes_;
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

}  // namespace

void BrowserImpl::Download(const std::string& url, const std::string& suggested_name,
                           const std::string& bytes) {
  CefRefPtr<CefDownloadHandler> dh = client_ ? client_->GetDownloadHandler() : nullptr;
  if (!dh) return;
  CefRefPtr<DownloadItemImpl> item = new DownloadItemImpl();
  item->url = url;
  item->suggested = suggested_name;
  item->total = static_cast<int64_t>(bytes.size());
  dh->OnBeforeDownload(this, item.get(), suggested_name,
                       new BeforeDownloadCallback(this, item, bytes));
}

}  // namespace cef_internal
