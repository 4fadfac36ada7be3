// Downloads a page starts: the download handler picks the path, then the
// bytes are written there.
#include <windows.h>

#include <commdlg.h>
#include <stdio.h>

#include <algorithm>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "browser_internal.h"

namespace cef_internal {

namespace {

// comdlg32 (with the print spooler it pulls in) is loaded on the first save
// dialog rather than imported, so a start doesn't pay for it; it stays
// loaded until exit. Null when it can't be loaded.
decltype(&::GetSaveFileNameW) SaveFileFunction() {
  static const base::ScopedModule comdlg32(LoadLibraryW(L"comdlg32.dll"));
  static const auto function =
      base::ModuleFunction<decltype(&::GetSaveFileNameW)>(comdlg32.get(), "GetSaveFileNameW");
  return function;
}

bool RunSystemSaveDialog(HWND owner, std::wstring* path) {
  const auto save_file = SaveFileFunction();
  if (!save_file) return false;
  // Room for a long path; the dialog writes the chosen one back here.
  std::wstring buffer(32768, L'\0');
  buffer.replace(0, std::min(path->size(), buffer.size() - 1), *path);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFile = &buffer[0];
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!save_file(&ofn)) return false;
  *path = buffer.c_str();
  return true;
}

bool AskWhereToSave(CefRefPtr<BrowserImpl> b, std::wstring* path) {
  HWND parent = b->info().parent_window;
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  PageObserver* observer = CurrentPageObserver();
  bool save = false;
  if (observer && observer->SaveDialog(path, &save)) return save;
  return RunSystemSaveDialog(owner, path);
}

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
    PostMain([b, item, bytes, path, show_dialog]() {
      if (b->IsClosing()) return;
      CefRefPtr<CefClient> c = b->Client();
      CefRefPtr<CefDownloadHandler> dh = c ? c->GetDownloadHandler() : nullptr;
      std::wstring target = path;
      // The dialog starts at the given path; cancelling it cancels the download.
      bool chosen = !show_dialog || AskWhereToSave(b, &target);
      if (b->IsClosing()) return;
      item->path = chosen ? target : std::wstring();
      // A write that fails (full disk, a folder in the way) is a cancelled
      // download, never a complete one.
      // A missing folder is the user's mistake to see, not one to create.
      const size_t slash = target.find_last_of(L"\\/");
      const bool folder_ok =
          slash != std::wstring::npos && base::DirectoryExists(target.substr(0, slash));
      if (chosen && folder_ok && base::WriteFileBytes(target, bytes)) {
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
