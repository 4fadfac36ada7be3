// The Chromium page engine. The engine process is started through the
// bridge script (see engine_bridge.pl) at the first page and ended with the
// runtime. Everything here runs on the UI thread except the frame decoding,
// which runs on the connection's reader thread.
#include "chromium_engine.h"

#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <map>
#include <set>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "cef_parser.h"
#include "devtools_client.h"
#include "engine_bridge_script.h"
#include "runtime_internal.h"
#include "values_internal.h"

namespace cef_internal {

namespace {

// Frames -------------------------------------------------------------------

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // BGRA
};

// The frame size a page wants: its view times the scale factor. The engine
// sends images of the view's size, which are then scaled up.
struct FrameSize {
  int width = 0, height = 0;
  float scale = 1.0f;
};

// Decodes one screencast image with WIC into want's size when the image is
// the view's size at another scale. Reader thread.
bool DecodeFrame(const std::string& bytes, const FrameSize& want, Frame* out) {
  static thread_local IWICImagingFactory* factory = nullptr;
  if (!factory) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory)))) {
      factory = nullptr;
      return false;
    }
  }
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  IWICBitmapScaler* scaler = nullptr;
  bool ok = false;
  UINT w = 0, h = 0;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(
          stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                       static_cast<DWORD>(bytes.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                 &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w && h &&
      w < 16384 && h < 16384 && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                      nullptr, 0, WICBitmapPaletteTypeCustom))) {
    IWICBitmapSource* source = converter;
    bool view_sized = want.scale != 1.0f && want.width > 0 && want.height > 0 &&
                      std::abs(static_cast<int>(w * want.scale) - want.width) <= 2 &&
                      std::abs(static_cast<int>(h * want.scale) - want.height) <= 2;
    if (view_sized && SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
        SUCCEEDED(scaler->Initialize(converter, want.width, want.height,
                                     WICBitmapInterpolationModeLinear))) {
      source = scaler;
      w = want.width;
      h = want.height;
    }
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<size_t>(w) * h);
    ok = SUCCEEDED(
        source->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(out->pixels.data())));
  }
  if (scaler) scaler->Release();
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (stream) stream->Release();
  return ok;
}

// Engine -------------------------------------------------------------------

class ChromiumPage;

std::wstring& ProfileFolder() {
  static std::wstring folder;
  return folder;
}

const char kChromiumPath[] = "/usr/bin/chromium";
const char kPerlPath[] = "/usr/bin/perl";

class Engine {
 public:
  static Engine& Get() {
    static Engine engine;
    return engine;
  }

  // The running engine, started when none runs; null when it can't start.
  DevToolsClient* Client() {
    if (client_ && !client_->closed()) return client_.get();
    client_.reset();
    std::wstring folder = ProfileFolder();
    if (folder.empty()) {
      wchar_t temp[MAX_PATH] = {};
      GetTempPathW(MAX_PATH, temp);
      folder = std::wstring(temp) + L"quorvale-engine";
    }
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    std::wstring script = folder + L"\\engine_bridge.pl";
    if (!base::CreateDirectoryTree(folder + L"\\downloads") ||
        !base::WriteFileBytes(script, kEngineBridgeScript)) {
      LOG(ERROR) << "page engine: the profile folder can't be written";
      return nullptr;
    }
    EngineLaunch launch;
    launch.perl = kPerlPath;
    launch.bridge = UnixPath(script);
    launch.chromium = kChromiumPath;
    launch.profile = UnixPath(folder);
    downloads_ = folder + L"\\downloads";
    launch.args = {"--no-first-run",
                   "--no-default-browser-check",
                   "--disable-sync",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-default-apps",
                   "--disable-extensions",
                   "--mute-audio",
                   "--password-store=basic",
                   "--use-mock-keychain",
                   "--disable-features=Translate,MediaRouter,OptimizationHints",
                   "--disable-breakpad",
                   "--disable-crash-reporter",
                   "--no-startup-window"};
    std::unique_ptr<DevToolsClient> client(new DevToolsClient());
    int generation = ++generation_;
    DevToolsClient* raw = client.get();
    bool started = client->Start(
        launch,
        [this, raw, generation](const std::string& method, const json::Value& params,
                                const std::string& session) {
          OnEvent(raw, generation, method, params, session);
        },
        [generation]() { PostMain([generation]() { Get().OnGone(generation); }); },
        [](std::function<void()> fn) { PostMain(fn); });
    if (!started) return nullptr;
    client_ = std::move(client);
    // Engine-wide settings: targets reported (for popups and titles), and
    // downloads kept in our folder until the program says where they go.
    client_->Send("Target.setDiscoverTargets", json::Value::Object().Set("discover", true), "",
                  nullptr);
    client_->Send("Browser.setDownloadBehavior",
                  json::Value::Object()
                      .Set("behavior", "allowAndName")
                      .Set("downloadPath", UnixPath(downloads_))
                      .Set("eventsEnabled", true),
                  "", nullptr);
    return client_.get();
  }

  int generation() const { return generation_; }
  const std::wstring& downloads() const { return downloads_; }
  unsigned long pid() const { return client_ ? client_->engine_pid() : 0; }

  void Shutdown() {
    if (!client_) return;
    client_->Close(3000);
    client_.reset();
    ++generation_;
  }

  int PageCount() {
    json::Value r;
    if (!client_ || !client_->Call("Target.getTargets", json::Value::Object(), "", &r, 5000))
      return -1;
    int n = 0;
    const json::Value& infos = r["targetInfos"];
    for (size_t i = 0; i < infos.size(); ++i) n += infos[i]["type"].Str() == "page";
    return n;
  }

  void Add(ChromiumPage* p) { pages_.insert(p); }
  void Remove(ChromiumPage* p);
  void BindTarget(const std::string& id, ChromiumPage* p) { targets_[id] = p; }
  void BindSession(const std::string& id, ChromiumPage* p) { sessions_[id] = p; }
  // Any thread.
  void SetFrameSize(const std::string& session, const FrameSize& size) {
    std::lock_guard<std::mutex> l(sizes_m_);
    sizes_[session] = size;
  }
  FrameSize GetFrameSize(const std::string& session) {
    std::lock_guard<std::mutex> l(sizes_m_);
    auto it = sizes_.find(session);
    return it == sizes_.end() ? FrameSize() : it->second;
  }

 private:
  void OnEvent(DevToolsClient* client, int generation, const std::string& method,
               const json::Value& params, const std::string& session);
  void Dispatch(int generation, const std::string& method, const json::Value& params,
                const std::string& session);
  void OnGone(int generation);

  std::unique_ptr<DevToolsClient> client_;
  int generation_ = 0;
  std::wstring downloads_;
  std::set<ChromiumPage*> pages_;
  std::map<std::string, ChromiumPage*> targets_, sessions_;
  std::map<std::string, ChromiumPage*> download_pages_;  // by download guid
  std::mutex sizes_m_;
  std::map<std::string, FrameSize> sizes_;  // by session, read by the reader thread
};

// A download the engine is fetching into our folder.
struct Download {
  std::string url, suggested;
};

// Pages ----------------------------------------------------------------------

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

const char* KeyName(int vk) {
  switch (vk) {
    case VK_BACK:
      return "Backspace";
    case VK_TAB:
      return "Tab";
    case VK_RETURN:
      return "Enter";
    case VK_ESCAPE:
      return "Escape";
    case VK_DELETE:
      return "Delete";
    case VK_HOME:
      return "Home";
    case VK_END:
      return "End";
    case VK_PRIOR:
      return "PageUp";
    case VK_NEXT:
      return "PageDown";
    case VK_LEFT:
      return "ArrowLeft";
    case VK_RIGHT:
      return "ArrowRight";
    case VK_UP:
      return "ArrowUp";
    case VK_DOWN:
      return "ArrowDown";
    case VK_SHIFT:
      return "Shift";
    case VK_CONTROL:
      return "Control";
    case VK_MENU:
      return "Alt";
    default:
      return nullptr;
  }
}

cef_errorcode_t ErrorFromText(const std::string& text) {
  static const struct {
    const char* text;
    cef_errorcode_t code;
  } kErrors[] = {
      {"ERR_ABORTED", ERR_ABORTED},
      {"ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
      {"ERR_TIMED_OUT", ERR_TIMED_OUT},
      {"ERR_ACCESS_DENIED", ERR_ACCESS_DENIED},
      {"ERR_CONNECTION_CLOSED", ERR_CONNECTION_CLOSED},
      {"ERR_CONNECTION_RESET", ERR_CONNECTION_RESET},
      {"ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
      {"ERR_CONNECTION_ABORTED", ERR_CONNECTION_ABORTED},
      {"ERR_CONNECTION_FAILED", ERR_CONNECTION_FAILED},
      {"ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
      {"ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
      {"ERR_ADDRESS_UNREACHABLE", ERR_ADDRESS_UNREACHABLE},
      {"ERR_INVALID_URL", ERR_INVALID_URL},
      {"ERR_UNKNOWN_URL_SCHEME", ERR_UNKNOWN_URL_SCHEME},
      {"ERR_TOO_MANY_REDIRECTS", ERR_TOO_MANY_REDIRECTS},
      {"ERR_UNSAFE_PORT", ERR_UNSAFE_PORT},
      {"ERR_CERT_COMMON_NAME_INVALID", ERR_CERT_COMMON_NAME_INVALID},
      {"ERR_CERT_DATE_INVALID", ERR_CERT_DATE_INVALID},
      {"ERR_CERT_AUTHORITY_INVALID", ERR_CERT_AUTHORITY_INVALID},
  };
  for (const auto& e : kErrors) {
    if (text.find(e.text) != std::string::npos) return e.code;
  }
  return ERR_FAILED;
}

// The reason given to the engine for a request our handlers refused.
const char* FailReason(cef_errorcode_t code) {
  switch (code) {
    case ERR_ABORTED:
      return "Aborted";
    case ERR_ACCESS_DENIED:
      return "AccessDenied";
    case ERR_INTERNET_DISCONNECTED:
      return "InternetDisconnected";
    case ERR_NAME_NOT_RESOLVED:
      return "NameNotResolved";
    case ERR_TIMED_OUT:
      return "TimedOut";
    default:
      return "Failed";
  }
}

bool IsText(const std::string& mime) {
  std::string m = LowerAscii(mime);
  return m.compare(0, 5, "text/") == 0 || m.find("javascript") != std::string::npos ||
         m.find("json") != std::string::npos || m.find("xml") != std::string::npos;
}

std::string Base64(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  return CefBase64Encode(bytes.data(), bytes.size()).ToString();
}

// Run in every document before its own scripts. What the page reports
// through its binding: focus moves ("focus:H,E",
// has a node, editable), which reach the renderer child as they do with the
// scripted engine, and title changes ("title:T"), which the engine itself
// reports late or not at all.
const char kPageBinding[] = "__quorvaleReport";
const char kPageScript[] = R"js((function () {
  if (window.__quorvaleHooked) return;
  window.__quorvaleHooked = true;
  // Drop-downs drawn by the page itself, so they show in its frames; a
  // page's own select styles still win (no specificity here).
  try {
    var sheet = new CSSStyleSheet();
    sheet.replaceSync(':where(select), :where(select)::picker(select) { appearance: base-select; }');
    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
  } catch (x) {}
  var report = window.__quorvaleReport;
  function send(text) { try { report(text); } catch (x) {} }
  var plain = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range',
               'reset', 'submit'];
  function editable(e) {
    if (!e) return false;
    if (e.isContentEditable) return true;
    if (e.disabled || e.readOnly) return false;
    if (e.tagName === 'TEXTAREA') return true;
    if (e.tagName === 'INPUT') return plain.indexOf((e.type || 'text').toLowerCase()) < 0;
    return false;
  }
  var lastFocus = '';
  function focus() {
    var e = document.activeElement;
    var has = !!e && e !== document.body && e !== document.documentElement;
    var now = (has ? '1' : '0') + ',' + (has && editable(e) ? '1' : '0');
    if (now === lastFocus) return;
    lastFocus = now;
    send('focus:' + now);
  }
  document.addEventListener('focusin', focus, true);
  document.addEventListener('focusout', function () { setTimeout(focus, 0); }, true);
  if (window !== window.top) return;
  var lastTitle = null;
  function title() {
    var t = document.title;
    if (t === lastTitle) return;
    lastTitle = t;
    send('title:' + t);
  }
  new MutationObserver(title).observe(document, {subtree: true, childList: true,
                                                 characterData: true});
  document.addEventListener('DOMContentLoaded', title);
})();)js";

const char kCursorScript[] = R"js((function (x, y) {
  var e = document.elementFromPoint(x, y);
  if (!e) return 'default';
  var c = getComputedStyle(e).cursor;
  if (c !== 'auto') return c;
  if (e.isContentEditable || e.tagName === 'TEXTAREA' || e.tagName === 'INPUT') return 'text';
  for (var a = e; a; a = a.parentElement) if (a.tagName === 'A' && a.href) return 'pointer';
  return 'default';
}))js";

class ChromiumPage : public Page {
 public:
  explicit ChromiumPage(PageHost* host) : host_(host), alive_(std::make_shared<int>(0)) {
    Engine::Get().Add(this);
  }
  ~ChromiumPage() override { Engine::Get().Remove(this); }

  const std::string& target() const { return target_; }
  const std::string& session() const { return session_; }
  int generation() const { return generation_; }

  void Start() override {
    dead_ = false;
    DevToolsClient* client = Engine::Get().Client();
    if (!client) {
      // No engine could be started: reported as one that ended at once.
      Gone(TS_ABNORMAL_TERMINATION);
      return;
    }
    generation_ = Engine::Get().generation();
    target_.clear();
    session_.clear();
    Measure();
    Root("Target.createTarget", json::Value::Object().Set("url", "about:blank"),
         [this](const json::Value& r, const std::string& error) {
           if (!error.empty()) return Gone(TS_ABNORMAL_TERMINATION);
           target_ = r["targetId"].Str();
           Engine::Get().BindTarget(target_, this);
           Root("Target.attachToTarget",
                json::Value::Object().Set("targetId", target_).Set("flatten", true),
                [this](const json::Value& r, const std::string& error) {
                  if (!error.empty()) return Gone(TS_ABNORMAL_TERMINATION);
                  session_ = r["sessionId"].Str();
                  Engine::Get().BindSession(session_, this);
                  PublishSize();
                  Prepare();
                });
         });
  }

  void Navigate(CefRefPtr<CefRequest> request) override {
    if (host_->IsClosing() || !request) return;
    std::string url = request->GetURL().ToString();
    if (url != "chrome://crash") {
      CefRefPtr<CefClient> client = host_->Client();
      CefRefPtr<CefRequestHandler> rh = client ? client->GetRequestHandler() : nullptr;
      if (rh && rh->OnBeforeBrowse(host_->Browser(), host_->MainFrame(), request, false)) return;
    }
    Revive();
    std::string engine_url = ToEngineUrl(url);
    expected_nav_ = engine_url;
    CefRefPtr<CefPostData> post = request->GetPostData();
    nav_request_ = post ? request : nullptr;
    Cmd("Page.navigate", json::Value::Object().Set("url", engine_url), nullptr);
  }

  void LoadString(const std::string& html, const std::string& url) override {
    Revive();
    std::string engine_url = ToEngineUrl(url);
    if (engine_url.compare(0, 7, "http://") == 0 || engine_url.compare(0, 8, "https://") == 0) {
      strings_[engine_url] = html;
      expected_nav_ = engine_url;
      Cmd("Page.navigate", json::Value::Object().Set("url", engine_url), nullptr);
      return;
    }
    Cmd("Page.navigate", json::Value::Object().Set("url", "about:blank"),
        [this, html](const json::Value&, const std::string&) {
          Cmd("Page.setDocumentContent",
              json::Value::Object().Set("frameId", target_).Set("html", html), nullptr);
        });
  }

  void Reload() override {
    expected_nav_ = ToEngineUrl(url_);
    Cmd("Page.reload", json::Value::Object(), nullptr);
  }
  void Stop() override { Cmd("Page.stopLoading", json::Value::Object(), nullptr); }
  // The blank page each target starts on is not part of the history.
  bool CanGoBack() override { return history_index_ > history_base_; }
  bool CanGoForward() override { return history_index_ + 1 < static_cast<int>(history_.size()); }
  void GoBack() override { Go(-1); }
  void GoForward() override { Go(1); }
  bool IsLoading() override { return loading_; }
  bool HasDocument() override { return has_document_; }
  std::string Url() override { return url_; }
  std::string Source() override {
    return Evaluate(
        "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '') + "
        "(document.documentElement ? document.documentElement.outerHTML : '')");
  }
  std::string Text() override { return Evaluate("document.body ? document.body.innerText : ''"); }
  void ExecuteJavaScript(const std::string& code) override {
    Cmd("Runtime.evaluate", json::Value::Object().Set("expression", code), nullptr);
  }
  void ViewSource() override {}

  void Resized() override {
    Measure();
    Metrics();
    if (hidden_ || !screencast_) return;
    // A running screencast keeps its old size limits and a still page sends
    // no new frame: start it again.
    Cmd("Page.stopScreencast", json::Value::Object(), nullptr);
    StartScreencast();
  }
  void Invalidate(cef_paint_element_type_t type) override {
    if (type != PET_VIEW || frame_.pixels.empty()) return;
    PaintWhole();
  }
  void SetHidden(bool hidden) override {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
      screencast_ = false;
      Cmd("Page.stopScreencast", json::Value::Object(), nullptr);
    } else {
      // A still page sends no frame on its own: the last one shows meanwhile.
      if (!frame_.pixels.empty()) PaintWhole();
      StartScreencast();
    }
  }

  void Input(const std::string& line) override {
    std::vector<std::string> w = Words(line);
    if (w.empty()) return;
    const std::string& verb = w[0];
    if (verb == "click" && w.size() >= 7) {
      int x = atoi(w[1].c_str()), y = atoi(w[2].c_str());
      uint32_t mods = strtoul(w[3].c_str(), nullptr, 10);
      int type = atoi(w[4].c_str());
      bool up = w[5] == "up";
      static const char* const kButtons[] = {"left", "middle", "right"};
      int bit = type == MBT_LEFT ? 1 : type == MBT_RIGHT ? 2 : 4;
      int buttons = Buttons(mods);
      buttons = up ? (buttons & ~bit) : (buttons | bit);
      Mouse(up ? "mouseReleased" : "mousePressed", x, y, mods,
            kButtons[type >= 0 && type <= 2 ? type : 0], buttons, atoi(w[6].c_str()));
    } else if (verb == "move" && w.size() >= 4) {
      int x = atoi(w[1].c_str()), y = atoi(w[2].c_str());
      uint32_t mods = strtoul(w[3].c_str(), nullptr, 10);
      bool leave = w.size() >= 5 && w[4] == "leave";
      if (leave) {
        x = -1;
        y = -1;
      }
      Mouse("mouseMoved", x, y, mods, "none", Buttons(mods), 0);
      if (!leave) QueryCursor(x, y);
    } else if (verb == "wheel" && w.size() >= 6) {
      json::Value p = MouseParams("mouseWheel", atoi(w[1].c_str()), atoi(w[2].c_str()),
                                  strtoul(w[3].c_str(), nullptr, 10), "none", 0, 0);
      p.Set("deltaX", -atoi(w[4].c_str()));
      p.Set("deltaY", -atoi(w[5].c_str()));
      Cmd("Input.dispatchMouseEvent", std::move(p), nullptr);
    } else if (verb == "focus" && w.size() >= 2) {
      Cmd("Emulation.setFocusEmulationEnabled", json::Value::Object().Set("enabled", w[1] == "1"),
          nullptr);
    } else if (verb == "ime-set") {
      // "ime-set <text> <from> <to> [underline]...": the text may hold spaces.
      std::string rest = line.substr(8);
      while (!rest.empty() && rest.back() == ']') {
        size_t open = rest.rfind(" [");
        if (open == std::string::npos) break;
        rest.resize(open);
      }
      size_t b = rest.rfind(' ');
      size_t a = b == std::string::npos ? std::string::npos : rest.rfind(' ', b - 1);
      if (a == std::string::npos) return;
      composition_ = rest.substr(0, a);
      Cmd("Input.imeSetComposition",
          json::Value::Object()
              .Set("text", composition_)
              .Set("selectionStart", atoi(rest.c_str() + a + 1))
              .Set("selectionEnd", atoi(rest.c_str() + b + 1)),
          nullptr);
    } else if (verb == "ime-commit") {
      composition_.clear();
      Cmd("Input.insertText",
          json::Value::Object().Set("text", line.size() > 11 ? line.substr(11) : ""), nullptr);
    } else if (verb == "ime-finish") {
      std::string text;
      text.swap(composition_);
      if (!text.empty()) Cmd("Input.insertText", json::Value::Object().Set("text", text), nullptr);
    } else if (verb == "ime-cancel") {
      composition_.clear();
      Cmd("Input.imeSetComposition",
          json::Value::Object().Set("text", "").Set("selectionStart", 0).Set("selectionEnd", 0),
          nullptr);
    } else if (verb == "edit" && w.size() >= 2) {
      std::string command = w[1] == "select-all" ? "selectAll" : w[1];
      ExecuteJavaScript("document.execCommand('" + command + "')");
    }
  }

  void Key(const CefKeyEvent& e) override {
    CefRefPtr<CefClient> client = host_->Client();
    CefRefPtr<CefKeyboardHandler> kh = client ? client->GetKeyboardHandler() : nullptr;
    bool shortcut = false;
    if (kh && kh->OnPreKeyEvent(host_->Browser(), e, nullptr, &shortcut)) return;
    if (kh && kh->OnKeyEvent(host_->Browser(), e, nullptr)) return;
    json::Value p = json::Value::Object();
    const char* type = "rawKeyDown";
    if (e.type == KEYEVENT_KEYDOWN) type = "keyDown";
    if (e.type == KEYEVENT_KEYUP) type = "keyUp";
    if (e.type == KEYEVENT_CHAR) type = "char";
    p.Set("type", type);
    p.Set("modifiers", static_cast<int>(DevToolsModifiers(e.modifiers)));
    p.Set("windowsVirtualKeyCode", e.windows_key_code);
    p.Set("nativeVirtualKeyCode", e.windows_key_code);
    if (e.is_system_key) p.Set("isSystemKey", true);
    if (e.type == KEYEVENT_CHAR) {
      std::wstring ch(1, e.character),
          unmod(1, e.unmodified_character ? e.unmodified_character : e.character);
      p.Set("text", CefString(ch).ToString());
      p.Set("unmodifiedText", CefString(unmod).ToString());
    } else if (const char* key = KeyName(e.windows_key_code)) {
      p.Set("key", key);
    }
    Cmd("Input.dispatchKeyEvent", std::move(p), nullptr);
  }

  void DragEnter(CefRefPtr<CefDragData>, cef_drag_operations_mask_t) override {
    DragOver(DRAG_OPERATION_NONE);
  }
  void DragOver(cef_drag_operations_mask_t) override {
    // Drops from outside are not passed to the engine's pages.
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    if (rh) rh->UpdateDragCursor(host_->Browser(), DRAG_OPERATION_NONE);
  }

  void Closing() override {
    closing_ = true;
    alive_.reset();
    if (!target_.empty() && !dead_) {
      DevToolsClient* client = LiveClient();
      if (client)
        client->Send("Target.closeTarget", json::Value::Object().Set("targetId", target_), "",
                     nullptr);
    }
    Engine::Get().Remove(this);
  }

  void Fail(const std::string& url, cef_errorcode_t error) override {
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (lh) lh->OnLoadError(host_->Browser(), host_->MainFrame(), error, ErrorName(error), url);
    SetLoading(false);
  }

  void ShowPopupWidget(bool, const CefRect&) override {}
  std::vector<std::string> TakeInputLog() override { return std::vector<std::string>(); }
  std::vector<std::string> TakeScripts() override { return std::vector<std::string>(); }

  // From the engine, UI thread ---------------------------------------------

  void OnEvent(const std::string& method, const json::Value& p) {
    if (closing_) return;
    if (method == "Fetch.requestPaused") {
      RequestPaused(p);
    } else if (method == "Page.frameStartedLoading") {
      if (p["frameId"].Str() == target_) SetLoading(true);
    } else if (method == "Network.requestWillBeSent") {
      if (p["type"].Str() == "Document" && p["frameId"].Str() == target_) {
        doc_request_ = p["requestId"].Str();
        doc_url_ = p["request"]["url"].Str();
        status_ = 0;
      }
    } else if (method == "Network.responseReceived") {
      if (p["requestId"].Str() == doc_request_) status_ = p["response"]["status"].Int();
    } else if (method == "Network.loadingFailed") {
      if (p["requestId"].Str() == doc_request_) DocumentFailed(p);
    } else if (method == "Page.frameNavigated") {
      const json::Value& f = p["frame"];
      if (!f.Has("parentId")) Committed(f);
    } else if (method == "Page.navigatedWithinDocument") {
      if (p["frameId"].Str() == target_) {
        url_ = FromEngineUrl(p["url"].Str());
        AddressChanged();
        RefreshHistory();
      }
    } else if (method == "Page.loadEventFired") {
      if (!load_failed_ && has_document_) {
        CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
        if (lh) lh->OnLoadEnd(host_->Browser(), host_->MainFrame(), status_ ? status_ : 200);
      }
    } else if (method == "Page.frameStoppedLoading") {
      if (p["frameId"].Str() == target_) SetLoading(false);
    } else if (method == "Runtime.consoleAPICalled") {
      Console(p);
    } else if (method == "Runtime.bindingCalled") {
      if (p["name"].Str() == kPageBinding) Reported(p["payload"].Str());
    } else if (method == "Page.windowOpen") {
      WindowOpen(p);
    } else if (method == "Page.javascriptDialogOpening") {
      // No dialogs off-screen: alerts are acknowledged, questions declined.
      Cmd("Page.handleJavaScriptDialog",
          json::Value::Object().Set("accept", p["type"].Str() == "alert"), nullptr);
    } else if (method == "Inspector.targetCrashed") {
      Gone(TS_PROCESS_CRASHED);
    }
  }

  void SetTitle(const std::string& title) {
    if (title == title_ || closing_) return;
    title_ = title;
    CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
    if (dh) dh->OnTitleChange(host_->Browser(), title_);
  }

  void OnFrame(const std::shared_ptr<Frame>& frame) {
    if (closing_ || hidden_) return;
    int w = phys_w_, h = phys_h_;
    if (w <= 0 || h <= 0) return;
    bool whole = frame_.width != w || frame_.height != h;
    std::vector<uint32_t> next(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    int cw = std::min(w, frame->width), ch = std::min(h, frame->height);
    for (int y = 0; y < ch; ++y) {
      memcpy(&next[static_cast<size_t>(y) * w],
             &frame->pixels[static_cast<size_t>(y) * frame->width], cw * 4);
    }
    CefRect dirty(0, 0, w, h);
    if (!whole) {
      int x0 = w, y0 = h, x1 = -1, y1 = -1;
      for (int y = 0; y < h; ++y) {
        const uint32_t* a = &next[static_cast<size_t>(y) * w];
        const uint32_t* b = &frame_.pixels[static_cast<size_t>(y) * w];
        if (memcmp(a, b, w * 4) == 0) continue;
        int l = 0, r = w - 1;
        while (a[l] == b[l]) ++l;
        while (a[r] == b[r]) --r;
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
        y0 = std::min(y0, y);
        y1 = y;
      }
      if (x1 < 0) return;  // nothing changed
      dirty = CefRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    frame_.width = w;
    frame_.height = h;
    frame_.pixels.swap(next);
    Paint(dirty);
  }

  // Downloads are fetched by the engine into the profile's folder; the
  // bytes then go through the runtime's own download steps (handler, path,
  // save dialog, file).
  void OnDownloadBegin(const json::Value& p) {
    std::string guid = p["guid"].Str();
    if (!DownloadHandler()) {
      Root("Browser.cancelDownload", json::Value::Object().Set("guid", guid), nullptr);
      return;
    }
    downloads_[guid] = {FromEngineUrl(p["url"].Str()), p["suggestedFilename"].Str()};
  }

  void OnDownloadProgress(const json::Value& p) {
    std::string guid = p["guid"].Str(), state = p["state"].Str();
    auto it = downloads_.find(guid);
    if (it == downloads_.end() || (state != "completed" && state != "canceled")) return;
    Download d = it->second;
    downloads_.erase(it);
    std::wstring file = Engine::Get().downloads() + L"\\" + CefString(guid).ToWString();
    std::string bytes;
    bool read = state == "completed" && base::ReadFileBytes(file, bytes);
    DeleteFileW(file.c_str());
    if (read) host_->Download(d.url, d.suggested, bytes);
  }

  // The engine went away (crashed or was killed): the browser reports its
  // renderer terminated; the next load starts a new engine.
  void Gone(cef_termination_status_t status) {
    if (dead_ || closing_) return;
    bool whole_engine = status != TS_PROCESS_CRASHED;
    if (whole_engine) dead_ = true;
    loading_ = false;
    CefRefPtr<CefClient> client = host_->Client();
    CefRefPtr<CefRequestHandler> rh = client ? client->GetRequestHandler() : nullptr;
    if (rh) rh->OnRenderProcessTerminated(host_->Browser(), status);
  }

 private:
  typedef DevToolsClient::Reply Reply;

  static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
      size_t j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      if (j > i) out.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    return out;
  }

  CefRefPtr<CefDownloadHandler> DownloadHandler() {
    CefRefPtr<CefClient> c = host_->Client();
    return c ? c->GetDownloadHandler() : nullptr;
  }

  DevToolsClient* LiveClient() {
    if (dead_ || generation_ != Engine::Get().generation()) return nullptr;
    return Engine::Get().Client();
  }

  // Replies reach us only while this page lives.
  Reply Guard(Reply reply) {
    if (!reply) return nullptr;
    std::weak_ptr<int> alive = alive_;
    return [alive, reply](const json::Value& r, const std::string& e) {
      if (alive.lock()) reply(r, e);
    };
  }

  void Root(const std::string& method, json::Value params, Reply reply) {
    DevToolsClient* client = LiveClient();
    if (client) client->Send(method, std::move(params), "", Guard(reply));
  }

  // A command to this page; held until the page's session exists.
  void Cmd(const std::string& method, json::Value params, Reply reply) {
    if (dead_ || closing_) return;
    if (!ready_) {
      pending_.push_back({method, std::move(params), reply});
      return;
    }
    Direct(method, std::move(params), reply);
  }
  void Direct(const std::string& method, json::Value params, Reply reply) {
    DevToolsClient* client = LiveClient();
    if (client && !session_.empty())
      client->Send(method, std::move(params), session_, Guard(reply));
  }

  // A page whose engine went away gets a new target on the next load.
  void Revive() {
    if (!dead_ || closing_) return;
    pending_.clear();
    ready_ = false;
    has_document_ = false;
    Start();
  }

  // The page's domains are switched on before anything else reaches it;
  // commands given meanwhile wait until every one has been answered, so no
  // event of a first load is missed.
  void Prepare() {
    std::vector<std::pair<std::string, json::Value>> steps;
    steps.push_back({"Page.enable", json::Value::Object()});
    steps.push_back({"Runtime.enable", json::Value::Object()});
    steps.push_back({"Network.enable", json::Value::Object()});
    steps.push_back(
        {"Fetch.enable",
         json::Value::Object().Set(
             "patterns", json::Value::Array().Push(json::Value::Object().Set("urlPattern", "*")))});
    steps.push_back({"Runtime.addBinding", json::Value::Object().Set("name", kPageBinding)});
    steps.push_back({"Page.addScriptToEvaluateOnNewDocument",
                     json::Value::Object().Set("source", kPageScript)});
    steps.push_back(
        {"Emulation.setFocusEmulationEnabled", json::Value::Object().Set("enabled", true)});
    if (host_->Transparent()) {
      json::Value clear = json::Value::Object().Set("r", 0).Set("g", 0).Set("b", 0).Set("a", 0);
      steps.push_back({"Emulation.setDefaultBackgroundColorOverride",
                       json::Value::Object().Set("color", clear)});
    }
    steps.push_back({"Emulation.setDeviceMetricsOverride", MetricsParams()});
    if (!hidden_) {
      screencast_ = true;
      steps.push_back({"Page.startScreencast", ScreencastParams()});
    }
    auto left = std::make_shared<size_t>(steps.size());
    for (auto& step : steps) {
      Direct(step.first, std::move(step.second),
             [this, left](const json::Value&, const std::string&) {
               if (--*left == 0) Ready();
             });
    }
  }

  void Ready() {
    ready_ = true;
    std::vector<PendingCmd> queued;
    queued.swap(pending_);
    for (auto& c : queued) Cmd(c.method, std::move(c.params), c.reply);
  }

  void Measure() {
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    CefRect view(0, 0, 800, 600);
    float scale = 1.0f;
    if (rh) {
      rh->GetViewRect(host_->Browser(), view);
      CefScreenInfo info;
      if (rh->GetScreenInfo(host_->Browser(), info) && info.device_scale_factor > 0)
        scale = info.device_scale_factor;
    }
    css_w_ = std::max(1, view.width);
    css_h_ = std::max(1, view.height);
    scale_ = scale;
    // Single precision before the floor, as the runtime's embedders compute.
    volatile float sw = static_cast<float>(view.width) * scale;
    volatile float sh = static_cast<float>(view.height) * scale;
    phys_w_ = static_cast<int>(sw);
    phys_h_ = static_cast<int>(sh);
    PublishSize();
  }

  void PublishSize() {
    if (session_.empty()) return;
    FrameSize size;
    size.width = phys_w_;
    size.height = phys_h_;
    size.scale = scale_;
    Engine::Get().SetFrameSize(session_, size);
  }

  // The layout at the view size and the page's pixel ratio at the scale.
  json::Value MetricsParams() {
    return json::Value::Object()
        .Set("width", css_w_)
        .Set("height", css_h_)
        .Set("deviceScaleFactor", static_cast<double>(scale_))
        .Set("mobile", false);
  }
  void Metrics() { Cmd("Emulation.setDeviceMetricsOverride", MetricsParams(), nullptr); }

  json::Value ScreencastParams() {
    return json::Value::Object()
        .Set("format", "png")
        .Set("maxWidth", std::max(1, phys_w_))
        .Set("maxHeight", std::max(1, phys_h_))
        .Set("everyNthFrame", 1);
  }
  void StartScreencast() {
    screencast_ = true;
    Cmd("Page.startScreencast", ScreencastParams(), nullptr);
  }

  void Paint(const CefRect& dirty) {
    CefRefPtr<CefRenderHandler> rh = host_->RenderHandler();
    if (!rh || frame_.pixels.empty()) return;
    CefRenderHandler::RectList rects(1, dirty);
    rh->OnPaint(host_->Browser(), PET_VIEW, rects, frame_.pixels.data(), frame_.width,
                frame_.height);
  }
  void PaintWhole() { Paint(CefRect(0, 0, frame_.width, frame_.height)); }

  json::Value MouseParams(const char* type, int x, int y, uint32_t mods, const char* button,
                          int buttons, int clicks) {
    json::Value p = json::Value::Object();
    p.Set("type", type).Set("x", x).Set("y", y);
    p.Set("modifiers", static_cast<int>(DevToolsModifiers(mods)));
    p.Set("button", button).Set("buttons", buttons);
    if (clicks) p.Set("clickCount", clicks);
    return p;
  }
  void Mouse(const char* type, int x, int y, uint32_t mods, const char* button, int buttons,
             int clicks) {
    Cmd("Input.dispatchMouseEvent", MouseParams(type, x, y, mods, button, buttons, clicks),
        nullptr);
  }

  // The computed cursor under the mouse, asked once at a time.
  void QueryCursor(int x, int y) {
    cursor_x_ = x;
    cursor_y_ = y;
    if (cursor_asking_) return;
    cursor_asking_ = true;
    std::string expr =
        std::string(kCursorScript) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    Cmd("Runtime.evaluate",
        json::Value::Object().Set("expression", expr).Set("returnByValue", true),
        [this, x, y](const json::Value& r, const std::string&) {
          cursor_asking_ = false;
          std::string c = r["result"]["value"].Str();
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

  std::string Evaluate(const std::string& expr) {
    DevToolsClient* client = LiveClient();
    if (!client || session_.empty()) return std::string();
    json::Value r;
    if (!client->Call("Runtime.evaluate",
                      json::Value::Object().Set("expression", expr).Set("returnByValue", true),
                      session_, &r, 5000)) {
      return std::string();
    }
    return r["result"]["value"].Str();
  }

  void Go(int delta) {
    int index = history_index_ + delta;
    if (index < history_base_ || index >= static_cast<int>(history_.size())) return;
    expected_nav_ = history_[index].second;
    Cmd("Page.navigateToHistoryEntry", json::Value::Object().Set("entryId", history_[index].first),
        nullptr);
  }

  void RefreshHistory() {
    Cmd("Page.getNavigationHistory", json::Value::Object(),
        [this](const json::Value& r, const std::string& error) {
          if (!error.empty()) return;
          history_.clear();
          const json::Value& entries = r["entries"];
          for (size_t i = 0; i < entries.size(); ++i)
            history_.push_back({entries[i]["id"].Int(), entries[i]["url"].Str()});
          history_index_ = r["currentIndex"].Int();
          history_base_ = !history_.empty() && history_[0].second == "about:blank" ? 1 : 0;
        });
  }

  void SetLoading(bool loading) {
    if (loading == loading_) return;
    loading_ = loading;
    if (loading) load_failed_ = false;
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (lh) lh->OnLoadingStateChange(host_->Browser(), loading, CanGoBack(), CanGoForward());
  }

  void AddressChanged() {
    CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
    if (dh) dh->OnAddressChange(host_->Browser(), host_->MainFrame(), url_);
  }

  void Committed(const json::Value& frame) {
    if (frame.Has("unreachableUrl")) {
      // An error page for a failed load: the load error was reported.
      url_ = FromEngineUrl(frame["unreachableUrl"].Str());
      AddressChanged();
      return;
    }
    std::string url = frame["url"].Str();
    if (frame.Has("urlFragment")) url += frame["urlFragment"].Str();
    url_ = FromEngineUrl(url);
    if (has_document_) host_->ToRenderer(kContextReleased, std::string());
    has_document_ = true;
    AddressChanged();
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (lh) lh->OnLoadStart(host_->Browser(), host_->MainFrame(), TT_EXPLICIT);
    host_->ToRenderer(kContextCreated, std::string());
    RefreshHistory();
  }

  void DocumentFailed(const json::Value& p) {
    std::string text = p["errorText"].Str();
    cef_errorcode_t code = ErrorFromText(text);
    auto it = refused_.find(p["requestId"].Str());
    if (it != refused_.end()) {
      code = it->second;
      refused_.erase(it);
    }
    load_failed_ = true;
    CefRefPtr<CefLoadHandler> lh = host_->LoadHandler();
    if (lh)
      lh->OnLoadError(host_->Browser(), host_->MainFrame(), code, ErrorName(code),
                      FromEngineUrl(doc_url_));
  }

  void Console(const json::Value& p) {
    std::string message;
    const json::Value& args = p["args"];
    for (size_t i = 0; i < args.size(); ++i) {
      const json::Value& a = args[i];
      std::string part;
      const json::Value& v = a["value"];
      if (v.type() == json::Value::kString)
        part = v.Str();
      else if (a.Has("description"))
        part = a["description"].Str();
      else if (v.type() != json::Value::kNull || a.Has("value"))
        part = v.Write();
      else
        part = a["type"].Str();
      if (i) message += ' ';
      message += part;
    }
    const json::Value& top = p["stackTrace"]["callFrames"][size_t{0}];
    std::string source = FromEngineUrl(top["url"].Str());
    int line = top.IsNull() ? 0 : top["lineNumber"].Int() + 1;
    CefRefPtr<CefDisplayHandler> dh = host_->DisplayHandler();
    if (dh) dh->OnConsoleMessage(host_->Browser(), message, source, line);
  }

  void Reported(const std::string& payload) {
    if (payload.compare(0, 6, "title:") == 0) {
      // An untitled page is named after its address, as Chromium does.
      std::string title = payload.substr(6);
      SetTitle(title.empty() ? url_ : title);
      return;
    }
    if (payload.compare(0, 6, "focus:") != 0) return;
    Writer w;
    w.I32(payload.size() > 6 && payload[6] == '1' ? 1 : 0);
    w.I32(payload.size() > 8 && payload[8] == '1' ? 1 : 0);
    host_->ToRenderer(kFocusNode, w.out);
  }

  void WindowOpen(const json::Value& p) {
    CefRefPtr<CefClient> c = host_->Client();
    CefRefPtr<CefLifeSpanHandler> lsh = c ? c->GetLifeSpanHandler() : nullptr;
    if (!lsh) return;
    CefPopupFeatures features;
    CefWindowInfo info;
    CefRefPtr<CefClient> client = c;
    CefBrowserSettings settings;
    bool no_js = false;
    cef_window_open_disposition_t disposition =
        p["windowFeatures"].size() ? WOD_NEW_POPUP : WOD_NEW_FOREGROUND_TAB;
    // The engine's own window is closed whatever the answer: pages of this
    // runtime live only in the program's views.
    lsh->OnBeforePopup(host_->Browser(), host_->MainFrame(), FromEngineUrl(p["url"].Str()),
                       p["windowName"].Str(), disposition, p["userGesture"].Bool(), features, info,
                       client, settings, &no_js);
  }

  void RequestPaused(const json::Value& p) {
    std::string id = p["requestId"].Str();
    const json::Value& req = p["request"];
    std::string url = req["url"].Str();
    bool main_document = p["resourceType"].Str() == "Document" && p["frameId"].Str() == target_;
    std::string original = FromEngineUrl(url);
    bool carried = url.compare(0, 7, "http://") == 0 && original != url;
    CefRefPtr<CefRequest> request;
    if (main_document) {
      auto s = strings_.find(url);
      if (s != strings_.end()) {
        std::string html = s->second;
        strings_.erase(s);
        expected_nav_.clear();
        Fulfill(id, 200, "text/html", html);
        return;
      }
      if (url == expected_nav_ && nav_request_) request = nav_request_;
      if (url != expected_nav_) {
        // Started by the page (a link, a form, a script): the program may
        // refuse it as it does its own loads.
        CefRefPtr<CefRequest> asked = MakeRequest(original, req);
        CefRefPtr<CefClient> client = host_->Client();
        CefRefPtr<CefRequestHandler> rh = client ? client->GetRequestHandler() : nullptr;
        if (rh && rh->OnBeforeBrowse(host_->Browser(), host_->MainFrame(), asked, false)) {
          Cmd("Fetch.failRequest",
              json::Value::Object().Set("requestId", id).Set("errorReason", "Aborted"), nullptr);
          return;
        }
        request = asked;
      }
      expected_nav_.clear();
      nav_request_ = nullptr;
    }
    std::string scheme = LowerAscii(original.substr(0, original.find(':')));
    if (!carried && scheme != "http" && scheme != "https") {
      Cmd("Fetch.continueRequest", json::Value::Object().Set("requestId", id), nullptr);
      return;
    }
    if (!request) request = MakeRequest(original, req);
    std::string network_id = p["networkId"].Str();
    std::weak_ptr<int> alive = alive_;
    host_->Fetch(request, [this, alive, id, carried, network_id](const FetchResult& r) {
      if (!alive.lock() || closing_) return;
      if (r.error == ERR_INTERNET_DISCONNECTED && !carried) {
        // None of our handlers wanted it: the engine loads it itself.
        Cmd("Fetch.continueRequest", json::Value::Object().Set("requestId", id), nullptr);
      } else if (r.error != ERR_NONE) {
        if (!network_id.empty()) refused_[network_id] = r.error;
        Cmd("Fetch.failRequest",
            json::Value::Object().Set("requestId", id).Set("errorReason", FailReason(r.error)),
            nullptr);
      } else {
        Fulfill(id, r.status ? r.status : 200, r.mime_type, r.body);
      }
    });
  }

  static CefRefPtr<CefRequest> MakeRequest(const std::string& url, const json::Value& req) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    CefRequest::HeaderMap headers;
    const json::Value& h = req["headers"];
    for (size_t i = 0; i < h.keys().size(); ++i) {
      headers.insert({h.keys()[i], h[h.keys()[i].c_str()].Str()});
    }
    CefRefPtr<CefPostData> post;
    const json::Value& entries = req["postDataEntries"];
    if (entries.size()) {
      post = CefPostData::Create();
      for (size_t i = 0; i < entries.size(); ++i) {
        CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(entries[i]["bytes"].Str());
        CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
        if (bytes && bytes->GetSize()) {
          std::string data(bytes->GetSize(), '\0');
          bytes->GetData(&data[0], data.size(), 0);
          e->SetToBytes(data.size(), data.data());
        }
        post->AddElement(e);
      }
    } else if (req.Has("postData")) {
      post = CefPostData::Create();
      CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
      const std::string& data = req["postData"].Str();
      e->SetToBytes(data.size(), data.data());
      post->AddElement(e);
    }
    std::string method = req["method"].Str();
    request->Set(url, method.empty() ? "GET" : method, post, headers);
    return request;
  }

  void Fulfill(const std::string& id, int status, std::string mime, const std::string& body) {
    if (mime.empty()) mime = "text/html";
    bool text = IsText(mime);
    std::string content_type = mime;
    if (text && LowerAscii(mime).find("charset") == std::string::npos)
      content_type += "; charset=utf-8";
    json::Value headers = json::Value::Array().Push(
        json::Value::Object().Set("name", "Content-Type").Set("value", content_type));
    Cmd("Fetch.fulfillRequest",
        json::Value::Object()
            .Set("requestId", id)
            .Set("responseCode", status)
            .Set("responseHeaders", std::move(headers))
            .Set("body", Base64(text ? RewriteSchemeReferences(body) : body)),
        nullptr);
  }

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
  std::map<std::string, cef_errorcode_t> refused_;
  std::vector<std::pair<int, std::string>> history_;
  int history_index_ = -1, history_base_ = 0;
  std::string composition_;
  bool cursor_asking_ = false;
  int cursor_x_ = 0, cursor_y_ = 0;
  cef_cursor_type_t cursor_ = CT_POINTER;
  std::map<std::string, Download> downloads_;
};

void Engine::Remove(ChromiumPage* p) {
  pages_.erase(p);
  for (auto it = targets_.begin(); it != targets_.end();)
    it = it->second == p ? targets_.erase(it) : std::next(it);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second == p) {
      std::lock_guard<std::mutex> l(sizes_m_);
      sizes_.erase(it->first);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = download_pages_.begin(); it != download_pages_.end();)
    it = it->second == p ? download_pages_.erase(it) : std::next(it);
}

// Reader thread: frames are acknowledged and decoded here; everything else
// goes to the UI thread.
void Engine::OnEvent(DevToolsClient* client, int generation, const std::string& method,
                     const json::Value& params, const std::string& session) {
  if (method == "Page.screencastFrame") {
    client->Send("Page.screencastFrameAck",
                 json::Value::Object().Set("sessionId", params["sessionId"].Int()), session,
                 nullptr);
    CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(params["data"].Str());
    if (!bytes) return;
    std::string data(bytes->GetSize(), '\0');
    if (!data.empty()) bytes->GetData(&data[0], data.size(), 0);
    auto frame = std::make_shared<Frame>();
    if (!DecodeFrame(data, GetFrameSize(session), frame.get())) return;
    PostMain([generation, session, frame]() {
      Engine& e = Get();
      if (generation != e.generation_) return;
      auto it = e.sessions_.find(session);
      if (it != e.sessions_.end()) it->second->OnFrame(frame);
    });
    return;
  }
  PostMain([generation, method, params, session]() {
    Get().Dispatch(generation, method, params, session);
  });
}

void Engine::Dispatch(int generation, const std::string& method, const json::Value& params,
                      const std::string& session) {
  if (generation != generation_) return;
  if (!session.empty()) {
    auto it = sessions_.find(session);
    if (it != sessions_.end()) it->second->OnEvent(method, params);
    return;
  }
  if (method == "Target.targetCreated") {
    const json::Value& info = params["targetInfo"];
    // A window a page opened: the program decided in OnBeforePopup, and
    // its pages live only in the program's own views.
    if (info["type"].Str() == "page" && targets_.count(info["openerId"].Str()) && client_) {
      client_->Send("Target.closeTarget",
                    json::Value::Object().Set("targetId", info["targetId"].Str()), "", nullptr);
    }
  } else if (method == "Browser.downloadWillBegin") {
    auto it = targets_.find(params["frameId"].Str());
    ChromiumPage* page =
        it != targets_.end() ? it->second : (pages_.empty() ? nullptr : *pages_.begin());
    if (page) {
      download_pages_[params["guid"].Str()] = page;
      page->OnDownloadBegin(params);
    } else if (client_) {
      client_->Send("Browser.cancelDownload",
                    json::Value::Object().Set("guid", params["guid"].Str()), "", nullptr);
    }
  } else if (method == "Browser.downloadProgress") {
    auto it = download_pages_.find(params["guid"].Str());
    if (it != download_pages_.end() && pages_.count(it->second)) {
      it->second->OnDownloadProgress(params);
    }
    std::string state = params["state"].Str();
    if (state == "completed" || state == "canceled") download_pages_.erase(params["guid"].Str());
  }
}

void Engine::OnGone(int generation) {
  if (generation != generation_) return;
  LOG(ERROR) << "page engine: chromium ended";
  client_.reset();
  ++generation_;
  std::vector<ChromiumPage*> pages(pages_.begin(), pages_.end());
  for (ChromiumPage* p : pages) {
    if (pages_.count(p)) p->Gone(TS_PROCESS_WAS_KILLED);
  }
  targets_.clear();
  sessions_.clear();
}

}  // namespace

bool ChromiumAvailable(std::string* why) {
  if (UnixPath(L"C:\\").empty()) {
    *why = "not running under Wine (an installed Chromium-family browser is not looked for)";
    return false;
  }
  std::wstring chromium = DosPath(kChromiumPath), perl = DosPath(kPerlPath);
  if (chromium.empty() || GetFileAttributesW(chromium.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *why = std::string("no ") + kChromiumPath;
    return false;
  }
  if (perl.empty() || GetFileAttributesW(perl.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *why = std::string("no ") + kPerlPath + " for the start-up bridge";
    return false;
  }
  *why = std::string("found ") + kChromiumPath;
  return true;
}

void SetChromiumProfileFolder(const std::wstring& folder) { ProfileFolder() = folder; }

namespace {
bool g_chromium_chosen = false;
}  // namespace

void ChoosePageEngine(const CefSettings& settings) {
  wchar_t forced[32] = {};
  GetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", forced, 32);
  std::string why;
  if (wcscmp(forced, L"scripted") == 0) {
    g_chromium_chosen = false;
    LOG(INFO) << "page engine: scripted (QUORVALE_PAGE_ENGINE=scripted)";
    return;
  }
  g_chromium_chosen = ChromiumAvailable(&why);
  if (!g_chromium_chosen) {
    LOG(INFO) << "page engine: scripted (" << why << ")";
    return;
  }
  std::wstring cache = settings.cache_path.ToWString();
  while (!cache.empty() && (cache.back() == L'\\' || cache.back() == L'/')) cache.pop_back();
  SetChromiumProfileFolder(cache.empty() ? std::wstring() : cache + L"\\engine");
  LOG(INFO) << "page engine: chromium (" << why << ")";
}

bool ChromiumChosen() { return g_chromium_chosen; }

std::unique_ptr<Page> CreateChromiumPage(PageHost* host) {
  return std::unique_ptr<Page>(new ChromiumPage(host));
}

void ShutdownChromiumEngine() { Engine::Get().Shutdown(); }

unsigned long ChromiumEnginePid() { return Engine::Get().pid(); }

int ChromiumPageCount() { return Engine::Get().PageCount(); }

}  // namespace cef_internal
