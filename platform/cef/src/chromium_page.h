// One page (target) of the Chromium engine behind one browser. Its parts:
// chromium_page.cpp (navigation, page events, history, downloads),
// chromium_input.cpp, chromium_frames.cpp and chromium_fetch.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chromium_engine.h"

namespace cef_internal {

// A download the engine is fetching into our folder.
struct EngineDownload {
  std::string url, suggested;
};

// A drag's data as the engine's drag events carry it: text, HTML and link
// as items, and the files by the engine's own (Unix) paths; a file without
// such a path is left out. Without the operations mask.
json::Value EngineDragData(CefRefPtr<CefDragData> data);

class ChromiumPage : public Page {
 public:
  explicit ChromiumPage(PageHost* host) : host_(host), alive_(std::make_shared<int>(0)) {
    Engine::Get().Add(this);
  }
  ~ChromiumPage() override { Engine::Get().Remove(this); }

  void Start() override;

  const PageHost* host() const { return host_; }
  // The page's target; empty until the engine made it.
  const std::string& target() const { return target_; }

  void Navigate(CefRefPtr<CefRequest> request) override;

  void LoadString(const std::string& html, const std::string& url) override;

  void Reload() override;
  void Stop() override { Cmd("Page.stopLoading", json::Value::object(), nullptr); }
  // The blank page each target starts on is not part of the history.
  bool CanGoBack() override { return history_index_ > history_base_; }
  bool CanGoForward() override { return history_index_ + 1 < static_cast<int>(history_.size()); }
  void GoBack() override { Go(-1); }
  void GoForward() override { Go(1); }
  bool IsLoading() override { return loading_; }
  bool HasDocument() override { return has_document_; }
  std::string Url() override { return url_; }
  std::string Source() override;
  std::string Text() override { return Evaluate("document.body ? document.body.innerText : ''"); }
  void ExecuteJavaScript(const std::string& code) override {
    Cmd("Runtime.evaluate", json::Value{{"expression", code}}, nullptr);
  }

  void Resized() override;
  void Invalidate(cef_paint_element_type_t type) override;
  void SetHidden(bool hidden) override;

  void MouseClick(const CefMouseEvent& e, cef_mouse_button_type_t type, bool up,
                  int count) override;
  void MouseMove(const CefMouseEvent& e, bool leave) override;
  void MouseWheel(const CefMouseEvent& e, int dx, int dy) override;
  void Focus(bool focused) override;
  void ImeSetComposition(const std::string& text, const std::vector<CefCompositionUnderline>&,
                         const CefRange& selection) override;
  void ImeCommitText(const std::string& text) override;
  void ImeFinishComposing() override;
  void ImeCancelComposition() override;
  void Edit(EditCommand command) override;

  void Key(const CefKeyEvent& e) override;

  // A drag from another program over the page: the engine's drag events
  // with its data; the page's script reports what the page accepts.
  void DragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e,
                 cef_drag_operations_mask_t allowed) override;
  void DragOver(const CefMouseEvent& e, cef_drag_operations_mask_t allowed) override;
  void DragLeave() override;
  void Drop(const CefMouseEvent& e) override;

  void Closing() override;

  void Fail(const std::string& url, cef_errorcode_t error) override;

  // From the engine, UI thread ---------------------------------------------

  void OnEvent(const std::string& method, const json::Value& p);

  void SetTitle(const std::string& title);

  void OnFrame(const std::shared_ptr<const Frame>& frame);

  // Downloads are fetched by the engine into the profile's folder; the
  // bytes then go through the runtime's own download steps (handler, path,
  // save dialog, file).
  void OnDownloadBegin(const json::Value& p);

  void OnDownloadProgress(const json::Value& p);

  // The engine went away (crashed or was killed): the browser reports its
  // renderer terminated; the next load starts a new engine.
  void Gone(cef_termination_status_t status);
  // The engine of that generation ended; a page it never served is left alone.
  void EngineGone(int generation) {
    if (generation == generation_) Gone(TS_PROCESS_WAS_KILLED);
  }

  // Whether the frame is this page's main frame or one inside it.
  bool HoldsFrame(const std::string& frame) const {
    return !frame.empty() && (frame == target_ || frames_.count(frame));
  }

  // Refusals kept for the document's failure report: the current
  // document's at most.
  size_t refusals_held() const { return refused_.size(); }

 private:
  typedef DevToolsClient::Reply Reply;

  CefRefPtr<CefDownloadHandler> DownloadHandler();

  DevToolsClient* LiveClient();

  // Replies reach us only while this page lives.
  Reply Guard(Reply reply);

  void Root(const std::string& method, json::Value params, Reply reply);

  // A command to this page; held until the page's session exists, and
  // while a paste waits for the clipboard.
  void Cmd(const std::string& method, json::Value params, Reply reply);
  void Direct(const std::string& method, json::Value params, Reply reply);

  // A page whose engine went away gets a new target on the next load.
  void Revive();

  // The page's domains are switched on before anything else reaches it;
  // commands given meanwhile wait until every one has been answered, so no
  // event of a first load is missed.
  void Prepare();

  void Ready();
  // Sends the commands held, in order.
  void Flush();

  // A paste is coming: the page's commands from here on wait until the
  // engine's clipboard holds the Windows clipboard's text.
  void HoldForPaste();
  // One of the engine's editing commands ("cut", "copy", "paste") on the
  // focused frame, as the program's own edit menu gives it.
  void EditorCommand(const char* name);

  void Measure();

  void PublishSize();

  // The layout at the view size and the page's pixel ratio at the scale.
  json::Value MetricsParams();
  void Metrics() { Cmd("Emulation.setDeviceMetricsOverride", MetricsParams(), nullptr); }

  json::Value ScreencastParams();
  void StartScreencast();

  void Paint(const CefRect& dirty);
  void PaintWhole() { Paint(CefRect(0, 0, frame_.width, frame_.height)); }

  json::Value MouseParams(const char* type, int x, int y, uint32_t mods, const char* button,
                          int buttons, int clicks);
  void Mouse(const char* type, int x, int y, uint32_t mods, const char* button, int buttons,
             int clicks);

  // The computed cursor under the mouse, asked once at a time.
  void QueryCursor(int x, int y);

  void Drag(const char* type, const CefMouseEvent& e, cef_drag_operations_mask_t allowed);
  // The operation the page chose for the drag over it, within what the
  // drag allows.
  void DragAnswered(int operation);
  void DragCursor(cef_drag_operations_mask_t op);

  std::string Evaluate(const std::string& expr);

  void Go(int delta);

  // Asks the engine for the history, again when it answers that the page is
  // not the active one yet (as a document commits); then runs when done,
  // answered or not.
  void RefreshHistory(std::function<void()> then = nullptr, int tries = 3);

  void SetLoading(bool loading);

  void AddressChanged();

  void Committed(const json::Value& frame);

  void DocumentFailed(const json::Value& p);

  void Console(const json::Value& p);

  void Reported(const std::string& payload);

  void WindowOpen(const json::Value& p);

  void RequestPaused(const json::Value& p);

  static CefRefPtr<CefRequest> MakeRequest(const std::string& url, const json::Value& req);

  void Fulfill(const std::string& id, int status, std::string mime, const std::string& body);

  struct PendingCmd {
    std::string method;
    json::Value params;
    Reply reply;
  };

  PageHost* host_;
  std::shared_ptr<int> alive_;
  int generation_ = 0;
  bool dead_ = false, closing_ = false;
  bool ready_ = false;  // the page's domains are on
  std::string target_, session_;
  std::vector<PendingCmd> pending_;
  int paste_holds_ = 0;  // pastes waiting for the clipboard
  int css_w_ = 0, css_h_ = 0, phys_w_ = 0, phys_h_ = 0;
  float scale_ = 1.0f;
  bool hidden_ = false, screencast_ = false;
  Frame frame_;
  bool loading_ = false, has_document_ = false, load_failed_ = false;
  std::string url_, title_;
  std::string doc_request_, doc_url_;
  int status_ = 0;
  std::string expected_nav_;
  CefRefPtr<CefRequest> nav_request_;
  std::map<std::string, std::string> strings_;
  std::map<std::string, cef_errorcode_t> refused_;  // by network id
  std::set<std::string> frames_;                    // inside the main frame
  int commits_ = 0, loads_started_ = 0;
  std::vector<std::pair<int, std::string>> history_;
  int history_index_ = -1, history_base_ = 0;
  std::string composition_;
  wchar_t high_surrogate_ = 0;  // the first half of a character being typed
  bool cursor_asking_ = false;
  int cursor_x_ = 0, cursor_y_ = 0;
  cef_cursor_type_t cursor_ = CT_POINTER;
  json::Value drag_;  // the drag's data; null while no drag is over the page
  cef_drag_operations_mask_t drag_allowed_ = DRAG_OPERATION_NONE;
  std::map<std::string, EngineDownload> downloads_;
  std::set<int> world_contexts_;  // the contexts of the page script's world
};

}  // namespace cef_internal
