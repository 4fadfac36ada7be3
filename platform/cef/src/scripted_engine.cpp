// The scripted page engine: deterministic pages without a network or a
// script engine. Documents come from the runtime's resource loading; frames
// are filled with a colour derived from the document. A page that only the
// network could serve shows the engine's error page, and its view says the
// page needs the Chromium engine.
#include "base/string_util.h"
#include "chromium_engine.h"
#include "engine.h"
#include "runtime_internal.h"
#include "values_internal.h"

namespace cef_internal {
namespace {

// Folds each byte into the value by XOR and then multiplication, wrapping modulo 2^32. Paint uses
// only the low 24 bits, so each distinct document source usually gets its own colour.
uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Drops everything from each '<' through the next '>', so "<b>hi</b>" gives "hi". A '>' outside a
// tag is dropped as well, and text after an unclosed '<' is lost.
std::string StripTags(const std::string& html) {
  std::string out;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag)
      out += c;
  }
  return out;
}

// A Page whose documents come only from PageHost::Fetch or from strings. nav_id_ is the navigation
// token: each load captures its value, and any newer load, Stop or Closing raises it, so a late
// fetch result is ignored.
class ScriptedPage : public Page {
 public:
  explicit ScriptedPage(PageHost* host) : host_(host) {}

  void Start() override { Paint(); }

  void Navigate(CefRefPtr<CefRequest> request) override {
    if (host_->IsClosing() || !request) return;
    std::string url = request->GetURL().ToString();
    // This address never loads. It only asks the renderer to crash, which leaves history and
    // loading state untouched.
    if (url == "chrome://crash") {
      host_->ToRenderer(kCrash, std::string());
      return;
    }
    int nav = ++nav_id_;
    SetLoading(true);
    // Example: Navigate to A takes nav 1, then Navigate to B takes nav 2. When A's result arrives,
    // 1 != 2, so it is dropped.
    host_->Fetch(request, [this, nav](const FetchResult& r) {
      if (nav != nav_id_ || host_->IsClosing()) return;
      Commit(r, true);
    });
  }

  // Commits at once without fetching. Raising nav_id_ first cancels any fetch still pending, and
  // the string still becomes a history entry under |url|.
  void LoadString(const std::string& html, const std::string& url) override {
    ++nav_id_;
    SetLoading(true);
    FetchResult r;
    r.status = 200;
    r.mime_type = "text/html";
    r.body = html;
    r.url = url;
    Commit(r, true);
  }

  void Reload() override {
    if (history_.empty()) return;
    LoadHistoryEntry();
  }

  // The abort is reported against url_, which is the last committed address, not the one that was
  // being fetched.
  void Stop() override {
    if (!loading_) return;
    ++nav_id_;
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (lh) lh->OnLoadError(host_->Browser(), host_->MainFrame(), ERR_ABORTED, "ERR_ABORTED", url_);
    SetLoading(false);
  }

  bool CanGoBack() override { return index_ > 0; }
  // With an empty history, 0 + 1 < 0 is false, so there is no forward step.
  bool CanGoForward() override { return index_ + 1 < history_.size(); }
  void GoBack() override { Go(-1); }
  void GoForward() override { Go(1); }
  bool IsLoading() override { return loading_; }
  bool HasDocument() override { return has_document_; }
  std::string Url() override { return url_; }
  std::string Source() override { return source_; }
  std::string Text() override { return StripTags(source_); }
  // No script engine: scripts are not run.
  void ExecuteJavaScript(const std::string&) override {}

  void Resized() override { Paint(); }
  void Invalidate(cef_paint_element_type_t type) override {
    // No popup widget of its own.
    if (type == PET_VIEW) Paint();
  }
  void SetHidden(bool hidden) override {
    hidden_ = hidden;
    if (!hidden) Paint();
  }

  // Input changes nothing on a scripted page, except what a drag may drop.
  void MouseClick(const CefMouseEvent&, cef_mouse_button_type_t, bool, int) override {}
  void MouseMove(const CefMouseEvent&, bool) override {}
  void MouseWheel(const CefMouseEvent&, int, int) override {}
  void Key(const CefKeyEvent&) override {}
  void Focus(bool) override {}
  void ImeSetComposition(const std::string&, const std::vector<CefCompositionUnderline>&,
                         const CefRange&) override {}
  void ImeCommitText(const std::string&) override {}
  void ImeFinishComposing() override {}
  void ImeCancelComposition() override {}
  void Edit(EditCommand) override {}

  void DragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e,
                 cef_drag_operations_mask_t allowed) override {
    CefRefPtr<CefClient> client = host_->Client();
    CefRefPtr<CefDragHandler> dh = client ? client->GetDragHandler() : nullptr;
    // A handler that returns true refuses the drag. With no handler, the drag is accepted.
    drag_refused_ = dh && dh->OnDragEnter(host_->Browser(), data, allowed);
    DragOver(e, allowed);
  }

  // Offers the first allowed operation in the order copy, move, link. For example, allowed
  // MOVE|LINK gives MOVE, and a refused drag gives NONE.
  void DragOver(const CefMouseEvent&, cef_drag_operations_mask_t allowed) override {
    cef_drag_operations_mask_t op = DRAG_OPERATION_NONE;
    if (!drag_refused_) {
      if (allowed & DRAG_OPERATION_COPY)
        op = DRAG_OPERATION_COPY;
      else if (allowed & DRAG_OPERATION_MOVE)
        op = DRAG_OPERATION_MOVE;
      else if (allowed & DRAG_OPERATION_LINK)
        op = DRAG_OPERATION_LINK;
    }
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    if (rh) rh->UpdateDragCursor(host_->Browser(), op);
  }

  // Stops pending fetch callbacks from committing into a closing browser.
  void Closing() override { ++nav_id_; }

  void Fail(const std::string& url, cef_errorcode_t error) override {
    ++nav_id_;
    SetLoading(true);
    FetchResult r;
    r.error = error;
    r.url = url;
    Commit(r, true);
  }

 private:
  // Reports the state together with the current back and forward ability. Each load calls it with
  // true at its start and with false at its end.
  void SetLoading(bool loading) {
    loading_ = loading;
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (lh) lh->OnLoadingStateChange(host_->Browser(), loading, CanGoBack(), CanGoForward());
  }

  void Go(int delta) {
    // The index moves before the load, and LoadHistoryEntry commits without a new entry, so the
    // forward entries survive a step back.
    if ((delta < 0 && !CanGoBack()) || (delta > 0 && !CanGoForward())) return;
    index_ += delta;
    LoadHistoryEntry();
  }

  // Loads the current history entry again, in place: no new entry.
  void LoadHistoryEntry() {
    CefRefPtr<CefRequest> req = CefRequest::Create();
    req->SetURL(history_[index_]);
    int nav = ++nav_id_;
    SetLoading(true);
    host_->Fetch(req, [this, nav](const FetchResult& r) {
      if (nav == nav_id_ && !host_->IsClosing()) Commit(r, false);
    });
  }

  // On success the order is: address change, load start, context created, paint, load end, then
  // loading false. On error, load start and load end are never sent.
  void Commit(const FetchResult& r, bool new_entry) {
    CefRefPtr<CefBrowser> browser = host_->Browser();
    CefRefPtr<CefFrame> frame = host_->MainFrame();
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (r.error != ERR_NONE) {
      if (lh) lh->OnLoadError(browser, frame, r.error, ErrorName(r.error), r.url);
      // As a browser does, a failed load leaves the engine's own error page
      // at the failed address instead of a blank view; the load handler
      // hears only of the error. An aborted load shows nothing.
      if (r.error != ERR_ABORTED && !host_->IsClosing()) {
        // Only a disconnected network marks the page as needing the Chromium engine. Paint then
        // draws the notice instead of the colour.
        needs_engine_ = r.error == ERR_INTERNET_DISCONNECTED;
        ReplaceDocument(r.url, ErrorPage(r.url, r.error), new_entry);
        host_->ToRenderer(kContextCreated, std::string());
        Paint();
      }
      SetLoading(false);
      return;
    }
    needs_engine_ = false;
    ReplaceDocument(r.url, r.body, new_entry);
    if (lh) lh->OnLoadStart(browser, frame, TT_EXPLICIT);
    host_->ToRenderer(kContextCreated, std::string());
    Paint();
    if (lh) lh->OnLoadEnd(browser, frame, r.status);
    SetLoading(false);
  }

  // Swaps in a document and reports its address.
  void ReplaceDocument(const std::string& url, const std::string& source, bool new_entry) {
    // The renderer hears that the old document's context is released before Commit announces the
    // new one.
    if (has_document_) host_->ToRenderer(kContextReleased, std::string());
    url_ = url;
    source_ = source;
    has_document_ = true;
    if (new_entry) {
      // A new entry drops the forward entries. History [a,b,c] at index 0, then navigating to d,
      // gives [a,d] at index 1.
      if (!history_.empty()) history_.resize(index_ + 1);
      history_.push_back(url_);
      index_ = history_.size() - 1;
    }
    CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
    if (dh) dh->OnAddressChange(host_->Browser(), host_->MainFrame(), url_);
  }

  static std::string ErrorPage(const std::string& url, cef_errorcode_t e) {
    // The address is escaped because it is placed inside both the title and the body markup.
    const std::string shown = base::EscapeHtml(url);
    return "<html><head><title>" + shown +
           "</title></head><body><h2>This page could not be loaded</h2><p>" + shown + "</p><p>" +
           ErrorName(e) + " (" + std::to_string(static_cast<int>(e)) + ")</p></body></html>";
  }

  void Paint() {
    if (hidden_ || host_->IsClosing()) return;
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    if (!rh) return;
    CefRefPtr<CefBrowser> browser = host_->Browser();
    CefRect view;
    if (!rh->GetViewRect(browser, view)) return;
    const float scale = ScreenScale(rh, browser);
    // The view rectangle is scaled to device pixels. A zero or negative size paints nothing.
    int w = DevicePixels(view.width, scale), h = DevicePixels(view.height, scale);
    if (w <= 0 || h <= 0) return;
    CefRenderHandler::RectList dirty(1, CefRect(0, 0, w, h));
    Frame notice;
    if (needs_engine_ && NoticeFrame(ScriptedNotice(), w, h, scale, &notice)) {
      rh->OnPaint(browser, PET_VIEW, dirty, notice.pixels.data(), w, h);
      return;
    }
    // A blank page shows what lies beneath when the browser is transparent.
    uint32_t colour = host_->Transparent() ? 0x00000000u : 0xFFFFFFFFu;
    // Opaque alpha plus the hash's low 24 bits: a hash of 0x12345678 gives 0xFF345678. The error
    // page has a source too, so it is coloured the same way.
    if (!source_.empty()) colour = 0xFF000000u | (Hash(source_) & 0x00FFFFFFu);
    // The cast to size_t comes before the multiplication so that w * h cannot overflow int.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, colour);
    rh->OnPaint(browser, PET_VIEW, dirty, pixels.data(), w, h);
  }

  // Held as a raw pointer and used by every method, so the host must stay valid as long as the
  // page is used.
  PageHost* host_;
  int nav_id_ = 0;
  bool loading_ = false;
  bool hidden_ = false;
  bool has_document_ = false;
  bool drag_refused_ = false;
  bool needs_engine_ = false;  // the document stands for one only the network has
  std::string url_, source_;
  std::vector<std::string> history_;
  // Position of the current entry in history_. It is meaningful only once history_ is non-empty.
  size_t index_ = 0;
};

}  // namespace

// The caller owns the returned page.
std::unique_ptr<Page> CreateScriptedPage(PageHost* host) {
  return std::unique_ptr<Page>(new ScriptedPage(host));
}

}  // namespace cef_internal
