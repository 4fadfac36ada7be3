// One page (target) of the Chromium engine behind one browser. Its parts:
// chromium_page.cpp (navigation, page events, history, downloads),
// chromium_input.cpp, chromium_frames.cpp and chromium_fetch.cpp.
#pragma once

#include <deque>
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

// The most of a page's text handed to the client, in UTF-16 units as it
// gets them: a title as long as Chromium keeps one, an address as long as
// Chromium carries one, and a console message long enough for any dump a
// person reads while a page logging far more costs the program little.
const size_t kMaxTitle = 4096;
const size_t kMaxAddress = 2u << 20;
const size_t kMaxConsoleText = 1u << 20;

// The binding the page's script reports through ("title:T" a title).
extern const char kPageBinding[];

// UTF-8 text cut after max UTF-16 units, at a character's end.
std::string CutText(const std::string& text, size_t max);
// An engine address as the client gets it: mapped back and cut.
std::string ClientAddress(const std::string& engine_url);

// A drag's data as the engine's drag events carry it: text, HTML and link
// as items, and the files by the engine's own (Unix) paths; a file without
// such a path is left out. Without the operations mask.
json::Value EngineDragData(CefRefPtr<CefDragData> data);

// A window a page opens, as the engine tells it (Page.windowOpen): its
// address (the engine's), name, disposition, whether a gesture opened it and
// the features asked for. chromium_popups.cpp.
struct WindowOpening {
  std::string url, name;
  cef_window_open_disposition_t disposition = WOD_NEW_FOREGROUND_TAB;
  bool gesture = false;
  CefPopupFeatures features;
};
WindowOpening ReadWindowOpen(const json::Value& params);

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
  // Whether sites are told the runtime's browser in this page (not in the
  // developer tools' front end).
  bool told_identity() const { return host_->ProgramLoading(); }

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

  // The page's renderer crashed, or the whole engine went away (the page is
  // then dead until it gets a new target): the browser reports its renderer
  // terminated, once until a document commits again.
  void Gone(cef_termination_status_t status);
  // The engine of that generation ended; a page it never served is left alone.
  void EngineGone(int generation) {
    if (generation == generation_) Gone(TS_PROCESS_WAS_KILLED);
  }
  // A page its engine left dead comes back on a new engine, at its last
  // committed address, or at the load the program asked for when nothing
  // committed after it (see LoadAgain).
  void Restore();
  // The page's target or session went away while the engine runs (the
  // engine or a script closed it): the page gets a new target and comes
  // back as Restore brings it.
  void TargetLost();
  // No engine serves the page: the view says so until a frame comes.
  void ShowNotice();

  // The engine's window for a pop-up of this page was closed; engine_url is
  // where it was going, empty when unknown. The client hears of it now.
  // chromium_popups.cpp.
  void PopupClosed(const std::string& engine_url);

  // Whether the frame is this page's main frame or one inside it.
  bool HoldsFrame(const std::string& frame) const {
    return !frame.empty() && (frame == target_ || frames_.count(frame));
  }

  // Whether the page waits for a new target (its engine went away).
  bool dead() const { return dead_; }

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
  // while a paste waits for the clipboard. A held paste is a command
  // without a method.
  void Cmd(const std::string& method, json::Value params, Reply reply);
  void Direct(const std::string& method, json::Value params, Reply reply);

  // A page whose engine went away gets a new target on the next load.
  void Revive();

  // A load the program asked for, past what each kind records.
  void Open(CefRefPtr<CefRequest> request);
  void Write(const std::string& html, const std::string& url);
  // Loads what the page showed again on its new target: its last committed
  // address, or the program's last load when that one had not committed
  // yet or was the text shown.
  void LoadAgain();
  void PaintNotice();

  // The page's domains are switched on before anything else reaches it;
  // commands given meanwhile wait until every one has been answered, so no
  // event of a first load is missed.
  void Prepare();

  void Ready();
  // Sends the commands held, in order.
  void Flush();

  // A paste is coming: the page's commands from here on wait until the
  // engine's clipboard holds the Windows clipboard's text, taken once the
  // commands before it have been handled (chromium_input.cpp).
  void HoldForPaste();
  void StartPaste();
  // Counts an input command until it is answered (the page has handled it).
  Reply CountInput(Reply reply);
  // Runs go once the input commands sent so far are answered.
  void AfterInput(std::function<void()> go);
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

  // A window the page opens: told to the client at once when the engine
  // refuses it, else once the engine's window for it is closed.
  void WindowOpen(const json::Value& p);
  void TellPopup(const WindowOpening& w);

  void RequestPaused(const json::Value& p);

  static CefRefPtr<CefRequest> MakeRequest(const std::string& url, const json::Value& req);

  void Fulfill(const std::string& id, int status, std::string mime, const std::string& body);

  struct PendingCmd {
    std::string method;
    json::Value params;
    Reply reply;
  };

  // The last load the program asked for: a request, or a text and its address.
  struct Asked {
    CefRefPtr<CefRequest> request;
    bool text = false;
    std::string html, url;
  };

  PageHost* host_;
  std::shared_ptr<int> alive_;
  int generation_ = 0;
  bool dead_ = false, closing_ = false;
  bool told_ = false;    // the browser heard the page is gone; no document since
  bool notice_ = false;  // the frame shown says no engine serves the page
  bool focused_ = true;
  Asked asked_;
  bool asked_pending_ = false;  // nothing committed or failed since it was asked
  int lost_targets_ = 0;        // targets lost in a row since the program's last load
  int starts_ = 0;              // answers to an earlier start are stale
  bool ready_ = false;          // the page's domains are on
  std::string target_, session_;
  std::vector<PendingCmd> pending_;
  bool pasting_ = false;  // a paste waits for the clipboard; pending_ waits with it
  int inputs_ = 0;        // input commands of start inputs_start_ not answered yet
  int inputs_start_ = 0;
  std::vector<std::function<void()>> after_inputs_;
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
  std::set<int> world_contexts_;      // the contexts of the page script's world
  std::deque<WindowOpening> opened_;  // windows opened whose window hasn't come
};

}  // namespace cef_internal
