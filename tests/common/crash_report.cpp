#include "crash_report.h"

#include <windows.h>

#include <csignal>
#include <cstring>
#include <exception>

namespace testutil {

namespace {

// Written by the main thread as tests start; read by a crashing thread,
// which must take no lock and may have little stack left.
char g_test[512] = "(no test running)";

void Say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(strlen(text)), &written,
            nullptr);
}

void Append(char* out, size_t size, const char* text) {
  size_t at = strlen(out);
  while (*text && at + 1 < size) out[at++] = *text++;
  out[at] = 0;
}

void AppendHex(char* out, size_t size, unsigned long value) {
  char digits[11] = "0x";
  for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 15];
  digits[10] = 0;
  Append(out, size, digits);
}

const char* ExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case 0xC0000409: return "stack buffer overrun";
    default: return "exception";
  }
}

// Says what ended the program and in which test, and ends it.
[[noreturn]] void Die(const char* what, DWORD code, const void* address) {
  static char line[1024];
  line[0] = 0;
  Append(line, sizeof line, "\ntest main: CRASHED: ");
  Append(line, sizeof line, what);
  if (code) {
    Append(line, sizeof line, " (");
    AppendHex(line, sizeof line, code);
    Append(line, sizeof line, ")");
  }
  if (address) {
    Append(line, sizeof line, " at ");
    AppendHex(line, sizeof line, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
  }
  Append(line, sizeof line, " in thread ");
  char id[16] = "";
  AppendHex(id, sizeof id, GetCurrentThreadId());
  Append(line, sizeof line, id);
  Append(line, sizeof line, " during ");
  Append(line, sizeof line, g_test);
  Append(line, sizeof line, "\n");
  Say(line);
  TerminateProcess(GetCurrentProcess(), kCrashExitCode);
  ExitProcess(kCrashExitCode);
}

// A stack overflow leaves too little stack for the unhandled-exception
// path, so it is caught first, with the least work.
LONG CALLBACK FirstChance(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    Die("stack overflow", EXCEPTION_STACK_OVERFLOW, info->ExceptionRecord->ExceptionAddress);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI Unhandled(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  Die(ExceptionName(code), code, info->ExceptionRecord->ExceptionAddress);
}

void Terminated() {
  const char* what = "uncaught C++ exception";
  static char text[600];
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      text[0] = 0;
      Append(text, sizeof text, "uncaught C++ exception: ");
      Append(text, sizeof text, ex.what());
      what = text;
    } catch (...) {
    }
  } else {
    what = "std::terminate without an exception";
  }
  Die(what, 0, nullptr);
}

void Aborted(int) { Die("abort", 0, nullptr); }

class TestNameKeeper : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    char name[sizeof g_test] = "";
    Append(name, sizeof name, info.test_suite_name());
    Append(name, sizeof name, ".");
    Append(name, sizeof name, info.name());
    memcpy(g_test, name, sizeof g_test);
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    char name[sizeof g_test] = "(between tests, after ";
    Append(name, sizeof name, info.test_suite_name());
    Append(name, sizeof name, ".");
    Append(name, sizeof name, info.name());
    Append(name, sizeof name, ")");
    memcpy(g_test, name, sizeof g_test);
  }
};

}  // namespace

::testing::TestEventListener* InstallCrashReport() {
  // No system error box and no debugger: the crash is reported here.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  AddVectoredExceptionHandler(1, FirstChance);
  SetUnhandledExceptionFilter(Unhandled);
  std::set_terminate(Terminated);
  std::signal(SIGABRT, Aborted);
  return new TestNameKeeper();
}

}  // namespace testutil
