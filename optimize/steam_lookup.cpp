#include "optimize/steam_lookup.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "base/scoped_handle.h"
#include "base/string_util.h"

#define QV_THISCALL __attribute__((thiscall))

namespace {

// Steam client calls: objects with a table of virtual operations, called by
// position. 32-bit thiscall, the callee pops its arguments, so every
// signature below must match the client's exactly.
using CreateInterfaceFn = void*(__cdecl*)(const char* version, int* returnCode);
using CreatePipeAndUserFn = int(QV_THISCALL*)(void* engine, int* pipe, int accountType);
using GetAppManagerFn = void*(QV_THISCALL*)(void* engine, int user, int pipe, const char* version);
using ReleaseUserFn = bool(QV_THISCALL*)(void* engine, int pipe, int user);
using ReleasePipeFn = bool(QV_THISCALL*)(void* engine, int pipe);
using ShutdownIfIdleFn = bool(QV_THISCALL*)(void* engine);
using GetAppInstallDirFn = unsigned(QV_THISCALL*)(void* appManager, unsigned appId, char* buffer,
                                                  unsigned size);

constexpr int kCreatePipeAndUserSlot = 4;
constexpr int kGetAppManagerSlot = 37;
constexpr int kReleaseUserSlot = 6;
constexpr int kReleasePipeSlot = 1;
constexpr int kShutdownIfIdleSlot = 42;
constexpr int kGetAppInstallDirSlot = 8;

template <typename Fn>
Fn Slot(void* object, int index) {
  void* const* table = *static_cast<void* const* const*>(object);
  return reinterpret_cast<Fn>(table[index]);
}

// Loads by absolute path; the module's own dependencies are looked for in
// its folder first. Invalid when it doesn't load.
base::ScopedModule LoadModuleAt(const std::wstring& path) {
  return base::ScopedModule(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

// Loads Steam's client libraries from Steam's own folder, for the duration of
// one lookup. Never loads anything by plain name or from the current folder,
// and leaves the process's DLL search settings alone.
class CSteamClientLoader {
 public:
  CSteamClientLoader() {
    ReadInstallPath();
    LoadClientLibraries();
  }
  CSteamClientLoader(const CSteamClientLoader&) = delete;
  CSteamClientLoader& operator=(const CSteamClientLoader&) = delete;

  // Address of "CreateInterface"; null when the client library isn't loaded
  // or lacks it.
  CreateInterfaceFn GetCreateInterface() const {
    return base::ModuleFunction<CreateInterfaceFn>(steamClient_.get(), "CreateInterface");
  }

 private:
  // Steam's folder with a trailing backslash; empty unless the registry holds
  // an absolute folder as text.
  void ReadInstallPath() {
    base::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Valve\\Steam", 0, KEY_QUERY_VALUE,
                      key.receive()) != ERROR_SUCCESS)
      return;
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD bytes = MAX_PATH * sizeof(wchar_t);  // leaves room for a NUL
    LONG status = RegQueryValueExW(key.get(), L"InstallPath", nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &bytes);
    // Text of either string type; an unexpanded variable is no absolute
    // folder and is refused below.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return;
    std::wstring path(buffer, wcsnlen(buffer, bytes / sizeof(wchar_t)));
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    if (!drive && !share) return;  // "." or any relative text would mean the current folder
    if (path.back() != L'\\') path += L'\\';
    installPath_ = path;
  }

  void LoadClientLibraries() {
    if (installPath_.empty()) return;
    steamClient_ = LoadModuleAt(installPath_ + L"steamclient.dll");
    if (!steamClient_.is_valid()) return;
    steam_ = LoadModuleAt(installPath_ + L"steam.dll");  // nothing in it is called
  }

  std::wstring installPath_;
  base::ScopedModule steamClient_;
  base::ScopedModule steam_;
};

}  // namespace

std::wstring QuerySteamAppInstallDir() {
  CSteamClientLoader loader;
  CreateInterfaceFn createInterface = loader.GetCreateInterface();
  if (!createInterface) return std::wstring();
  void* engine = createInterface("CLIENTENGINE_INTERFACE_VERSION004", nullptr);
  if (!engine) return std::wstring();

  int pipe = 0;
  int user = Slot<CreatePipeAndUserFn>(engine, kCreatePipeAndUserSlot)(engine, &pipe, 1);

  char folder[MAX_PATH] = {};
  if (pipe && user) {
    void* apps = Slot<GetAppManagerFn>(engine, kGetAppManagerSlot)(
        engine, user, pipe, "CLIENTAPPMANAGER_INTERFACE_VERSION001");
    if (apps)
      Slot<GetAppInstallDirFn>(apps, kGetAppInstallDirSlot)(apps, kSteamGameAppId, folder,
                                                            MAX_PATH);
  }

  // Hand back only what we were given; a user can't be released without its pipe.
  if (pipe && user) Slot<ReleaseUserFn>(engine, kReleaseUserSlot)(engine, pipe, user);
  if (pipe) Slot<ReleasePipeFn>(engine, kReleasePipeSlot)(engine, pipe);
  Slot<ShutdownIfIdleFn>(engine, kShutdownIfIdleSlot)(engine);

  // An answer that filled the whole buffer without a terminator was cut short
  // and names some other folder.
  size_t length = strnlen(folder, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return std::wstring();
  std::string text(folder, length);
  if (length <= MAX_PATH - 2) text += '\\';
  return base::MultiByteToWide(text, 0);
}
