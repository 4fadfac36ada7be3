// Shared by the tests on the window kit (and its benchmarks): the kit's log
// lines, kept or looked at.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "soui/log.h"

namespace testutil {

// A log manager that takes every level of every logger and drops the lines
// unless a subclass's PushLog does something with them. Lives as long as its
// owner: the kit's references don't count.
class LogSink : public SOUI::ILog4zManager {
 public:
  long AddRef() override { return 1; }
  long Release() override { return 1; }
  void OnFinalRelease() override {}
  int CreateLogger(const char*) override { return 0; }
  int FindLogger(const char*) const override { return 0; }
  bool Start() override { return true; }
  bool Stop() override { return true; }
  bool SetLoggerLevel(int, int) override { return true; }
  bool SetLoggerPath(int, const char*) override { return true; }
  bool EnableLogger(int, bool) override { return true; }
  bool SetLoggerDisplay(int, bool) override { return true; }
  bool PrePushLog(int, int) const override { return true; }
  bool PushLog(int, int, const char*, const char*, const char*, int, const char*) override {
    return true;
  }
  SOUI::SStringA GetLoggerFile(int) const override { return SOUI::SStringA(); }
  void Flush() override {}
};

// Keeps the lines logged while it is the kit's log manager, which it is from
// construction; the manager before it is put back on destruction.
class LogRecorder : public LogSink {
 public:
  struct Line {
    int id;
    int level;
    std::string tag, msg, file, func;
    DWORD thread;  // the thread that logged it
  };
  LogRecorder() : before_(SOUI::GetLogManager()) { SOUI::SetLogManager(this); }
  ~LogRecorder() override { SOUI::SetLogManager(before_); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  bool PushLog(int id, int level, const char* tag, const char* msg, const char* file, int,
               const char* func) override {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back({id, level, tag ? tag : "", msg ? msg : "", file ? file : "", func ? func : "",
                      GetCurrentThreadId()});
    return true;
  }

  // The lines of |tag|, oldest first.
  std::vector<Line> Tagged(const std::string& tag) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Line> out;
    for (const Line& l : lines_)
      if (l.tag == tag) out.push_back(l);
    return out;
  }

 private:
  // Held so that the swap can't free it before it is put back.
  SOUI::CAutoRefPtr<SOUI::ILog4zManager> before_;
  std::mutex lock_;
  std::vector<Line> lines_;
};

}  // namespace testutil
