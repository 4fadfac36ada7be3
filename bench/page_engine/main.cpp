// Prints what the Chromium page engine costs and delivers at 960 x 640, each
// figure the median of three runs with its spread: frames per second of a
// CSS animation, the time from a mouse press to the first frame that shows
// its effect, and the CPU share of this program and the engine's processes
// together over 10 seconds on a still page and on a page whose text field
// has the focus, with the frames its blinking caret brought ("-v": each
// process's share).
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "bench/common/bench_util.h"
#include "cef_app.h"
#include "cef_client.h"
#include "cef_parser.h"
#include "src/chromium_engine.h"
#include "src/devtools_client.h"

namespace {

using bench::Median;
using bench::Now;

const int kWidth = 960, kHeight = 640;

class App : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> cl) override {
    // A renderer child that does nothing is enough here: this program itself.
    if (type.empty())
      cl->AppendSwitchWithValue("--browser-subprocess-path", "bench_page_engine.exe");
  }
  IMPLEMENT_REFCOUNTING(App);
};

class Client : public CefClient,
               public CefRenderHandler,
               public CefLoadHandler,
               public CefLifeSpanHandler {
 public:
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++loads; }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, kWidth, kHeight);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void* buffer, int w,
               int h) override {
    ++frames;
    corner = w > 10 && h > 10 ? static_cast<const uint32_t*>(buffer)[10 * w + 10] & 0xFFFFFF : 0;
    last_frame = Now();
  }
  CefRefPtr<CefBrowser> browser;
  int loads = 0, frames = 0;
  uint32_t corner = 0;
  double last_frame = 0;
  IMPLEMENT_REFCOUNTING(Client);
};

void PumpFor(double ms, const std::function<bool()>& until = nullptr) {
  double end = Now() + ms;
  while (Now() < end) {
    if (until && until()) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    CefDoMessageLoopWork();
  }
}

std::string DataUrl(const std::string& html) {
  return "data:text/html;base64," + CefBase64Encode(html.data(), html.size()).ToString();
}

CefRefPtr<Client> Open(const std::string& url) {
  CefRefPtr<Client> c = new Client();
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserHost::CreateBrowser(info, c.get(), url, CefBrowserSettings(), nullptr);
  PumpFor(30000, [&]() { return c->loads > 0 && c->frames > 0; });
  return c;
}

void Close(CefRefPtr<Client> c) {
  if (c->browser) c->browser->GetHost()->CloseBrowser(true);
  PumpFor(5000, [&]() { return !c->browser; });
}

// CPU time (ms) of each Linux process whose command line names the folder.
std::map<unsigned long, double> EngineCpuMs(const std::string& folder) {
  std::map<unsigned long, double> total;
  std::wstring proc = cef_internal::DosPath("/proc");
  WIN32_FIND_DATAW fd;
  base::ScopedFindHandle find(FindFirstFileW((proc + L"\\*").c_str(), &fd));
  if (!find) return total;
  do {
    wchar_t* end = nullptr;
    unsigned long pid = wcstoul(fd.cFileName, &end, 10);
    if (!pid || *end) continue;
    auto read = [&](const wchar_t* name) {
      std::string out;
      base::ScopedHandle f(CreateFileW((proc + L"\\" + fd.cFileName + L"\\" + name).c_str(),
                                       GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
      if (!f) return out;
      char buf[4096];
      DWORD got = 0;
      while (ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
      return out;
    };
    if (read(L"cmdline").find(folder) == std::string::npos) continue;
    std::string stat = read(L"stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    // Fields after the name: state is the 3rd, utime the 14th, stime the 15th.
    std::vector<std::string> f;
    size_t i = paren + 2;
    while (i < stat.size() && f.size() < 13) {
      size_t j = stat.find(' ', i);
      if (j == std::string::npos) j = stat.size();
      f.push_back(stat.substr(i, j - i));
      i = j + 1;
    }
    if (f.size() < 13) continue;
    total[pid] = (atof(f[11].c_str()) + atof(f[12].c_str())) * 10.0;  // 100 ticks a second
  } while (FindNextFileW(find.get(), &fd));
  return total;
}

double OwnCpuMs() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  auto ms = [](const FILETIME& t) {
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 10000.0;
  };
  return ms(k) + ms(u);
}

// The CPU share (% of one core) of this program and the engine's processes
// over 10 seconds, the program idling as the real one does: woken by
// messages only. "verbose": each process's share too.
double IdleShare(const std::string& folder, bool verbose) {
  double own = OwnCpuMs();
  std::map<unsigned long, double> engine = EngineCpuMs(folder);
  double start = Now();
  while (Now() - start < 10000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    CefDoMessageLoopWork();
  }
  double wall = Now() - start;
  double own_share = (OwnCpuMs() - own) * 100.0 / wall;
  double engine_ms = 0;
  for (const auto& p : EngineCpuMs(folder)) {
    double ms = p.second - engine[p.first];
    engine_ms += ms;
    if (verbose && ms > 0) printf("  engine process %lu: %.1f %%\n", p.first, ms * 100.0 / wall);
  }
  if (verbose) printf("  program: %.1f %%\n", own_share);
  return own_share + engine_ms * 100.0 / wall;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CefMainArgs args(GetModuleHandleW(nullptr));
  int code = CefExecuteProcess(args, nullptr, nullptr);
  if (code >= 0) return code;

  std::string why;
  if (!cef_internal::ChromiumAvailable(&why)) {
    printf("page engine: not available here (%s)\n", why.c_str());
    return 1;
  }
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring cache =
      std::wstring(temp) + L"qvbench-engine-" + std::to_wstring(GetCurrentProcessId());
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.windowless_rendering_enabled = 1;
  settings.cache_path = cache;
  SetEnvironmentVariableW(L"QUORVALE_PAGE_ENGINE", nullptr);
  if (!CefInitialize(args, settings, new App(), nullptr)) return 1;
  // The engine's processes are those whose command line names its profile
  // folder, which exists once the first page has started the engine.
  std::string folder;
  // "-v": each engine process's share on the still page.
  bool verbose = argc > 1 && wcscmp(argv[1], L"-v") == 0;

  // Each figure is measured in three runs; the median decides.
  std::vector<double> fps_runs, press_runs, still_runs, caret_runs, blink_runs;
  for (int run = 0; run < 3; ++run) {
    // 1. An animation: frames per second over 5 seconds.
    CefRefPtr<Client> c = Open(DataUrl(
        "<style>@keyframes k{from{transform:translateX(0)}to{transform:translateX(800px)}}"
        "div{width:100px;height:100px;background:#e33;animation:k 1s linear infinite}</style>"
        "<div></div><p>animation</p>"));
    PumpFor(1000);
    int before = c->frames;
    double start = Now();
    PumpFor(5000);
    fps_runs.push_back((c->frames - before) * 1000.0 / (Now() - start));
    Close(c);

    // 2. Mouse press to the first frame that shows it.
    c = Open(
        DataUrl("<body style='margin:0'><div id=d style='width:100%;height:100vh;background:#00f' "
                "onmousedown=\"this.style.background=this.style.background=='rgb(255, 255, 0)'?"
                "'#00f':'#ff0'\"></div></body>"));
    PumpFor(500);
    std::vector<double> latency;
    CefMouseEvent e;
    e.x = 300;
    e.y = 300;
    for (int i = 0; i < 30; ++i) {
      uint32_t was = c->corner;
      double pressed = Now();
      c->browser->GetHost()->SendMouseClickEvent(e, MBT_LEFT, false, 1);
      PumpFor(2000, [&]() { return c->corner != was; });
      if (c->corner != was) latency.push_back(c->last_frame - pressed);
      c->browser->GetHost()->SendMouseClickEvent(e, MBT_LEFT, true, 1);
      PumpFor(100);
    }
    if (!latency.empty()) press_runs.push_back(Median(latency));
    Close(c);

    // 3. A still page, and one whose text field has the focus (its caret
    // blinks): CPU of this program and the engine over 10 seconds each.
    c = Open(DataUrl("<h1>still</h1><p>nothing moves here</p>"));
    PumpFor(1000);
    if (folder.empty()) folder = cef_internal::UnixPath(cache + L"\\engine");
    if (folder.empty() || folder.find("qvbench-engine-") == std::string::npos) {
      printf("page engine: its profile folder has no Unix path\n");
      return 1;
    }
    still_runs.push_back(IdleShare(folder, verbose));
    Close(c);

    c = Open(DataUrl("<h1>still</h1><p>only the caret blinks here</p><input id=i autofocus>"));
    c->browser->GetHost()->SendFocusEvent(true);
    PumpFor(1000);
    before = c->frames;
    caret_runs.push_back(IdleShare(folder, verbose));
    blink_runs.push_back(c->frames - before);
    Close(c);
  }
  char name[96];
  snprintf(name, sizeof name, "CSS animation at %dx%d", kWidth, kHeight);
  bench::ReportFigure(name, fps_runs, "frames/s", bench::Goal::kAtLeast, 57);
  bench::ReportFigure("mouse press to frame (median of 30 presses)", press_runs, "ms",
                      bench::Goal::kAtMost, 33);
  bench::ReportFigure("still page for 10 s, program and engine", still_runs, "% of one core",
                      bench::Goal::kAtMost, 2);
  bench::ReportFigure("focused text field for 10 s, program and engine", caret_runs,
                      "% of one core", bench::Goal::kAtMost, 2);
  bench::PrintFigure("  frames the caret brought in those 10 s", blink_runs, "frames", "");
  CefShutdown();
  base::DeleteDirectory(cache);  // the engine's profile of this run
  return 0;
}
