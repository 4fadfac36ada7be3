// Input to a Chromium page: mouse, keys, IME, edit commands and drags from
// other programs as the engine's input events; the cursor is the computed
// one under the mouse.
#include <windows.h>

#include "base/string_util.h"
#include "chromium_clipboard.h"
#include "chromium_keys.h"
#include "chromium_page.h"

namespace cef_internal {

namespace {

uint32_t DevToolsModifiers(uint32_t flags) {
  uint32_t m = 0;
  if (flags & EVENTFLAG_ALT_DOWN) m |= 1;
  if (flags & EVENTFLAG_CONTROL_DOWN) m |= 2;
  if (flags & EVENTFLAG_COMMAND_DOWN) m |= 4;
  if (flags & EVENTFLAG_SHIFT_DOWN) m |= 8;
  return m;
}

int Buttons(uint32_t flags) {
  int b = 0;
  if (flags & EVENTFLAG_LEFT_MOUSE_BUTTON) b |= 1;
  if (flags & EVENTFLAG_RIGHT_MOUSE_BUTTON) b |= 2;
  if (flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON) b |= 4;
  return b;
}

const char kCursorScript[] = R"js((function (x, y) {
  var e = document.elementFromPoint(x, y);
  if (!e) return 'default';
  var c = getComputedStyle(e).cursor;
  if (c !== 'auto') return c;
  if (e.isContentEditable || e.tagName === 'TEXTAREA' || e.tagName === 'INPUT') return 'text';
  for (var a = e; a; a = a.parentElement) if (a.tagName === 'A' && a.href) return 'pointer';
  return 'default';
}))js";

// The keys a page's editing takes as a paste: Ctrl+V, Ctrl+Shift+V (as
// plain text) and Shift+Insert.
bool PasteKey(const CefKeyEvent& e) {
  if (e.type != KEYEVENT_RAWKEYDOWN && e.type != KEYEVENT_KEYDOWN) return false;
  const uint32_t mods = e.modifiers & (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN |
                                       EVENTFLAG_ALT_DOWN | EVENTFLAG_COMMAND_DOWN);
  if (e.windows_key_code == 'V')
    return mods == EVENTFLAG_CONTROL_DOWN ||
           mods == (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN);
  return e.windows_key_code == VK_INSERT && mods == EVENTFLAG_SHIFT_DOWN;
}

}  // namespace

void ChromiumPage::MouseClick(const CefMouseEvent& e, cef_mouse_button_type_t type, bool up,
                              int count) {
  static const char* const kButtons[] = {"left", "middle", "right"};
  int bit = type == MBT_LEFT ? 1 : type == MBT_RIGHT ? 2 : 4;
  int buttons = Buttons(e.modifiers);
  buttons = up ? (buttons & ~bit) : (buttons | bit);
  Mouse(up ? "mouseReleased" : "mousePressed", e.x, e.y, e.modifiers,
        kButtons[type >= 0 && type <= 2 ? type : 0], buttons, count);
}

void ChromiumPage::MouseMove(const CefMouseEvent& e, bool leave) {
  int x = leave ? -1 : e.x, y = leave ? -1 : e.y;
  Mouse("mouseMoved", x, y, e.modifiers, "none", Buttons(e.modifiers), 0);
  if (!leave) QueryCursor(x, y);
}

void ChromiumPage::MouseWheel(const CefMouseEvent& e, int dx, int dy) {
  json::Value p = MouseParams("mouseWheel", e.x, e.y, e.modifiers, "none", 0, 0);
  p["deltaX"] = -dx;
  p["deltaY"] = -dy;
  Cmd("Input.dispatchMouseEvent", std::move(p), nullptr);
}

void ChromiumPage::Focus(bool focused) {
  focused_ = focused;  // a page that comes back on a new target keeps it
  Cmd("Emulation.setFocusEmulationEnabled", json::Value{{"enabled", focused}}, nullptr);
}

void ChromiumPage::ImeSetComposition(const std::string& text,
                                     const std::vector<CefCompositionUnderline>&,
                                     const CefRange& selection) {
  composition_ = text;
  Cmd("Input.imeSetComposition",
      json::Value{{"text", composition_},
                  {"selectionStart", static_cast<int>(selection.from)},
                  {"selectionEnd", static_cast<int>(selection.to)}},
      nullptr);
}

void ChromiumPage::ImeCommitText(const std::string& text) {
  composition_.clear();
  Cmd("Input.insertText", json::Value{{"text", text}}, nullptr);
}

void ChromiumPage::ImeFinishComposing() {
  std::string text;
  text.swap(composition_);
  if (!text.empty()) Cmd("Input.insertText", json::Value{{"text", text}}, nullptr);
}

void ChromiumPage::ImeCancelComposition() {
  composition_.clear();
  Cmd("Input.imeSetComposition",
      json::Value{{"text", ""}, {"selectionStart", 0}, {"selectionEnd", 0}}, nullptr);
}

void ChromiumPage::Edit(EditCommand command) {
  switch (command) {
    case EditCommand::kCut:
      return EditorCommand("cut");
    case EditCommand::kCopy:
      return EditorCommand("copy");
    case EditCommand::kPaste:
      HoldForPaste();
      return EditorCommand("paste");
    default:
      break;
  }
  static const char* const kCommands[] = {"undo",  "redo",   "cut",      "copy",
                                          "paste", "delete", "selectAll"};
  ExecuteJavaScript(std::string("document.execCommand('") + kCommands[static_cast<int>(command)] +
                    "')");
}

// The engine takes its editing commands only with a key event: a press and
// release of no key carries them. A press is also what lets the page read
// the clipboard for a paste (the engine wants the user at work).
void ChromiumPage::EditorCommand(const char* name) {
  Cmd("Input.dispatchKeyEvent",
      json::Value{{"type", "rawKeyDown"}, {"commands", json::Value::array({name})}}, nullptr);
  Cmd("Input.dispatchKeyEvent", json::Value{{"type", "keyUp"}}, nullptr);
}

void ChromiumPage::HoldForPaste() {
  // Behind every command given before it.
  if (!ready_ || pasting_ || !pending_.empty()) {
    pending_.push_back({std::string(), json::Value(), nullptr});
    return;
  }
  StartPaste();
}

void ChromiumPage::StartPaste() {
  pasting_ = true;
  std::weak_ptr<int> alive = alive_;
  BeforePaste(
      [this, alive](std::function<void()> go) {
        if (alive.lock()) AfterInput(go);
      },
      [this, alive]() {
        if (!alive.lock()) return;
        pasting_ = false;
        if (ready_) Flush();
      });
}

// A copy the page was given before a paste has reached the engine's
// clipboard once its input command is answered.
ChromiumPage::Reply ChromiumPage::CountInput(Reply reply) {
  if (inputs_start_ != starts_) {
    // A new target: the old one's answers may never come.
    inputs_start_ = starts_;
    inputs_ = 0;
  }
  ++inputs_;
  const int start = starts_;
  return [this, start, reply](const json::Value& r, const std::string& error) {
    if (start == inputs_start_ && --inputs_ == 0) {
      std::vector<std::function<void()>> go;
      go.swap(after_inputs_);
      for (auto& f : go) f();
    }
    if (reply) reply(r, error);
  };
}

void ChromiumPage::AfterInput(std::function<void()> go) {
  if (inputs_start_ == starts_ && inputs_ > 0) return after_inputs_.push_back(go);
  std::vector<std::function<void()>> stale;
  stale.swap(after_inputs_);
  for (auto& f : stale) f();
  go();
}

void ChromiumPage::Key(const CefKeyEvent& e) {
  std::wstring text;
  if (e.type == KEYEVENT_CHAR) {
    // A character beyond the basic plane comes as two character events, one
    // per half (with key events between them when typed as a packet): the
    // first half waits for the second.
    if (base::IsHighSurrogate(e.character)) {
      high_surrogate_ = e.character;
      return;
    }
    if (high_surrogate_ && base::IsLowSurrogate(e.character)) text.assign(1, high_surrogate_);
    text.append(1, e.character);
    high_surrogate_ = 0;
  }
  json::Value p = KeyEventParams(e, text);
  p["modifiers"] = static_cast<int>(DevToolsModifiers(e.modifiers));
  if (PasteKey(e)) HoldForPaste();
  Cmd("Input.dispatchKeyEvent", std::move(p), nullptr);
}

namespace {

// One kind of a drag's data, when it has any, with its companion member
// (base address, link title) when that has a value.
void AddDragItem(json::Value* items, const char* mime_type, const CefString& data,
                 const char* extra = nullptr, const CefString& extra_value = CefString()) {
  std::string value = data.ToString();
  if (value.empty()) return;
  json::Value item{{"mimeType", mime_type}, {"data", value}};
  std::string more = extra_value.ToString();
  if (extra && !more.empty()) item[extra] = more;
  items->push_back(std::move(item));
}

}  // namespace

json::Value EngineDragData(CefRefPtr<CefDragData> data) {
  json::Value items = json::Value::array();
  AddDragItem(&items, "text/plain", data->GetFragmentText());
  AddDragItem(&items, "text/html", data->GetFragmentHtml(), "baseURL", data->GetFragmentBaseURL());
  AddDragItem(&items, "text/uri-list", data->GetLinkURL(), "title", data->GetLinkTitle());
  json::Value out{{"items", std::move(items)}};
  std::vector<CefString> paths;
  json::Value files = json::Value::array();
  data->GetFilePaths(paths);
  for (const CefString& path : paths) {
    std::string unix_path = UnixPath(path.ToWString());
    if (!unix_path.empty()) files.push_back(unix_path);
  }
  if (!files.empty()) out["files"] = std::move(files);
  return out;
}

void ChromiumPage::DragEnter(CefRefPtr<CefDragData> data, const CefMouseEvent& e,
                             cef_drag_operations_mask_t allowed) {
  drag_ = json::Value();
  DragCursor(DRAG_OPERATION_NONE);
  CefRefPtr<CefClient> client = host_->Client();
  CefRefPtr<CefDragHandler> dh = client ? client->GetDragHandler() : nullptr;
  if (!data || (dh && dh->OnDragEnter(host_->Browser(), data, allowed))) return;
  drag_ = EngineDragData(data);
  Drag("dragEnter", e, allowed);
}

void ChromiumPage::DragOver(const CefMouseEvent& e, cef_drag_operations_mask_t allowed) {
  if (drag_.is_null()) return DragCursor(DRAG_OPERATION_NONE);
  Drag("dragOver", e, allowed);
}

// A drag that left or dropped takes nothing more: the next one starts
// without the last one's answer.
void ChromiumPage::DragLeave() {
  if (drag_.is_null()) return;
  // The engine's cancel alone tells the page nothing: the drag first moves
  // off the view, which the page sees as the drag leaving it.
  CefMouseEvent off;
  off.x = off.y = -1;
  Drag("dragOver", off, drag_allowed_);
  Drag("dragCancel", off, drag_allowed_);
  drag_ = json::Value();
  DragCursor(DRAG_OPERATION_NONE);
}

void ChromiumPage::Drop(const CefMouseEvent& e) {
  if (drag_.is_null()) return;
  Drag("drop", e, drag_allowed_);
  drag_ = json::Value();
  DragCursor(DRAG_OPERATION_NONE);
}

void ChromiumPage::DragAnswered(int operation) {
  if (!drag_.is_null())
    DragCursor(static_cast<cef_drag_operations_mask_t>(operation & drag_allowed_));
}

void ChromiumPage::Drag(const char* type, const CefMouseEvent& e,
                        cef_drag_operations_mask_t allowed) {
  drag_allowed_ = allowed;
  json::Value data = drag_;
  data["dragOperationsMask"] =
      static_cast<int>(allowed & (DRAG_OPERATION_COPY | DRAG_OPERATION_LINK | DRAG_OPERATION_MOVE));
  Cmd("Input.dispatchDragEvent",
      json::Value{{"type", type},
                  {"x", e.x},
                  {"y", e.y},
                  {"modifiers", static_cast<int>(DevToolsModifiers(e.modifiers))},
                  {"data", std::move(data)}},
      nullptr);
}

void ChromiumPage::DragCursor(cef_drag_operations_mask_t op) {
  CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
  if (rh) rh->UpdateDragCursor(host_->Browser(), op);
}

json::Value ChromiumPage::MouseParams(const char* type, int x, int y, uint32_t mods,
                                      const char* button, int buttons, int clicks) {
  json::Value p = json::Value::object();
  p["type"] = type;
  p["x"] = x;
  p["y"] = y;
  p["modifiers"] = static_cast<int>(DevToolsModifiers(mods));
  p["button"] = button;
  p["buttons"] = buttons;
  if (clicks) p["clickCount"] = clicks;
  return p;
}

void ChromiumPage::Mouse(const char* type, int x, int y, uint32_t mods, const char* button,
                         int buttons, int clicks) {
  Cmd("Input.dispatchMouseEvent", MouseParams(type, x, y, mods, button, buttons, clicks), nullptr);
}

void ChromiumPage::QueryCursor(int x, int y) {
  cursor_x_ = x;
  cursor_y_ = y;
  if (cursor_asking_) return;
  cursor_asking_ = true;
  std::string expr =
      std::string(kCursorScript) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  Cmd("Runtime.evaluate", json::Value{{"expression", expr}, {"returnByValue", true}},
      [this, x, y](const json::Value& r, const std::string&) {
        cursor_asking_ = false;
        std::string c = json::Str(json::At(r, "result"), "value");
        cef_cursor_type_t type = CT_POINTER;
        const wchar_t* id = IDC_ARROW;
        if (c == "pointer") {
          type = CT_HAND;
          id = IDC_HAND;
        } else if (c == "text") {
          type = CT_IBEAM;
          id = IDC_IBEAM;
        }
        if (type != cursor_) {
          cursor_ = type;
          CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
          if (rh)
            rh->OnCursorChange(host_->Browser(), LoadCursorW(nullptr, id), type, CefCursorInfo());
        }
        if (cursor_x_ != x || cursor_y_ != y) QueryCursor(cursor_x_, cursor_y_);
      });
}

}  // namespace cef_internal
