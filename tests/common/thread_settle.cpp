#include "thread_settle.h"

#include <tlhelp32.h>

#include "base/scoped_handle.h"

namespace testutil {

namespace {

// Threads between their attach and detach notifications, by id; 0 is a free
// slot. Plain zeroed storage: a thread may start before any constructor of
// the program has run.
constexpr int kSlots = 1024;
volatile LONG g_running[kSlots];

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  const LONG id = static_cast<LONG>(GetCurrentThreadId());
  // The main thread gets the process notification instead of a thread one.
  if (reason == DLL_THREAD_ATTACH || reason == DLL_PROCESS_ATTACH) {
    for (volatile LONG& slot : g_running)
      if (InterlockedCompareExchange(&slot, id, 0) == 0) return;
  } else if (reason == DLL_THREAD_DETACH) {
    for (volatile LONG& slot : g_running)
      if (InterlockedCompareExchange(&slot, 0, id) == id) return;
  }
}

// The loader calls the callbacks listed in these sections on every thread of
// the program, once the thread is set up to run the program's code.
__attribute__((used, section(".CRT$XLY"))) PIMAGE_TLS_CALLBACK g_thread_event = OnThreadEvent;

bool Running(DWORD id) {
  for (const volatile LONG& slot : g_running)
    if (static_cast<DWORD>(slot) == id) return true;
  return false;
}

}  // namespace

std::vector<DWORD> ThreadsStartingOrEnding() {
  std::vector<DWORD> ids;
  base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return ids;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
    if (!Running(entry.th32ThreadID)) ids.push_back(entry.th32ThreadID);
  }
  return ids;
}

bool WaitForThreadsSettled(DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!ThreadsStartingOrEnding().empty()) {
    if (GetTickCount() - start >= timeout_ms) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace testutil
