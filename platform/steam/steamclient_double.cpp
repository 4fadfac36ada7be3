// "steamclient.dll" of the test double. It hands out a client engine and an
// app manager whose virtual tables hold only the slots the program calls;
// every other slot logs itself and ends the process, so a call through a
// wrong slot can't pass unnoticed. Slots are 32-bit thiscall functions that
// pop their own arguments. A caller passing more or fewer bytes than a slot
// pops finds its stack moved at its next call; the caller keeps one outgoing
// argument area, so every call of one lookup arrives at the same stack
// address, and a call that doesn't logs "stack moved".
//
// Environment:
//   QV_STEAM_LOG     file that receives one line per call
//   QV_STEAM_FOLDER  the folder text the app manager answers (ANSI bytes); a
//                    text of 260 or more bytes fills the buffer without a NUL
//   QV_STEAM_MODE    comma-separated: null_engine, null_appmgr, no_user,
//                    no_pipe, no_answer (the buffer is left as it was)
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "double_log.h"

#define QV_THISCALL __attribute__((thiscall))

namespace {

using steam_double::HasMode;
using steam_double::Log;

constexpr int kPipe = 4660;  // what the engine hands out
constexpr int kUser = 66;

struct Object {
  void* const* vtable;
};

constexpr int kEngineSlots = 43;
constexpr int kAppManagerSlots = 9;

void* engineTable[kEngineSlots];
void* appManagerTable[kAppManagerSlots];
Object engine = {engineTable};
Object appManager = {appManagerTable};

std::string Num(long long value) { return std::to_string(value); }

std::string Self(void* self) {
  if (self == &engine) return "engine";
  if (self == &appManager) return "appmgr";
  return "bad-this";
}

std::string Text(const char* text) { return text ? std::string(text) : std::string("null"); }

// The caller's stack pointer at its call of CreateInterface.
uintptr_t callerStack = 0;

// Where the caller's stack stood when it made this call: just above the
// return address and the frame pointer the callee pushed.
uintptr_t CallerStack(void* frame) { return reinterpret_cast<uintptr_t>(frame) + 8; }

void CheckStack(const char* who, void* frame) {
  const uintptr_t at = CallerStack(frame);
  if (callerStack && at != callerStack)
    Log(std::string(who) + " stack moved by " +
        Num(static_cast<long long>(at) - static_cast<long long>(callerStack)));
}

template <int N>
void QV_THISCALL EngineTrap(void* self) {
  Log("engine." + Num(N) + " unexpected " + Self(self));
  TerminateProcess(GetCurrentProcess(), 0x5eed);
}

template <int N>
void QV_THISCALL AppManagerTrap(void* self) {
  Log("appmgr." + Num(N) + " unexpected " + Self(self));
  TerminateProcess(GetCurrentProcess(), 0x5eed);
}

// Slot 4: writes the pipe, returns the user.
int QV_THISCALL CreatePipeAndUser(void* self, int* pipe, int accountType) {
  CheckStack("engine.4", __builtin_frame_address(0));
  Log("engine.4 " + Self(self) + " pipe-out=" + (pipe ? "ptr" : "null") + " " + Num(accountType));
  if (pipe) *pipe = HasMode("no_pipe") ? 0 : kPipe;
  return HasMode("no_user") ? 0 : kUser;
}

// Slot 37.
void* QV_THISCALL GetAppManager(void* self, int user, int pipe, const char* version) {
  CheckStack("engine.37", __builtin_frame_address(0));
  Log("engine.37 " + Self(self) + " " + Num(user) + " " + Num(pipe) + " " + Text(version));
  if (HasMode("null_appmgr")) return nullptr;
  if (user != kUser || pipe != kPipe || !version ||
      std::strcmp(version, "CLIENTAPPMANAGER_INTERFACE_VERSION001") != 0)
    return nullptr;
  return &appManager;
}

// Slot 6.
bool QV_THISCALL ReleaseUser(void* self, int pipe, int user) {
  CheckStack("engine.6", __builtin_frame_address(0));
  Log("engine.6 " + Self(self) + " " + Num(pipe) + " " + Num(user));
  return true;
}

// Slot 1.
bool QV_THISCALL ReleasePipe(void* self, int pipe) {
  CheckStack("engine.1", __builtin_frame_address(0));
  Log("engine.1 " + Self(self) + " " + Num(pipe));
  return true;
}

// Slot 42.
bool QV_THISCALL ShutdownIfIdle(void* self) {
  CheckStack("engine.42", __builtin_frame_address(0));
  Log("engine.42 " + Self(self));
  return true;
}

// App manager slot 8: copies the folder text, with its NUL when it fits.
unsigned QV_THISCALL GetAppInstallDir(void* self, unsigned appId, char* buffer, unsigned size) {
  CheckStack("appmgr.8", __builtin_frame_address(0));
  Log("appmgr.8 " + Self(self) + " " + Num(appId) + " buffer=" + (buffer ? "ptr" : "null") + " " +
      Num(size));
  if (!buffer || HasMode("no_answer")) return 0;
  std::string folder = steam_double::Env("QV_STEAM_FOLDER");
  size_t count = folder.size() + 1 < size ? folder.size() + 1 : size;
  std::memcpy(buffer, folder.c_str(), count);
  return static_cast<unsigned>(count);
}

template <int... N>
void FillEngine(std::integer_sequence<int, N...>) {
  ((engineTable[N] = reinterpret_cast<void*>(&EngineTrap<N>)), ...);
}

template <int... N>
void FillAppManager(std::integer_sequence<int, N...>) {
  ((appManagerTable[N] = reinterpret_cast<void*>(&AppManagerTrap<N>)), ...);
}

void BuildTables() {
  FillEngine(std::make_integer_sequence<int, kEngineSlots>());
  FillAppManager(std::make_integer_sequence<int, kAppManagerSlots>());
  engineTable[1] = reinterpret_cast<void*>(&ReleasePipe);
  engineTable[4] = reinterpret_cast<void*>(&CreatePipeAndUser);
  engineTable[6] = reinterpret_cast<void*>(&ReleaseUser);
  engineTable[37] = reinterpret_cast<void*>(&GetAppManager);
  engineTable[42] = reinterpret_cast<void*>(&ShutdownIfIdle);
  appManagerTable[8] = reinterpret_cast<void*>(&GetAppInstallDir);
}

}  // namespace

extern "C" __declspec(dllexport) void* __cdecl CreateInterface(const char* version,
                                                               int* returnCode) {
  callerStack = CallerStack(__builtin_frame_address(0));
  Log("CreateInterface " + Text(version) + " " + (returnCode ? "ptr" : "null"));
  bool ok = !HasMode("null_engine") && version &&
            std::strcmp(version, "CLIENTENGINE_INTERFACE_VERSION004") == 0;
  if (returnCode) *returnCode = ok ? 0 : 1;
  return ok ? &engine : nullptr;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    BuildTables();
    Log("steamclient.dll load");
  }
  if (reason == DLL_PROCESS_DETACH) Log("steamclient.dll unload");
  return TRUE;
}
