// The runtime's log file. LOG lines go to the debugger and, from warnings
// up, to the error output; a program with windows has neither, so while a
// log file is open they also go there, one line per message:
//   [pid:tid:MMDD/HHMMSS.mmm:SEVERITY:file(line)] message
// The browser process opens it at CefInitialize (emptied) and closes it at
// CefShutdown; its renderer is given the same file and appends to it for
// its whole life. Any thread.
#pragma once

#include <string>

#include "cef_command_line.h"
#include "internal/cef_string.h"

namespace cef_internal {

// A message longer than this is cut in every output; a page's text can
// reach a log line.
const size_t kMaxLogMessage = 2048;
// The file is written up to about this size; then one line says it is full
// and later lines are left out of it.
const unsigned long long kMaxLogFileBytes = 8ull << 20;

// The file the settings' log_file names: that one (a relative path against
// the working folder), or debug.log in the program's folder when it is
// empty.
std::wstring LogFilePath(const CefString& log_file);

// Writes lines of |severity| and up to |path| from now on: LOGSEVERITY_DEFAULT
// is info and up, LOGSEVERITY_DISABLE writes nothing and leaves the file as
// it was. |fresh| empties the file first (a browser process's start);
// otherwise lines are added to what it holds (a child process). Lines are
// added at the file's end with one write each, so processes sharing the
// file never split one another's. False when nothing will be written (the
// file can't be opened, or disabled).
bool OpenLogFile(const std::wstring& path, int severity, bool fresh);
// Stops writing to the file.
void CloseLogFile();

// The switches that give a child process the open log file (none when no
// file is open).
void AddLogSwitches(CefRefPtr<CefCommandLine> command_line);
// A child process's log file, from the switches AddLogSwitches gave it;
// false when it was given none.
bool OpenLogFileFromSwitches(CefRefPtr<CefCommandLine> command_line);

}  // namespace cef_internal
