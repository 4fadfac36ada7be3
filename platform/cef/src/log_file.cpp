// The runtime's log lines: the debugger, the error output and the log file.
// The log file is neither a whole-file read nor a replacement, so it is not
// written with base's file calls: it has one owner here, a handle that only
// appends, and it is emptied in place at a browser start. Wine adds to a
// file by finding its end and then writing there, so processes sharing the
// file take turns through a mutex named after it, or their lines would tear.
#include "log_file.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <mutex>

#include "base/cef_logging.h"
#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "base/string_util.h"

namespace cef_internal {

namespace {

struct LogFile {
  std::mutex m;
  base::ScopedHandle file;
  base::ScopedHandle turn;  // the processes' mutex of the file
  std::wstring path;
  int least = LOGSEVERITY_DISABLE;  // the least severity written
  bool full = false;                // the full line was written
};

LogFile& Log() {
  static LogFile log;
  return log;
}

// Chromium's names of the severities on its command line.
struct SeverityName {
  int severity;
  const char* name;
};
const SeverityName kSeverityNames[] = {
    {LOGSEVERITY_VERBOSE, "verbose"}, {LOGSEVERITY_INFO, "info"},
    {LOGSEVERITY_WARNING, "warning"}, {LOGSEVERITY_ERROR, "error"},
    {LOGSEVERITY_FATAL, "fatal"},     {LOGSEVERITY_DISABLE, "disable"}};

const char* LineSeverity(int severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE:
      return "VERBOSE1";
    case LOGSEVERITY_INFO:
      return "INFO";
    case LOGSEVERITY_WARNING:
      return "WARNING";
    case LOGSEVERITY_ERROR:
      return "ERROR";
    default:
      return "FATAL";
  }
}

// The message as one line of a bounded length: line breaks and other
// control characters become spaces, and a long message is cut (not inside
// a UTF-8 character) with a note of how much was left out.
std::string OneLine(const std::string& message) {
  size_t keep = message.size();
  if (keep > kMaxLogMessage) {
    keep = kMaxLogMessage;
    while (keep > 0 && (static_cast<unsigned char>(message[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string line = message.substr(0, keep);
  for (char& c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) c = ' ';
  }
  if (keep < message.size())
    line += " [" + std::to_string(message.size() - keep) + " more bytes left out]";
  return line;
}

// The mutex the processes writing |path| share: named after the path in
// lower case (a name holds no backslash, so a hash of it).
base::ScopedHandle TurnOf(const std::wstring& path) {
  std::wstring lower = path;
  if (!lower.empty()) CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
  unsigned long long hash = 14695981039346656037ull;
  for (wchar_t c : lower) {
    hash ^= static_cast<unsigned>(c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\cef-log-%016llx", hash);
  return base::ScopedHandle(CreateMutexW(nullptr, FALSE, name));
}

// Holds the processes' turn at the file (a process that died holding it
// gave it up); one that hung with it is not waited for long.
class Turn {
 public:
  explicit Turn(HANDLE mutex) : mutex_(mutex) {
    const DWORD got = mutex ? WaitForSingleObject(mutex, 2000) : WAIT_FAILED;
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
  }
  ~Turn() {
    if (held_) ReleaseMutex(mutex_);
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  HANDLE mutex_;
  bool held_ = false;
};

// Under the lock and the turn.
void Append(LogFile& log, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(log.file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteToFile(int severity, const char* file, int line, const std::string& text) {
  LogFile& log = Log();
  std::lock_guard<std::mutex> l(log.m);
  if (!log.file || severity < log.least) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char head[400];
  snprintf(head, sizeof head, "[%lu:%lu:%02u%02u/%02u%02u%02u.%03u:%s:%s(%d)] ",
           GetCurrentProcessId(), GetCurrentThreadId(), now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond, now.wMilliseconds, LineSeverity(severity), file, line);
  const Turn turn(log.turn.get());
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(log.file.get(), &size) &&
      static_cast<unsigned long long>(size.QuadPart) >= kMaxLogFileBytes) {
    if (!log.full)
      Append(log, std::string(head) + "the log file is full; later lines are left out\n");
    log.full = true;
    return;
  }
  Append(log, std::string(head) + text + "\n");
}

}  // namespace

std::wstring LogFilePath(const CefString& log_file) {
  const std::wstring given = log_file.ToWString();
  if (given.empty()) return base::GetModuleDirectory() + L"debug.log";
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::wstring(full, n) : given;
}

bool OpenLogFile(const std::wstring& path, int severity, bool fresh) {
  LogFile& log = Log();
  std::lock_guard<std::mutex> l(log.m);
  log.file.reset();
  log.turn.reset();
  log.path.clear();
  log.least = LOGSEVERITY_DISABLE;
  log.full = false;
  if (severity == LOGSEVERITY_DISABLE || path.empty()) return false;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  base::ScopedHandle mutex = TurnOf(path);
  base::ScopedHandle file;
  {
    const Turn turn(mutex.get());
    if (fresh) {
      // Emptied in place: a renderer of an earlier start that still holds
      // it writes among the new lines, not into a file nobody sees.
      const base::ScopedHandle emptied(CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // Append access alone: every write lands at the end.
    file.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!file) return false;
  log.file = std::move(file);
  log.turn = std::move(mutex);
  log.path = path;
  log.least = severity == LOGSEVERITY_DEFAULT ? LOGSEVERITY_INFO : severity;
  return true;
}

void CloseLogFile() { OpenLogFile(std::wstring(), LOGSEVERITY_DISABLE, false); }

void AddLogSwitches(CefRefPtr<CefCommandLine> command_line) {
  LogFile& log = Log();
  std::wstring path;
  int least;
  {
    std::lock_guard<std::mutex> l(log.m);
    if (!log.file) return;
    path = log.path;
    least = log.least;
  }
  command_line->AppendSwitchWithValue("log-file", path);
  for (const SeverityName& s : kSeverityNames) {
    if (s.severity == least) command_line->AppendSwitchWithValue("log-severity", s.name);
  }
}

bool OpenLogFileFromSwitches(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line->HasSwitch("log-file")) return false;
  const std::string name = command_line->GetSwitchValue("log-severity").ToString();
  int severity = LOGSEVERITY_DEFAULT;
  for (const SeverityName& s : kSeverityNames) {
    if (name == s.name) severity = s.severity;
  }
  return OpenLogFile(command_line->GetSwitchValue("log-file").ToWString(), severity, false);
}

}  // namespace cef_internal

namespace cef_log {

void Write(int severity, const char* file, int line, const std::string& message) {
  const char* name = base::PathFileName(file);
  const std::string text = cef_internal::OneLine(message);
  char head[300];
  snprintf(head, sizeof(head), "[%s(%d)] ", name, line);
  const std::string shown = std::string(head) + text + "\n";
  OutputDebugStringA(shown.c_str());
  // Information stays with the debugger and the log file: under Wine a
  // write to stderr takes 5 to 9 ms, and one such line is written during
  // every start.
  if (severity >= kWarning) {
    fputs(shown.c_str(), stderr);
    fflush(stderr);
  }
  cef_internal::WriteToFile(severity, name, line, text);
  if (severity >= kFatal) {
    // A fatal check ends the process the way the runtime always did: at once,
    // with no unwinding.
    TerminateProcess(GetCurrentProcess(), 3);
  }
}

}  // namespace cef_log
