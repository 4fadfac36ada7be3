// Drops from other programs into a page of the real engine, through the
// webview's OLE drop target, and the trust of the page script's reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "browserless_host.h"
#include "cef_app.h"
#include "cef_parser.h"
#include "cef_pump.h"
#include "engine_runtime.h"
#include "osr_dragdrop_win.h"
#include "page_access.h"
#include "recording_client.h"
#include "src/chromium_engine.h"
#include "src/chromium_page.h"
#include "src/devtools_client.h"
#include "src/engine.h"
#include "test_util.h"

namespace {

using testutil::PumpUntil;

// Every OLE effect a drag source can offer; the tests pass it as the allowed set unless a step
// narrows it, as with copy and link only.
const DWORD kAllEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// Records the drag cursor the page's answers give; may refuse drags the
// way a program's drag handler does.
class DropClient : public testutil::RecordingClient, public CefDragHandler {
 public:
  // CEF sends drag callbacks to the object returned here, so the same refcounted client both
  // records console lines and decides whether drags are refused.
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  // Returning true cancels the drag in CEF, so setting refuse before DragEnter makes the program's
  // handler turn the drag down before the page sees it.
  bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>,
                   cef_drag_operations_mask_t) override {
    return refuse;
  }
  // CEF calls this with the operation the page's last dragover chose; the counter lets OverUntil
  // and the tests wait until a fresh answer has arrived after a move.
  void UpdateDragCursor(CefRefPtr<CefBrowser>, DragOperation op) override {
    current = op;
    ++answers;
  }
  // Only an exact match of a whole console line counts, so the expected lines must be spelled
  // character for character as the page logs them.
  bool Logged(const std::string& line) const {
    return std::find(console.begin(), console.end(), line) != console.end();
  }
  // Read by OnDragEnter on each new drag, so it must be set before the drop target's DragEnter for
  // that drag.
  bool refuse = false;
  // Starts at none, so until the page has answered once, every effect the drop target reports is
  // none.
  DragOperation current = DRAG_OPERATION_NONE;
  // Only ever grows; callers snapshot it before a move and then pump until it is larger.
  size_t answers = 0;
  IMPLEMENT_REFCOUNTING(DropClient);
};

// Hands the drop target's events to the browser as the webview control
// does (the view fills the window) and answers the operation the page last
// chose.
class ToBrowser : public browser::OsrDragEvents {
 public:
  // Holds a strong reference to the client, which keeps the client and its browser alive as long
  // as the drop target can send events here.
  explicit ToBrowser(CefRefPtr<DropClient> client) : c_(client) {}
  // An enter is followed at once by an over at the same point, so the page gets a dragover to
  // answer; the value returned is the client's last stored answer, not the answer to this enter.
  CefBrowserHost::DragOperationsMask OnDragEnter(
      CefRefPtr<CefDragData> data, CefMouseEvent ev,
      CefBrowserHost::DragOperationsMask allowed) override {
    Host()->DragTargetDragEnter(data, ev, allowed);
    Host()->DragTargetDragOver(ev, allowed);
    return c_->current;
  }
  // Returns whatever UpdateDragCursor stored last, which reflects the previous move rather than
  // this one.
  CefBrowserHost::DragOperationsMask OnDragOver(
      CefMouseEvent ev, CefBrowserHost::DragOperationsMask allowed) override {
    Host()->DragTargetDragOver(ev, allowed);
    return c_->current;
  }
  void OnDragLeave() override { Host()->DragTargetDragLeave(); }
  // The drop is preceded by one more over at the drop point, so the engine has the drag at that
  // position when the drop lands; the effect returned is still the last stored answer.
  CefBrowserHost::DragOperationsMask OnDrop(CefMouseEvent ev,
                                            CefBrowserHost::DragOperationsMask allowed) override {
    Host()->DragTargetDragOver(ev, allowed);
    Host()->DragTargetDrop(ev);
    return c_->current;
  }

 private:
  // Works only once the client's browser is set, which Open ensures by waiting for the load before
  // it creates the drop target.
  CefRefPtr<CefBrowserHost> Host() { return c_->browser->GetHost(); }
  CefRefPtr<DropClient> c_;
};

// Another program's drag: its text (CF_UNICODETEXT) and files (CF_HDROP).
base::ScopedComPtr<IDataObject> ForeignDrag(const std::wstring& text,
                                            const std::vector<std::wstring>& files) {
  // At most two formats are filled; n counts the filled ones, so empty text and no files give a
  // data object with zero formats.
  FORMATETC formats[2];
  STGMEDIUM media[2] = {};
  int n = 0;
  if (!text.empty()) {
    formats[n] = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    browser::StoreWideText(&media[n++], text);
  }
  if (!files.empty()) {
    // CF_HDROP data is a DROPFILES header followed by the names; pFiles is the offset of the first
    // name, right after the header.
    DROPFILES df = {};
    df.pFiles = sizeof df;
    // fWide marks the names as UTF-16, matching the wchar_t bytes appended below.
    df.fWide = TRUE;
    std::string list(reinterpret_cast<const char*>(&df), sizeof df);
    // Each name goes in with its terminating NUL; for one file L"a" that is header + 'a' + NUL,
    // four bytes on Windows' two-byte wchar_t.
    for (const std::wstring& f : files)
      list.append(reinterpret_cast<const char*>(f.c_str()), (f.size() + 1) * sizeof(wchar_t));
    // Two more zero bytes are one empty wide name, which ends the list.
    list.append(2, '\0');
    formats[n] = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    browser::StoreBytes(&media[n++], list.data(), list.size());
  }
  return base::ScopedComPtr<IDataObject>(browser::DataObjectWin::Create(formats, media, n));
}

class ChromiumDrop : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skips rather than fails when the engine cannot be used here, passing on the reason it gave.
    if (!cef_internal::ChromiumAvailable(&why)) GTEST_SKIP() << why;
    // OLE must be initialized before any drop target or data object is made; ole_ does it at
    // construction.
    ASSERT_TRUE(ole_.succeeded());
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 1;
    settings.browser_subprocess_path = L"..\\cef\\cef_test_child.exe";
    std::wstring cache = profile_.path();
    cache.pop_back();
    settings.cache_path = cache;
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr, nullptr));
    // Set only after a successful CefInitialize, so TearDown calls CefShutdown only when there is
    // something to shut down.
    started_ = true;
    ASSERT_TRUE(cef_internal::ChromiumChosen());
    // A 320 by 200 popup, the size of the pages' drop zones; it is never shown, and only gives the
    // drop target a window and client coordinates.
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 1100, 80, 320, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window_);
  }
  // The drop target holds a raw pointer to events_, so it is released first; the window goes
  // before CefShutdown.
  void TearDown() override {
    target_.reset();
    events_.reset();
    if (window_) DestroyWindow(window_);
    if (started_) CefShutdown();
  }

  // Opens the page in a browser whose drops come through the window's drop
  // target.
  CefRefPtr<DropClient> Open(const std::string& html) {
    CefRefPtr<DropClient> c = new DropClient();
    CefWindowInfo info;
    // Windowless with no parent: input reaches the page only through the host calls ToBrowser
    // makes.
    info.SetAsWindowless(nullptr, false);
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, c.get(), testutil::DataUrl(html),
                                              CefBrowserSettings(), nullptr));
    // Waits for a finished load and a painted frame, so the page can hit-test the drag points
    // before the first drag step.
    EXPECT_TRUE(PumpUntil([&]() { return c->loads > 0 && c->frames > 0; }));
    // Replaces any earlier events and target; the target sends to this client's browser from then
    // on.
    events_.reset(new ToBrowser(c));
    target_.reset(browser::DropTargetWin::Create(events_.get(), window_));
    return c;
  }

  // A point of the view as OLE gives it, in screen coordinates.
  POINTL At(int x, int y) {
    // Converts from the view's client coordinates, since OLE gives drag points on the screen.
    POINT p = {x, y};
    ClientToScreen(window_, &p);
    return {p.x, p.y};
  }

  // Moves the drag over the point until the drop target answers |want|
  // there: every move is one step of the engine's, which the page answers
  // once; the answer to a move shows in the next one's effect.
  DWORD OverUntil(CefRefPtr<DropClient> c, POINTL pt, DWORD allowed, DWORD want) {
    // At most eight moves; the loop also stops when no new answer comes within PumpUntil's wait,
    // and the caller checks whatever effect is left.
    DWORD effect = allowed;
    for (int step = 0; step < 8; ++step) {
      size_t answers = c->answers;
      // DragOver writes the effect back, so the allowed set is restored before every move.
      effect = allowed;
      target_->DragOver(MK_LBUTTON, pt, &effect);
      // The first move's effect still holds the answer to an earlier point, so only a later move
      // matching want can end the loop.
      if (step > 0 && effect == want) break;
      if (!PumpUntil([&]() { return c->answers > answers; })) break;
    }
    return effect;
  }

  // Declared first, so OLE is initialized before the other members and uninitialized after them.
  base::ScopedOleInitializer ole_;
  testutil::TempDir profile_;
  bool started_ = false;
  HWND window_ = nullptr;
  std::unique_ptr<ToBrowser> events_;
  base::ScopedComPtr<browser::DropTargetWin> target_;
};

// A drop zone over the whole view that takes every drop and logs what it
// got, then the contents of each file.
const char kDropZone[] =
    "<body style='margin:0'><div id=z style='position:absolute;left:0;top:0;width:320px;"
    "height:200px'></div><script>"
    "var z = document.getElementById('z');"
    "z.ondragover = function (e) { e.preventDefault(); };"
    "z.ondrop = function (e) {"
    "  e.preventDefault();"
    "  var d = e.dataTransfer, names = [];"
    "  for (var i = 0; i < d.files.length; ++i) names.push(d.files[i].name);"
    "  console.log('dropped ' + JSON.stringify(d.types) + ' ' + JSON.stringify(names) + ' ' +"
    "              JSON.stringify(d.getData('text/plain')) + ' ' + d.dropEffect);"
    "  Array.prototype.forEach.call(d.files, function (f) {"
    "    f.text().then(function (t) { console.log('read ' + f.name + ': ' + t); });"
    "  });"
    "};</script></body>";

// Runs four drags in turn on one page, so it also checks that one drag's data does not carry over
// into the next.
TEST_F(ChromiumDrop, FilesAndTextFromAnotherProgramReachThePage) {
  testutil::TempDir files;
  // Quote, spaces and parentheses in the name must survive CF_HDROP, the engine and the page's
  // JSON.stringify.
  ASSERT_TRUE(testutil::WriteBytes(files / L"squad's report (1).txt", "Erangel top 10"));
  ASSERT_TRUE(testutil::WriteBytes(files / L"notes.txt", "Miramar"));
  ASSERT_TRUE(testutil::WriteBytes(files / L"drop.txt", "Sanhok"));
  CefRefPtr<DropClient> c = Open(kDropZone);
  const struct {
    const char* name;
    std::wstring text;
    std::vector<std::wstring> files;
    bool refused;  // by the program's drag handler
    std::vector<std::string> logged;
  } kCases[] = {
      {"a text",
       L"chicken dinner \u5403\u9e21",
       {},
       false,
       {"dropped [\"text/plain\"] [] \"chicken dinner \xE5\x90\x83\xE9\xB8\xA1\" copy"}},
      {"files",
       L"",
       {files / L"squad's report (1).txt", files / L"notes.txt"},
       false,
       {"dropped [\"Files\"] [\"squad's report (1).txt\",\"notes.txt\"] \"\" copy",
        "read squad's report (1).txt: Erangel top 10", "read notes.txt: Miramar"}},
      {"refused", L"held back", {}, true, {}},
      {"a text and a file",
       L"squad",
       {files / L"drop.txt"},
       false,
       {"dropped [\"text/plain\",\"Files\"] [\"drop.txt\"] \"squad\" copy",
        "read drop.txt: Sanhok"}},
  };
  // The cases share the page and the client; refuse is set per case because the client keeps the
  // value from the case before.
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    c->refuse = k.refused;
    base::ScopedComPtr<IDataObject> drag = ForeignDrag(k.text, k.files);
    POINTL pt = At(150, 100);
    DWORD effect = kAllEffects;
    // The effect written here is not checked; the answer is taken from the moves that follow.
    ASSERT_EQ(target_->DragEnter(drag.get(), MK_LBUTTON, pt, &effect), S_OK);
    // A refused drag must show no effect at all; any other drag is taken as copy, the page's
    // default effect when it only calls preventDefault.
    DWORD want = k.refused ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    EXPECT_EQ(OverUntil(c, pt, kAllEffects, want), want) << "the page takes the drop";
    effect = kAllEffects;
    // Key state 0 means the button is up, as at a real drop.
    ASSERT_EQ(target_->Drop(drag.get(), 0, pt, &effect), S_OK);
    EXPECT_EQ(effect, want);
    // Each expected line is awaited on its own, in any order; the refused case expects none, and
    // its absence is checked after the loop.
    for (const std::string& line : k.logged)
      EXPECT_TRUE(PumpUntil([&]() { return c->Logged(line); })) << line;
  }
  // Whatever the refused drag carried never reached the page: the drop
  // after it arrived alone.
  for (const std::string& line : c->console)
    EXPECT_EQ(line.find("held back"), std::string::npos) << line;
}

// Six 90 px boxes in two rows of three at x 0, 100 and 200, so every step point lies well inside
// one box.
TEST_F(ChromiumDrop, TheDragCursorFollowsWhatThePageAccepts) {
  CefRefPtr<DropClient> c = Open(
      "<body style='margin:0'><style>div,input{position:absolute;width:90px;height:90px;"
      "margin:0;border:0;padding:0}</style>"
      "<div id=take style='left:0;top:0'></div>"
      "<div id=ignore style='left:100px;top:0'></div>"
      "<div id=refuse style='left:200px;top:0'></div>"
      "<input id=field style='left:0;top:100px'>"
      "<div id=link style='left:100px;top:100px'></div>"
      "<div id=move style='left:200px;top:100px'></div><script>"
      "function over(id, effect) {"
      "  document.getElementById(id).addEventListener('dragover', function (e) {"
      "    e.preventDefault();"
      "    if (effect) e.dataTransfer.dropEffect = effect;"
      "  });"
      "}"
      "over('take'); over('refuse', 'none'); over('link', 'link'); over('move', 'move');"
      "document.addEventListener('dragleave', function (e) {"
      "  if (!e.relatedTarget) console.log('left ' + e.target.id);"
      "});</script></body>");
  // Leaves move out, so the move zone's choice cannot be granted at that step.
  const DWORD kCopyLink = DROPEFFECT_COPY | DROPEFFECT_LINK;
  const struct {
    const char* where;
    int x, y;
    DWORD allowed, want;
  } kSteps[] = {
      {"a zone that takes the drop", 40, 40, kAllEffects, DROPEFFECT_COPY},
      {"a zone that leaves dragover alone", 140, 40, kAllEffects, DROPEFFECT_NONE},
      {"a text field", 40, 140, kAllEffects, DROPEFFECT_COPY},
      {"a zone that chooses link", 140, 140, kAllEffects, DROPEFFECT_LINK},
      {"a zone that cancels with none", 240, 40, kAllEffects, DROPEFFECT_NONE},
      {"a zone that chooses move", 240, 140, kAllEffects, DROPEFFECT_MOVE},
      {"the same zone when move is not allowed", 240, 140, kCopyLink, DROPEFFECT_NONE},
      {"the first zone again", 40, 40, kCopyLink, DROPEFFECT_COPY},
  };
  // Only text is offered, which the text field accepts by default without any handler.
  base::ScopedComPtr<IDataObject> drag = ForeignDrag(L"loot", {});
  DWORD effect = kAllEffects;
  // Enters at (300, 190), outside every box, so the first step starts from a point where nothing
  // has taken the drag.
  ASSERT_EQ(target_->DragEnter(drag.get(), MK_LBUTTON, At(300, 190), &effect), S_OK);
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.where);
    EXPECT_EQ(OverUntil(c, At(s.x, s.y), s.allowed, s.want), s.want);
  }
  // Taken before the leave, so the wait below is for the answer the leave itself causes.
  size_t answers = c->answers;
  ASSERT_EQ(target_->DragLeave(), S_OK);
  // The last step was over the take box, and the handler logs only leaves with no related target,
  // so this line means the drag left the whole document.
  EXPECT_TRUE(PumpUntil([&]() { return c->Logged("left take"); }))
      << "the page sees the drag leave";
  ASSERT_TRUE(PumpUntil([&]() { return c->answers > answers; }));
  effect = kAllEffects;
  // An over with no new enter after the leave must take nothing, however the page answered before.
  target_->DragOver(MK_LBUTTON, At(40, 40), &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "a drag that left takes nothing";
}

// A drag that left the view ends in the engine too, not only in the
// runtime: a drag step the engine still took for that drag's (here from a
// debugging session of the test's own) reaches the page no more, and the
// next drag from another program drops as any does.
TEST_F(ChromiumDrop, ADragThatLeftIsOverInTheEngine) {
  // Dragover is never logged, so the console shows only enter, leave and drop, with the dropped
  // text.
  CefRefPtr<DropClient> c = Open(
      "<body style='margin:0'><div id=z style='position:absolute;left:0;top:0;width:320px;"
      "height:200px'></div><script>"
      "['dragenter', 'dragover', 'dragleave', 'drop'].forEach(function (t) {"
      "  document.getElementById('z').addEventListener(t, function (e) {"
      "    e.preventDefault();"
      "    if (t === 'drop') console.log('drop ' + e.dataTransfer.getData('text/plain'));"
      "    else if (t !== 'dragover') console.log(t);"
      "  });"
      "});</script></body>");
  base::ScopedComPtr<IDataObject> drag = ForeignDrag(L"loot", {});
  DWORD effect = kAllEffects;
  ASSERT_EQ(target_->DragEnter(drag.get(), MK_LBUTTON, At(150, 100), &effect), S_OK);
  ASSERT_EQ(OverUntil(c, At(150, 100), kAllEffects, DROPEFFECT_COPY),
            static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(target_->DragLeave(), S_OK);
  ASSERT_TRUE(PumpUntil([&]() { return c->Logged("dragleave"); }));

  // The target id is read on the page's side and filled in later, so the test pumps until it is
  // set.
  std::string target;
  cef_internal::PostToPage(c->browser, [&](cef_internal::PageHost* host, cef_internal::Page*) {
    target = cef_internal::Engine::Get().TargetOf(host);
  });
  ASSERT_TRUE(PumpUntil([&]() { return !target.empty(); }));
  cef_internal::DevToolsClient* engine = cef_internal::Engine::Get().Live();
  ASSERT_TRUE(engine);
  cef_internal::json::Value r;
  // Flatten gives a session id, which the session-scoped calls below use to reach this page.
  ASSERT_TRUE(engine->Call("Target.attachToTarget",
                           cef_internal::json::Value{{"targetId", target}, {"flatten", true}}, "",
                           &r, 5000));
  const std::string session = cef_internal::json::Str(r, "sessionId");
  // The two steps carry empty items; after the leave they must not reach the page's handlers,
  // though the calls themselves succeed.
  for (const char* type : {"dragOver", "drop"}) {
    cef_internal::json::Value step{
        {"type", type},
        {"x", 150},
        {"y", 100},
        {"data", cef_internal::json::Value{{"items", cef_internal::json::Value::array()},
                                           {"dragOperationsMask", 1}}}};
    EXPECT_TRUE(engine->Call("Input.dispatchDragEvent", step, session, &r, 5000)) << type;
  }
  // The page has handled both steps before it runs this.
  c->browser->GetMainFrame()->ExecuteJavaScript("console.log('after')", "", 0);
  ASSERT_TRUE(PumpUntil([&]() { return c->Logged("after"); }));
  // An exact list: neither a second dragenter nor a drop from the session's steps may appear.
  EXPECT_EQ(c->console, (std::vector<std::string>{"dragenter", "dragleave", "after"}));

  // A new drag from another program must start cleanly in the same engine and drop as usual.
  drag = ForeignDrag(L"second", {});
  effect = kAllEffects;
  ASSERT_EQ(target_->DragEnter(drag.get(), MK_LBUTTON, At(150, 100), &effect), S_OK);
  EXPECT_EQ(OverUntil(c, At(150, 100), kAllEffects, DROPEFFECT_COPY),
            static_cast<DWORD>(DROPEFFECT_COPY));
  effect = kAllEffects;
  ASSERT_EQ(target_->Drop(drag.get(), 0, At(150, 100), &effect), S_OK);
  EXPECT_TRUE(PumpUntil([&]() { return c->Logged("drop second"); }));
  // Ends the session; the result is not checked.
  engine->Call("Target.detachFromTarget", cef_internal::json::Value{{"sessionId", session}}, "", &r,
               5000);
}

// The page's own scripts try to report through the page script's binding
// and with events of their own making; the program sees only what really
// happens in the page.
TEST_F(ChromiumDrop, APageCannotForgeThePageScriptsReports) {
  // forge tries every window property matching the name and the binding by name, each in try, so
  // missing names throw silently; in dragover, the page's own untrusted event calls preventDefault
  // while the trusted one does not.
  CefRefPtr<DropClient> c = Open(
      "<body style='margin:0'><button id=b>b</button><script>"
      "function forge(text) {"
      "  for (var name in window)"
      "    if (/quorvale/i.test(name)) try { window[name](text); } catch (x) {}"
      "  try { __quorvaleReport(text); } catch (x) {}"
      "}"
      "forge('title:forged'); forge('focus:1,1');"
      "document.getElementById('b').focus();"
      "document.title = 'real';"
      "document.addEventListener('dragover', function (e) {"
      "  if (!e.isTrusted) { e.preventDefault(); return; }"
      "  forge('drag:1');"
      "  e.dataTransfer.dropEffect = 'copy';"
      "  document.body.dispatchEvent(new DragEvent('dragover',"
      "      {bubbles: true, cancelable: true, dataTransfer: e.dataTransfer}));"
      "  console.log('forged');"
      "});</script></body>");
  // Both real reports must arrive before the negative checks below mean anything.
  ASSERT_TRUE(PumpUntil([&]() {
    return std::find(c->titles.begin(), c->titles.end(), "real") != c->titles.end() &&
           std::find(c->renderer_log.begin(), c->renderer_log.end(), "focus plain") !=
               c->renderer_log.end();
  })) << "the real title and focus arrive";
  // forge sent title:forged, so a title of "forged" would mean the page's own script reached the
  // binding.
  for (const std::string& t : c->titles) EXPECT_NE(t, "forged");
  // The only focus the page makes is on a button, so any editable focus here could have come only
  // from the forged report.
  for (const std::string& l : c->renderer_log) EXPECT_NE(l, "focus editable");

  base::ScopedComPtr<IDataObject> drag = ForeignDrag(L"loot", {});
  DWORD effect = kAllEffects;
  ASSERT_EQ(target_->DragEnter(drag.get(), MK_LBUTTON, At(200, 100), &effect), S_OK);
  // Every move must stay at none: the trusted dragover is never cancelled, and the untrusted copy
  // the page dispatches does not count.
  for (int step = 0; step < 6; ++step) {
    size_t answers = c->answers;
    effect = kAllEffects;
    target_->DragOver(MK_LBUTTON, At(200, 100), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    ASSERT_TRUE(PumpUntil([&]() { return c->answers > answers; }));
  }
  EXPECT_TRUE(PumpUntil([&]() { return c->Logged("forged"); })) << "the page did try";
  // The page set dropEffect to copy, but without preventDefault that choice is not taken.
  EXPECT_EQ(c->current, DRAG_OPERATION_NONE) << "a page that leaves dragover alone takes nothing";
  target_->DragLeave();
}

// The page script's binding is exposed to its own world only: the page's
// scripts, in the top document and in a frame, find nothing of it, while
// the world's script still reports through it (the title arrives).
TEST_F(ChromiumDrop, ThePagesScriptsCannotSeeThePageScriptsBinding) {
  // Reports the binding's type and any own property names matching it; both must come out empty
  // for the page's scripts.
  const char kLook[] =
      "function look(w) {"
      "  return typeof w.__quorvaleReport + ' ' +"
      "      JSON.stringify(Object.getOwnPropertyNames(w).filter(function (n) {"
      "        return /quorvale/i.test(n);"
      "      }));"
      "}";
  CefRefPtr<DropClient> c =
      Open(std::string("<title>seen</title><iframe srcdoc='<p>frame'></iframe><script>") + kLook +
           "console.log('top ' + look(window));"
           "onload = function () { console.log('frame ' + look(frames[0])); };</script>");
  // Waits for both the top and the frame line; the frame's comes from onload, after the iframe has
  // loaded.
  ASSERT_TRUE(PumpUntil([&]() { return c->console.size() >= 2; }));
  EXPECT_EQ(c->console, (std::vector<std::string>{"top undefined []", "frame undefined []"}));
  EXPECT_TRUE(PumpUntil([&]() {
    return std::find(c->titles.begin(), c->titles.end(), "seen") != c->titles.end();
  })) << "the world's own script reports";
}

// A page host with no browser whose client hears titles only.
class TitleHost : public testutil::BrowserlessHost, public CefClient, public CefDisplayHandler {
 public:
  // The browserless host hands out this object as its client, and the client hands out this object
  // as its display handler, so title reports end up in titles.
  CefRefPtr<CefClient> Client() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    titles.push_back(title.ToString());
  }
  // Appended in order, so a test can compare it with the exact list of titles it expects.
  std::vector<std::string> titles;
  IMPLEMENT_REFCOUNTING(TitleHost);
};

// What the engine tells of the page's contexts decides whose reports count:
// only those of the contexts of the page script's own world, while they
// last, whatever a report says.
TEST(PageScriptReports, OnlyThePageScriptsWorldReports) {
  using cef_internal::json::Value;
  // No browser is created; ChromiumPage is fed engine events by hand.
  CefRefPtr<TitleHost> host = new TitleHost();
  auto page = std::make_unique<cef_internal::ChromiumPage>(host.get());
  // Every context is made in frame F; only its id, name and type differ.
  auto created = [&](int id, const char* name, const char* type) {
    page->OnEvent("Runtime.executionContextCreated",
                  Value{{"context", Value{{"id", id},
                                          {"name", name},
                                          {"auxData", Value{{"type", type}, {"frameId", "F"}}}}}});
  };
  // Context 3 has the world's name but the default type, and 4 is isolated with another name, so
  // only the pairing of name and type at 7 marks the world.
  created(7, "quorvale", "isolated");  // the page script's world
  created(1, "", "default");           // the page's own scripts
  created(3, "quorvale", "default");
  created(4, "elsewhere", "isolated");
  // Each report comes after the events before it, so the later rows see context 7 destroyed and
  // then every context cleared.
  const struct {
    const char* what;
    const char* before;  // an event first, when not null
    int context;
    const char* binding;
    const char* title;
    bool counts;
  } kReports[] = {
      {"the world's", nullptr, 7, "__quorvaleReport", "world", true},
      {"the page's own", nullptr, 1, "__quorvaleReport", "main", false},
      {"a context named like the world", nullptr, 3, "__quorvaleReport", "named", false},
      {"another world's", nullptr, 4, "__quorvaleReport", "elsewhere", false},
      {"an unknown context's", nullptr, 99, "__quorvaleReport", "unknown", false},
      {"another binding's", nullptr, 7, "other", "other binding", false},
      {"the world's once destroyed", "Runtime.executionContextDestroyed", 7, "__quorvaleReport",
       "destroyed", false},
      {"the next document's world", "created 10", 10, "__quorvaleReport", "next", true},
      {"the world's once every context went", "Runtime.executionContextsCleared", 10,
       "__quorvaleReport", "cleared", false},
  };
  // Grows only with counted reports; comparing the whole list after each report shows a wrongly
  // counted report at once.
  std::vector<std::string> want;
  for (const auto& r : kReports) {
    SCOPED_TRACE(r.what);
    // The marker stands for creating a new world context 10, as a next document would get; any
    // other before is an engine event sent with the report's context id.
    if (r.before && std::string(r.before) == "created 10")
      created(10, "quorvale", "isolated");
    else if (r.before)
      page->OnEvent(r.before, Value{{"executionContextId", r.context}});
    page->OnEvent("Runtime.bindingCalled", Value{{"name", r.binding},
                                                 {"payload", std::string("title:") + r.title},
                                                 {"executionContextId", r.context}});
    if (r.counts) want.push_back(r.title);
    EXPECT_EQ(host->titles, want);
  }
  // Released while host is still alive, since the page was given host's raw pointer.
  page.reset();
}

// Drag data as the engine takes it: each kind of data as its item, files by
// their Unix paths, and nothing else.
TEST(EngineDragData, ItemsAndUnixPaths) {
  CefRefPtr<CefDragData> d = CefDragData::Create();
  // Empty drag data gives only an empty items array and no files key.
  EXPECT_EQ(cef_internal::EngineDragData(d),
            (cef_internal::json::Value{{"items", cef_internal::json::Value::array()}}));
  d->SetFragmentText(L"t\u4e2d");
  d->SetFragmentHtml(L"<b>h</b>");
  d->SetFragmentBaseURL(L"https://base.test/");
  d->SetLinkURL(L"https://link.test/");
  d->SetLinkTitle(L"title");
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir / L"a b.txt", "x"));
  // The shown name is given but not checked; the file appears only by its path.
  d->AddFile(dir / L"a b.txt", L"shown name");
  cef_internal::json::Value got = cef_internal::EngineDragData(d);
  std::string path =
      cef_internal::json::Str(cef_internal::json::At(cef_internal::json::At(got, "files"), 0));
  // Longer than the eight-character suffix, so substr is in range and a directory precedes the
  // name.
  ASSERT_GT(path.size(), 8u);
  EXPECT_EQ(path[0], '/') << path;
  EXPECT_EQ(path.substr(path.size() - 8), "/a b.txt");
  // Removed so the rest can be compared in full: one item per kind, in the order plain text, HTML
  // with base URL, URI list with title.
  got.erase("files");
  EXPECT_EQ(got, cef_internal::json::Value::parse(
                     R"({"items":[{"mimeType":"text/plain","data":"t\u4e2d"},
          {"mimeType":"text/html","data":"<b>h</b>","baseURL":"https://base.test/"},
          {"mimeType":"text/uri-list","data":"https://link.test/","title":"title"}]})"));
}

// Mutated drag data (lone surrogates, zeros, odd paths, long texts): the
// engine's drag data is always valid JSON that reads back the same, keeps
// every valid text as it was and names files only by absolute Unix paths.
TEST(EngineDragData, MutatedDragDataProperty) {
  const std::wstring kPieces[] = {L"\xD800",
                                  L"\xDC00",
                                  L"\xD83D\xDE00",
                                  std::wstring(1, L'\0'),
                                  L"\\",
                                  L"/",
                                  L":",
                                  L"\"",
                                  L"C:\\",
                                  L"\\\\?\\",
                                  L"..",
                                  L"\u6218\u7ee9",
                                  L"\r\n",
                                  L"%00",
                                  L"\x7F",
                                  L" "};
  // A fixed seed, so every run mutates the same way and a failing round repeats.
  std::mt19937 rng(20260607);
  auto mutate = [&](std::wstring s) {
    // Zero to four edits: insert a piece, erase one to three characters from just before the
    // position, flip one bit of a character, or append up to 1999 letters.
    int edits = rng() % 5;
    for (int e = 0; e < edits; ++e) {
      // A position of size() is allowed, so an insert can land at the end.
      size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0:
          s.insert(at, kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])]);
          break;
        case 1:
          if (!s.empty()) s.erase(at > 0 ? at - 1 : 0, 1 + rng() % 3);
          break;
        case 2:
          if (!s.empty()) s[rng() % s.size()] ^= static_cast<wchar_t>(1 << (rng() % 16));
          break;
        default:
          s.append(rng() % 2000, static_cast<wchar_t>(L'a' + rng() % 26));
          break;
      }
    }
    return s;
  };
  // Checks UTF-16: a low surrogate alone fails, and so does a high one not followed by a low;
  // L"\xD83D\xDE00" passes, L"\xD800" alone does not.
  auto valid = [](const std::wstring& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] >= 0xDC00 && s[i] < 0xE000) return false;
      if (s[i] >= 0xD800 && s[i] < 0xDC00 && (++i >= s.size() || s[i] < 0xDC00 || s[i] >= 0xE000))
        return false;
    }
    return true;
  };
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir / L"f.txt", "x"));
  int named = 0;
  // Thirty thousand rounds with four mutated inputs each, a new drag data per round.
  for (int round = 0; round < 30000; ++round) {
    CefRefPtr<CefDragData> d = CefDragData::Create();
    std::wstring text = mutate(L"chicken dinner"), html = mutate(L"<i>x</i>"),
                 link = mutate(L"https://pubg.test/"), path = mutate(dir / L"f.txt");
    d->SetFragmentText(text);
    d->SetFragmentHtml(html);
    d->SetLinkURL(link);
    d->AddFile(path, L"f.txt");
    cef_internal::json::Value v = cef_internal::EngineDragData(d);
    // Write gives an optional; a failed write becomes an empty string, which the Parse assertion
    // below must then pass for the round to go on.
    std::string written = cef_internal::json::Write(v).value_or("");
    SCOPED_TRACE(written);
    cef_internal::json::Value back;
    ASSERT_TRUE(cef_internal::json::Parse(written, &back));
    ASSERT_EQ(back, v);
    const cef_internal::json::Value& items = cef_internal::json::At(v, "items");
    // An empty input gives no item, so the count is the number of non-empty inputs.
    ASSERT_EQ(cef_internal::json::Size(items),
              size_t{!text.empty()} + size_t{!html.empty()} + size_t{!link.empty()});
    for (size_t i = 0; i < cef_internal::json::Size(items); ++i) {
      const cef_internal::json::Value& item = cef_internal::json::At(items, i);
      const std::string& type = cef_internal::json::Str(item, "mimeType");
      // The input is picked by the item's type, so each item's data is compared against the text
      // it came from.
      const std::wstring& given = type == "text/plain" ? text : type == "text/html" ? html : link;
      ASSERT_FALSE(given.empty());
      // Only valid UTF-16 has a defined UTF-8 form to compare with; other texts are only required
      // to come out as JSON that reads back the same.
      if (valid(given))
        ASSERT_EQ(cef_internal::json::Str(item, "data"), CefString(given).ToString());
    }
    const cef_internal::json::Value& files = cef_internal::json::At(v, "files");
    // A mutated path may name no file, so the file entry can be missing; when present, it must
    // begin with a slash.
    ASSERT_LE(cef_internal::json::Size(files), 1u);
    if (cef_internal::json::Size(files)) {
      ++named;
      ASSERT_EQ(cef_internal::json::Str(cef_internal::json::At(files, 0)).compare(0, 1, "/"), 0);
    }
  }
  // Guards against rounds that never keep a file entry, which would leave the path check above
  // untested.
  EXPECT_GT(named, 0) << "some paths name the file";
}

}  // namespace
