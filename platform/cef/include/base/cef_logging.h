// Fatal checks and log lines of the runtime. A fatal line is written to the
// debugger output and the process ends.
#pragma once

#include <sstream>
#include <string>

#include "internal/cef_types.h"

namespace cef_log {

// Writes "[file(line)] message" to the debugger output, and from warnings up
// also to stderr; at fatal severity the process then ends with exit code 3.
void Write(int severity, const char* file, int line, const std::string& message);
const int kWarning = LOGSEVERITY_WARNING;
const int kFatal = LOGSEVERITY_FATAL;

class Message {
 public:
  Message(int severity, const char* file, int line)
      : severity_(severity), file_(file), line_(line) {}
  ~Message() { Write(severity_, file_, line_, stream_.str()); }
  std::ostream& stream() { return stream_; }

 private:
  int severity_;
  const char* file_;
  int line_;
  std::ostringstream stream_;
};

class Voidify {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace cef_log

#define LOG(severity) cef_log::Message(LOGSEVERITY_##severity, __FILE__, __LINE__).stream()
#define CHECK(condition)                                                                    \
  (condition)                                                                               \
      ? (void)0                                                                             \
      : cef_log::Voidify() & cef_log::Message(cef_log::kFatal, __FILE__, __LINE__).stream() \
                                 << "Check failed: " #condition ". "
#define DCHECK(condition) CHECK(condition)
#define NOTREACHED() CHECK(false)
