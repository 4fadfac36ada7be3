// The log manager: named loggers, a writer thread, level filter.
#include "soui/log.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/string_util.h"

namespace SOUI {

namespace {

// The process-wide manager that LogWrite reads; SetLogManager keeps one reference on whatever it
// holds.
ILog4zManager* g_logMgr = nullptr;

// Cuts the running executable's full path after its last backslash, keeping that backslash; with
// no backslash it returns an empty string, so default log folders become relative.
std::string ModuleFolderA() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  size_t slash = s.find_last_of('\\');
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Builds one line as "date time LEVEL [tag] message (file:line function)" ending in CRLF; a null
// tag, message or function becomes empty text.
std::string FormatLine(int level, const char* tag, const char* msg, const char* file, int line,
                       const char* func) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char head[64];
  snprintf(head, sizeof(head), "%04u-%02u-%02u %02u:%02u:%02u.%03u ", st.wYear, st.wMonth, st.wDay,
           st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  std::string out = head;
  out += LogLevelName(level);
  out += " [";
  out += tag ? tag : "";
  out += "] ";
  out += msg ? msg : "";
  out += " (";
  out += base::PathFileName(file);  // the source's own name, never a build folder
  out += ":";
  out += std::to_string(line);
  out += " ";
  out += func ? func : "";
  out += ")\r\n";
  return out;
}

class Log4zManager : public TObjRefImpl<ILog4zManager> {
 public:
  // Creating "main" here means logger id 0 exists before any caller asks for one.
  Log4zManager() { CreateLogger("main"); }
  ~Log4zManager() override { Stop(); }

  // An existing name returns its old index, so repeated calls are harmless, and a null name counts
  // as the empty name. Loggers are never removed, so an index stays a valid id for good. After 20
  // loggers the result is -1.
  int CreateLogger(const char* name) override {
    std::lock_guard<std::mutex> g(lock_);
    std::string n = name ? name : "";
    for (size_t i = 0; i < loggers_.size(); ++i)
      if (loggers_[i].name == n) return static_cast<int>(i);
    if (loggers_.size() >= 20) return -1;
    Logger l;
    l.name = n;
    l.folder = ModuleFolderA() + "log\\";
    loggers_.push_back(l);
    return static_cast<int>(loggers_.size() - 1);
  }

  int FindLogger(const char* name) const override {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < loggers_.size(); ++i)
      if (loggers_[i].name == (name ? name : "")) return static_cast<int>(i);
    return -1;
  }

  // Calling it while the thread already runs only returns true. If the thread can't be started,
  // running_ is reset and the call fails.
  bool Start() override {
    std::lock_guard<std::mutex> g(lock_);
    if (running_) return true;
    running_ = true;
    stop_ = false;
    try {
      thread_ = std::thread([this] { WriterLoop(); });
    } catch (...) {
      running_ = false;
      return false;
    }
    return true;
  }

  // stop_ is set under the lock, but the lock is released before joining, because the writer needs
  // it to drain the queue. Files are closed afterwards, so a later write opens a fresh, newly
  // stamped file. Returns false when the writer was not running.
  bool Stop() override {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!running_) return false;
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> g(lock_);
    running_ = false;
    for (auto& l : loggers_) {
      if (l.file) fclose(l.file);
      l.file = nullptr;
    }
    return true;
  }

  bool SetLoggerLevel(int id, int level) override {
    std::lock_guard<std::mutex> g(lock_);
    if (!Valid(id)) return false;
    loggers_[id].level = level;
    return true;
  }

  bool SetLoggerPath(int id, const char* folder) override {
    std::lock_guard<std::mutex> g(lock_);
    if (!Valid(id) || !folder) return false;
    std::string f = folder;
    if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
    loggers_[id].folder = f;
    return true;
  }

  bool EnableLogger(int id, bool enable) override {
    std::lock_guard<std::mutex> g(lock_);
    if (!Valid(id)) return false;
    loggers_[id].enabled = enable;
    return true;
  }

  bool SetLoggerDisplay(int id, bool display) override {
    std::lock_guard<std::mutex> g(lock_);
    if (!Valid(id)) return false;
    loggers_[id].display = display;
    return true;
  }

  // A filter callers can run before formatting. PushLog repeats the same test under its own lock,
  // since the level may change in between.
  bool PrePushLog(int id, int level) const override {
    std::lock_guard<std::mutex> g(lock_);
    return Valid(id) && loggers_[id].enabled && level >= loggers_[id].level;
  }

  bool PushLog(int id, int level, const char* tag, const char* msg, const char* file, int line,
               const char* func) override {
    // Formatting happens before the lock is taken, which keeps the time other threads wait short.
    std::string text = FormatLine(level, tag, msg, file, line, func);
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!Valid(id) || !loggers_[id].enabled || level < loggers_[id].level) return false;
      if (loggers_[id].display) OutputDebugStringA(text.c_str());
      queue_.push_back({id, std::move(text)});
    }
    cv_.notify_all();
    return true;
  }

  // The path stays empty until the first write for that logger opens its file.
  SStringA GetLoggerFile(int id) const override {
    std::lock_guard<std::mutex> g(lock_);
    return Valid(id) ? SStringA(loggers_[id].path) : SStringA();
  }

  // Without a writer thread the queue is drained on the calling thread. Otherwise it wakes the
  // writer and waits on idle_ until the queue is empty and no popped item is still being written.
  void Flush() override {
    std::unique_lock<std::mutex> g(lock_);
    if (!running_) {
      while (!queue_.empty()) WriteOne(g);
      return;
    }
    cv_.notify_all();
    idle_.wait(g, [this] { return queue_.empty() && !writing_; });
  }

 private:
  struct Logger {
    std::string name;
    std::string folder;
    std::string path;
    int level = LOG_LEVEL_TRACE;
    bool enabled = true;
    bool display = false;
    FILE* file = nullptr;
  };
  struct Item {
    int id;
    std::string text;
  };

  bool Valid(int id) const { return id >= 0 && id < static_cast<int>(loggers_.size()); }

  // Writes the head of the queue; called with the lock held, drops it while
  // the file is written.
  void WriteOne(std::unique_lock<std::mutex>& g) {
    // The item is popped before it is written; see writing_. The file opens lazily as folder +
    // name + "_YYYYMMDDhhmmss_pid.log" in append mode. A failed CreateDirectoryA is ignored, and
    // when fopen fails the text is dropped.
    Item item = std::move(queue_.front());
    queue_.pop_front();
    Logger& l = loggers_[item.id];
    if (!l.file) {
      CreateDirectoryA(l.folder.c_str(), nullptr);
      SYSTEMTIME st;
      GetLocalTime(&st);
      char stamp[64];
      snprintf(stamp, sizeof(stamp), "_%04u%02u%02u%02u%02u%02u_%lu.log", st.wYear, st.wMonth,
               st.wDay, st.wHour, st.wMinute, st.wSecond, GetCurrentProcessId());
      l.path = l.folder + l.name + stamp;
      l.file = fopen(l.path.c_str(), "ab");
    }
    // The handle is copied while locked, because l may not be touched once the lock is dropped:
    // CreateLogger can grow loggers_ and move its elements.
    FILE* f = l.file;
    // Lets Flush tell that an item already off the queue has not yet reached the file.
    writing_ = true;
    g.unlock();
    if (f) {
      fwrite(item.text.data(), 1, item.text.size(), f);
      fflush(f);
    }
    g.lock();
    writing_ = false;
  }

  // The whole queue is drained before stop_ is checked, so Stop loses no queued line. idle_ wakes
  // any Flush waiting after each drain.
  void WriterLoop() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      cv_.wait(g, [this] { return stop_ || !queue_.empty(); });
      while (!queue_.empty()) WriteOne(g);
      idle_.notify_all();
      if (stop_) break;
    }
  }

  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  std::vector<Logger> loggers_;
  std::deque<Item> queue_;
  std::thread thread_;
  bool running_ = false;
  bool stop_ = false;
  bool writing_ = false;
};

}  // namespace

bool CreateLog4zManager(ILog4zManager** out) {
  if (!out) return false;
  *out = new Log4zManager;
  return true;
}

// AddRef comes before Release, so setting the current manager again does not free it. A null
// argument just drops the held one.
void SetLogManager(ILog4zManager* mgr) {
  if (mgr) mgr->AddRef();
  if (g_logMgr) g_logMgr->Release();
  g_logMgr = mgr;
}

ILog4zManager* GetLogManager() { return g_logMgr; }

const char* LogLevelName(int level) {
  static const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ALARM", "FATAL"};
  // Levels 0 to 6 map to names in order; any other value gives "UNKNOWN".
  return level >= 0 && level <= 6 ? names[level] : "UNKNOWN";
}

// Example: "void __cdecl ns::A<int, B>::f(int)" is cut at '(' to "void __cdecl ns::A<int, B>::f".
// The last space at depth 0 follows "__cdecl", because the space inside the angle brackets is
// skipped, which leaves "ns::A<int, B>::f". Leading '*' and '&' are stripped for returns such as
// "char *f".
SStringA ShortFunctionName(const char* func) {
  std::string f = func ? func : "";
  size_t paren = f.find('(');
  if (paren != std::string::npos) f.resize(paren);
  // Drop the return type: the last space outside template brackets.
  int depth = 0;
  size_t cut = std::string::npos;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '<') ++depth;
    if (f[i] == '>') --depth;
    if (f[i] == ' ' && depth == 0) cut = i;
  }
  if (cut != std::string::npos) f = f.substr(cut + 1);
  while (!f.empty() && (f[0] == '*' || f[0] == '&')) f.erase(0, 1);
  return SStringA(f);
}

void LogWrite(int id, int level, const char* tag, const char* file, int line, const char* func,
              const char* fmt, ...) {
  char msg[LOG4Z_MAX_MESSAGE + 1];
  va_list ap;
  va_start(ap, fmt);
  // Text past LOG4Z_MAX_MESSAGE characters is cut off, and a formatting error leaves an empty
  // message.
  int n = vsnprintf(msg, sizeof(msg), fmt ? fmt : "", ap);
  va_end(ap);
  if (n < 0) msg[0] = 0;
  msg[LOG4Z_MAX_MESSAGE] = 0;
  SStringA fn = ShortFunctionName(func);
  ILog4zManager* mgr = g_logMgr;
  // When there is no manager, the level filter rejects the message or the push fails, the line
  // still goes to the debugger output below.
  if (mgr && mgr->PrePushLog(id, level) && mgr->PushLog(id, level, tag, msg, file, line, fn))
    return;
  std::string text = FormatLine(level, tag, msg, file, line, fn);
  OutputDebugStringA(text.c_str());
}

}  // namespace SOUI
