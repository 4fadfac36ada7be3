// The log manager (in place of the kit's logger) and the log macros.
#pragma once

#include <windows.h>

#include "soui/types.h"

namespace SOUI {

enum LogLevel {
  LOG_LEVEL_TRACE = 0,
  LOG_LEVEL_DEBUG = 1,
  LOG_LEVEL_INFO = 2,
  LOG_LEVEL_WARN = 3,
  LOG_LEVEL_ERROR = 4,
  LOG_LEVEL_ALARM = 5,
  LOG_LEVEL_FATAL = 6,
};

const int LOG4Z_MAIN_LOGGER_ID = 0;
const int LOG4Z_MAX_MESSAGE = 2047;  // bytes of a message kept; the rest is cut

// Loggers are numbered from 0 (the main logger "main"); each writes its
// lines to "<path><name>_<date>.log" on a writer thread.
struct ILog4zManager : public IObjRef {
  // A new logger, or the existing one of that name; -1 when none is left.
  virtual int CreateLogger(const char* name) = 0;
  virtual int FindLogger(const char* name) const = 0;
  // Starts the writer thread; false when it can't start.
  virtual bool Start() = 0;
  // Writes what is queued and stops the thread.
  virtual bool Stop() = 0;
  virtual bool SetLoggerLevel(int id, int level) = 0;
  virtual bool SetLoggerPath(int id, const char* folder) = 0;
  virtual bool EnableLogger(int id, bool enable) = 0;
  // Also sends each line to the debugger output.
  virtual bool SetLoggerDisplay(int id, bool display) = 0;
  // True when the logger exists, is enabled and takes the level.
  virtual bool PrePushLog(int id, int level) const = 0;
  // Queues one line: time, level, tag, message, file, line, function.
  virtual bool PushLog(int id, int level, const char* tag, const char* msg, const char* file,
                       int line, const char* func) = 0;
  // The file the logger writes; empty before its first line.
  virtual SStringA GetLoggerFile(int id) const = 0;
  // Waits until every queued line is written.
  virtual void Flush() = 0;
};

// Makes a log manager with one reference; false on failure.
bool CreateLog4zManager(ILog4zManager** out);

// The manager that LogWrite uses (null: debugger output). The application
// sets it.
void SetLogManager(ILog4zManager* mgr);
ILog4zManager* GetLogManager();

// Formats one line (printf) and hands it to the manager's logger, or to
// OutputDebugStringA when there is no manager or it refuses the level.
// func may be a full signature; it is cut to its qualified name.
void LogWrite(int id, int level, const char* tag, const char* file, int line, const char* func,
              const char* fmt, ...);
// The text of a level: "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ALARM", "FATAL".
const char* LogLevelName(int level);
// "void a::B::f(int)" -> "a::B::f".
SStringA ShortFunctionName(const char* func);

}  // namespace SOUI

#define SLOG_FMT(id, level, tag, fmt, ...) \
  SOUI::LogWrite(id, level, tag, __FILE__, __LINE__, __PRETTY_FUNCTION__, fmt, ##__VA_ARGS__)
#define SLOGFMTD(tag, fmt, ...) SLOG_FMT(0, SOUI::LOG_LEVEL_DEBUG, tag, fmt, ##__VA_ARGS__)
#define SLOGFMTI(tag, fmt, ...) SLOG_FMT(0, SOUI::LOG_LEVEL_INFO, tag, fmt, ##__VA_ARGS__)
#define SLOGFMTW(tag, fmt, ...) SLOG_FMT(0, SOUI::LOG_LEVEL_WARN, tag, fmt, ##__VA_ARGS__)
#define SLOGFMTE(tag, fmt, ...) SLOG_FMT(0, SOUI::LOG_LEVEL_ERROR, tag, fmt, ##__VA_ARGS__)
