// The page observer of the test library. The runtime hands it each new page;
// it returns one that writes down every call in the lines the tests read
// ("click 10 20 0 0 down 1", "key 3 65 97 0", "ime-commit text", ...) and
// passes it on.
#include "input_recorder.h"

#include <map>
#include <memory>

#include "page_access.h"
#include "src/engine.h"

namespace cef_test {
namespace recorder {
namespace {

using cef_internal::EditCommand;
using cef_internal::Page;
using cef_internal::PageHost;

class RecordingPage;
std::map<int, RecordingPage*>& Pages() {
  static std::map<int, RecordingPage*> pages;
  return pages;
}

std::string Mouse(const CefMouseEvent& e) {
  return std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.modifiers);
}

class RecordingPage : public Page {
 public:
  RecordingPage(PageHost* host, std::unique_ptr<Page> inner)
      : host_(host), inner_(std::move(inner)), id_(host->Browser()->GetIdentifier()) {
    Pages()[id_] = this;
  }
  ~RecordingPage() override {
    auto it = Pages().find(id_);
    if (it != Pages().end() && it->second == this) Pages().erase(it);
  }

  std::vector<std::string> log, scripts;

  void Start() override { inner_->Start(); }
  void Navigate(CefRefPtr<CefRequest> request) override { inner_->Navigate(request); }
  void LoadString(const std::string& html, const std::string& url) override {
    inner_->LoadString(html, url);
  }
  void Reload() override { inner_->Reload(); }
  void Stop() override { inner_->Stop(); }
  bool CanGoBack() override { return inner_->CanGoBack(); }
  bool CanGoForward() override { return inner_->CanGoForward(); }
  void GoBack() override { inner_->GoBack(); }
  void GoForward() override { inner_->GoForward(); }
  bool IsLoading() override { return inner_->IsLoading(); }
  bool HasDocument() override { return inner_->HasDocument(); }
  std::string Url() override { return inner_->Url(); }
  std::string Source() override { return inner_->Source(); }
  std::string Text() override { return inner_->Text(); }
  void ExecuteJavaScript(const std::string& code) override {
    scripts.push_back(code);
    inner_->ExecuteJavaScript(code);
  }
  void ViewSource() override {
    log.push_back("view-source " + inner_->Url());
    inner_->ViewSource();
  }
  void Resized() override {
    log.push_back("resized");
    inner_->Resized();
  }
  void Invalidate(cef_paint_element_type_t type) override {
    if (type == PET_POPUP) {
      if (popup_shown_) PaintPopup();
      return;
    }
    inner_->Invalidate(type);
  }
  void SetHidden(bool hidden) override {
    log.push_back(hidden ? "hidden 1" : "hidden 0");
    inner_->SetHidden(hidden);
  }

  void MouseClick(const CefMouseEvent& e, cef_mouse_button_type_t button, bool up,
                  int count) override {
    log.push_back("click " + Mouse(e) + " " + std::to_string(button) + (up ? " up " : " down ") +
                  std::to_string(count));
    inner_->MouseClick(e, button, up, count);
  }
  void MouseMove(const CefMouseEvent& e, bool leave) override {
    log.push_back("move " + Mouse(e) + (leave ? " leave" : ""));
    inner_->MouseMove(e, leave);
  }
  void MouseWheel(const CefMouseEvent& e, int dx, int dy) override {
    log.push_back("wheel " + Mouse(e) + " " + std::to_string(dx) + " " + std::to_string(dy));
    inner_->MouseWheel(e, dx, dy);
  }
  void Key(const CefKeyEvent& e) override {
    log.push_back("key " + std::to_string(e.type) + " " + std::to_string(e.windows_key_code) + " " +
                  std::to_string(static_cast<int>(e.character)) + " " +
                  std::to_string(e.modifiers));
    inner_->Key(e);
  }
  void Focus(bool focused) override {
    log.push_back(focused ? "focus 1" : "focus 0");
    inner_->Focus(focused);
  }
  void CaptureLost() override {
    log.push_back("capture-lost");
    inner_->CaptureLost();
  }
  void ImeSetComposition(const std::string& text,
                         const std::vector<CefCompositionUnderline>& underlines,
                         const CefRange& selection) override {
    std::string line = "ime-set " + text + " " + std::to_string(selection.from) + " " +
                       std::to_string(selection.to);
    for (const auto& u : underlines) {
      line += " [" + std::to_string(u.range.from) + "," + std::to_string(u.range.to) +
              (u.thick ? ",thick]" : ",thin]");
    }
    log.push_back(line);
    inner_->ImeSetComposition(text, underlines, selection);
  }
  void ImeCommitText(const std::string& text) override {
    log.push_back("ime-commit " + text);
    inner_->ImeCommitText(text);
  }
  void ImeFinishComposing() override {
    log.push_back("ime-finish");
    inner_->ImeFinishComposing();
  }
  void ImeCancelComposition() override {
    log.push_back("ime-cancel");
    inner_->ImeCancelComposition();
  }
  void Edit(EditCommand command) override {
    static const char* const kNames[] = {"undo",  "redo",   "cut",       "copy",
                                         "paste", "delete", "select-all"};
    log.push_back(std::string("edit ") + kNames[static_cast<int>(command)]);
    inner_->Edit(command);
  }
  void DragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e,
                 cef_drag_operations_mask_t allowed) override {
    log.push_back("drag-enter");
    inner_->DragEnter(data, e, allowed);
  }
  void DragOver(const CefMouseEvent& e, cef_drag_operations_mask_t allowed) override {
    inner_->DragOver(e, allowed);
  }
  void DragLeave() override {
    log.push_back("drag-leave");
    inner_->DragLeave();
  }
  void Drop(const CefMouseEvent& e) override {
    log.push_back("drop " + Mouse(e));
    inner_->Drop(e);
  }
  void DragSourceEnded(int x, int y, cef_drag_operations_mask_t op) override {
    log.push_back("drag-source-ended " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(op));
    inner_->DragSourceEnded(x, y, op);
  }
  void DragSourceSystemEnded() override {
    log.push_back("drag-source-system-ended");
    inner_->DragSourceSystemEnded();
  }
  void Closing() override { inner_->Closing(); }
  void Fail(const std::string& url, cef_errorcode_t error) override { inner_->Fail(url, error); }

  // A <select> widget of the page's own, drawn in a plain colour.
  void ShowPopup(bool show, const CefRect& rect) {
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    if (!rh) return;
    popup_shown_ = show;
    if (show) {
      popup_rect_ = rect;
      rh->OnPopupShow(host_->Browser(), true);
      rh->OnPopupSize(host_->Browser(), rect);
      PaintPopup();
    } else {
      rh->OnPopupShow(host_->Browser(), false);
      inner_->Invalidate(PET_VIEW);
    }
  }

 private:
  void PaintPopup() {
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    if (!rh || host_->IsClosing()) return;
    const float scale = cef_internal::ScreenScale(rh, host_->Browser());
    int w = cef_internal::DevicePixels(popup_rect_.width, scale);
    int h = cef_internal::DevicePixels(popup_rect_.height, scale);
    if (w <= 0 || h <= 0) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFFE0E0E0u);
    CefRenderHandler::RectList dirty(1, CefRect(0, 0, w, h));
    rh->OnPaint(host_->Browser(), PET_POPUP, dirty, pixels.data(), w, h);
  }

  PageHost* host_;
  std::unique_ptr<Page> inner_;
  int id_;
  bool popup_shown_ = false;
  CefRect popup_rect_;
};

class Observer : public cef_internal::PageObserver {
 public:
  std::unique_ptr<Page> Observe(PageHost* host, std::unique_ptr<Page> page) override {
    return std::unique_ptr<Page>(new RecordingPage(host, std::move(page)));
  }
  void ContextMenuShown(PageHost* host, int items) override {
    Note(host->Browser()->GetIdentifier(), "context-menu " + std::to_string(items));
  }
  bool SaveDialog(std::wstring* path, bool* save) override {
    if (!save_dialog) return false;
    *save = save_dialog(path);
    return true;
  }
  bool FindEngineProgram(const std::string& unix_path, bool* found) override {
    if (!engine_lookup) return false;
    *found = engine_lookup(unix_path);
    return true;
  }
  std::function<bool(std::wstring* path)> save_dialog;
  std::function<bool(const std::string& unix_path)> engine_lookup;
};

Observer& TheObserver() {
  static Observer observer;
  return observer;
}

RecordingPage* Find(int browser_id) {
  auto it = Pages().find(browser_id);
  return it == Pages().end() ? nullptr : it->second;
}

}  // namespace

void Attach() { cef_internal::SetPageObserver(&TheObserver()); }

std::vector<std::string> TakeInput(int browser_id) {
  std::vector<std::string> out;
  if (RecordingPage* p = Find(browser_id)) out.swap(p->log);
  return out;
}

std::vector<std::string> TakeScripts(int browser_id) {
  std::vector<std::string> out;
  if (RecordingPage* p = Find(browser_id)) out.swap(p->scripts);
  return out;
}

void Note(int browser_id, const std::string& line) {
  if (RecordingPage* p = Find(browser_id)) p->log.push_back(line);
}

void ShowPopup(int browser_id, bool show, const CefRect& rect) {
  if (RecordingPage* p = Find(browser_id)) p->ShowPopup(show, rect);
}

void SetSaveDialog(std::function<bool(std::wstring* path)> dialog) {
  TheObserver().save_dialog = std::move(dialog);
}

void SetEngineLookup(std::function<bool(const std::string& unix_path)> exists) {
  TheObserver().engine_lookup = std::move(exists);
}

}  // namespace recorder
}  // namespace cef_test
