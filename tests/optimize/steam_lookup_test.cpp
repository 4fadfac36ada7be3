// The game-folder lookup against the Steam client double: call order and
// arguments, where the client library may come from, folder lengths and
// interfaces Steam doesn't hand out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "optimize/steam_lookup.h"
#include "test_util.h"

namespace {

using testutil::TempDir;

// Registry key that SetUp reads and clears and TearDown restores, so every test starts with no
// InstallPath value whatever the machine held before.
constexpr wchar_t kSteamKey[] = L"Software\\Valve\\Steam";
// Parent key, deleted with everything under it in TearDown only when it was absent before SetUp,
// because SetInstallPath creates it.
constexpr wchar_t kValveKey[] = L"Software\\Valve";
// Every open and create here adds this flag, so reads, writes and deletes all go through the
// 32-bit registry view under WOW64 redirection.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Returns the variable's text, or empty both when it is unset and when it is longer than the
// buffer. GetEnvironmentVariableW returns 0 for an unset name and the needed size, at least 32768,
// for one that does not fit; both cases give length 0.
std::wstring Env(const wchar_t* name) {
  wchar_t buffer[32768] = {};
  DWORD len = GetEnvironmentVariableW(name, buffer, 32768);
  return std::wstring(buffer, len < 32768 ? len : 0);
}

// Splits on '\n' only, so any '\r' stays on its line. Empty lines in the middle are kept. A
// trailing newline adds no empty last line, and empty text gives no lines, which is what
// Log().empty() relies on.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The size check comes first so the compare offset cannot wrap when the tail is longer than the
// text.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The order in which the double logs library loads: the client library before steam.dll. Unloads
// run in the reverse order.
const std::vector<std::string> kLoads = {"steamclient.dll load", "steam.dll load"};
const std::vector<std::string> kUnloads = {"steam.dll unload", "steamclient.dll unload"};
// Calls logged for one complete, successful lookup, in order and with their arguments as the
// double prints them. Tests compare against this exactly, so an added, dropped, reordered or
// changed call fails them.
const std::vector<std::string> kFullLookup = {
    "CreateInterface CLIENTENGINE_INTERFACE_VERSION004 null",
    "engine.4 engine pipe-out=ptr 1",
    "engine.37 engine 66 4660 CLIENTAPPMANAGER_INTERFACE_VERSION001",
    "appmgr.8 appmgr 578080 buffer=ptr 260",
    "engine.6 engine 4660 66",
    "engine.1 engine 4660",
    "engine.42 engine",
};

class SteamLookupTest : public ::testing::Test {
 protected:
  // QV_STEAM_DOUBLE_DIR must name the folder that holds the built doubles; without it every test
  // stops here. Each test gets a fresh Steam folder in its own temporary folder with both doubles
  // copied in, a log path, a default folder answer and no mode set.
  void SetUp() override {
    doubleDir_ = Env(L"QV_STEAM_DOUBLE_DIR");
    ASSERT_FALSE(doubleDir_.empty()) << "QV_STEAM_DOUBLE_DIR is not set";
    // Kept with its trailing backslash because PlaceDouble appends file names directly, and
    // InstallPathForms derives its other forms by dropping that backslash.
    steamDir_ = temp_ / L"Steam Folder\\";
    ASSERT_TRUE(CreateDirectoryW(steamDir_.c_str(), nullptr));
    ASSERT_TRUE(PlaceDouble(steamDir_, L"steamclient.dll", L"steamclient.dll"));
    ASSERT_TRUE(PlaceDouble(steamDir_, L"steam.dll", L"steam.dll"));
    logPath_ = temp_ / L"calls.log";
    // The double writes its call log to this path and answers with QV_STEAM_FOLDER. QV_STEAM_MODE
    // is removed so that no failure mode is left over from an earlier test.
    SetEnvironmentVariableW(L"QV_STEAM_LOG", logPath_.c_str());
    SetEnvironmentVariableW(L"QV_STEAM_FOLDER", L"C:\\Games\\PUBG");
    SetEnvironmentVariableW(L"QV_STEAM_MODE", nullptr);
    // Saved because some tests change the current folder, and TearDown puts it back.
    GetCurrentDirectoryW(MAX_PATH, oldCwd_);

    base::ScopedRegKey valve;
    // Decides in TearDown whether the whole parent key is deleted or only the InstallPath value is
    // restored or removed.
    valveExisted_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kValveKey, 0, KEY_READ | kView,
                                  valve.receive()) == ERROR_SUCCESS;
    base::ScopedRegKey steam;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSteamKey, 0, KEY_READ | kView, steam.receive()) ==
        ERROR_SUCCESS) {
      wchar_t value[MAX_PATH] = {};
      // One wchar_t is held back from the byte count so the zeroed buffer always stays terminated,
      // even if the stored value has no terminator of its own.
      DWORD bytes = sizeof(value) - sizeof(wchar_t);
      hadValue_ = RegQueryValueExW(steam.get(), L"InstallPath", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS;
      // Assigned even when the query failed. TearDown reads it only when hadValue_ is true.
      oldValue_ = value;
    }
    // Runs after the old value has been recorded, so the machine's own value is not lost.
    ClearInstallPath();
  }

  void TearDown() override {
    SetCurrentDirectoryW(oldCwd_);
    SetEnvironmentVariableW(L"QV_STEAM_LOG", nullptr);
    SetEnvironmentVariableW(L"QV_STEAM_FOLDER", nullptr);
    SetEnvironmentVariableW(L"QV_STEAM_MODE", nullptr);
    // Three outcomes. If the parent key did not exist, it is deleted whole. If a value existed,
    // that text is written back as REG_SZ. Otherwise only the value that a test may have set is
    // removed.
    if (!valveExisted_) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, kValveKey);
    } else if (hadValue_) {
      SetInstallPath(oldValue_);
    } else {
      ClearInstallPath();
    }
  }

  // Copies the built double named built into folder under the name as, replacing any file already
  // there. folder must end in a backslash. Giving a different target name lets a test put one
  // double in place of another.
  bool PlaceDouble(const std::wstring& folder, const wchar_t* built, const wchar_t* as) {
    return CopyFileW((doubleDir_ + built).c_str(), (folder + as).c_str(), FALSE) != FALSE;
  }

  // Creates the key when it is missing. The byte count includes the terminating zero. The type
  // parameter lets a test store the same text as REG_EXPAND_SZ.
  void SetInstallPath(const std::wstring& path, DWORD type = REG_SZ) {
    base::ScopedRegKey key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSteamKey, 0, nullptr, 0, KEY_SET_VALUE | kView,
                              nullptr, key.receive(), nullptr));
    RegSetValueExW(key.get(), L"InstallPath", 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }

  // Does nothing when the key itself is absent, so it is safe to call on a clean machine.
  void ClearInstallPath() {
    base::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSteamKey, 0, KEY_SET_VALUE | kView, key.receive()) ==
        ERROR_SUCCESS)
      RegDeleteValueW(key.get(), L"InstallPath");
  }

  // Every line the double logged, loads and unloads included.
  std::vector<std::string> Log() const { return SplitLines(testutil::ReadBytes(logPath_)); }

  // The calls alone, after checking that each library loaded and unloaded.
  std::vector<std::string> Calls() const {
    // Lines ending in " load" or " unload" are set apart, and everything else counts as a call.
    // Both lists must then match exactly, so a library that loaded twice, or unloaded in another
    // order, fails the test even though its calls are still returned.
    std::vector<std::string> lines = Log();
    std::vector<std::string> calls;
    std::vector<std::string> loads, unloads;
    for (const std::string& line : lines) {
      if (EndsWith(line, " load"))
        loads.push_back(line);
      else if (EndsWith(line, " unload"))
        unloads.push_back(line);
      else
        calls.push_back(line);
    }
    EXPECT_EQ(kLoads, loads);
    EXPECT_EQ(kUnloads, unloads);
    return calls;
  }

  // GetModuleHandleW finds a module only while it is loaded in this process. Null for both names
  // shows that the lookup freed every library it loaded.
  static void ExpectUnloaded() {
    EXPECT_EQ(nullptr, GetModuleHandleW(L"steamclient.dll"));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"steam.dll"));
  }

  // A member, so the folder exists before SetUp and is removed only after TearDown has restored
  // the registry and the environment.
  TempDir temp_;
  std::wstring doubleDir_;
  std::wstring steamDir_;
  std::wstring logPath_;
  wchar_t oldCwd_[MAX_PATH] = {};
  bool valveExisted_ = false;
  bool hadValue_ = false;
  std::wstring oldValue_;
};

TEST_F(SteamLookupTest, CallsTheClientInOrderWithExactArguments) {
  SetInstallPath(steamDir_);
  // Records the DLL search folder so the test can show that the lookup leaves it as it found it.
  wchar_t dllDirBefore[MAX_PATH] = {};
  DWORD before = GetDllDirectoryW(MAX_PATH, dllDirBefore);

  // The double answers with QV_STEAM_FOLDER, which SetUp sets without a trailing backslash; the
  // result carries one.
  EXPECT_EQ(L"C:\\Games\\PUBG\\", QuerySteamAppInstallDir());

  // Both libraries load before the first call and unload after the last.
  std::vector<std::string> expected = kLoads;
  expected.insert(expected.end(), kFullLookup.begin(), kFullLookup.end());
  expected.insert(expected.end(), kUnloads.begin(), kUnloads.end());
  // Log() rather than Calls(), so the place of the loads and unloads relative to the calls is
  // checked as well.
  EXPECT_EQ(expected, Log());
  ExpectUnloaded();
  wchar_t dllDirAfter[MAX_PATH] = {};
  DWORD after = GetDllDirectoryW(MAX_PATH, dllDirAfter);
  // Both the returned length and the text must match. An empty setting before the call has to be
  // empty again after it.
  EXPECT_EQ(before, after);
  EXPECT_EQ(std::wstring(dllDirBefore), std::wstring(dllDirAfter));
}

// Steam's folder as the registry may hold it.
TEST_F(SteamLookupTest, InstallPathForms) {
  struct Case {
    const char* what;
    std::wstring path;
    DWORD type;
  };
  // bare drops only the final backslash. slashes turns every backslash, including the one after
  // the drive, into a forward slash.
  std::wstring bare = steamDir_.substr(0, steamDir_.size() - 1);
  std::wstring slashes = bare;
  for (wchar_t& c : slashes)
    if (c == L'\\') c = L'/';
  const Case cases[] = {
      {"trailing backslash", steamDir_, REG_SZ},
      {"no trailing backslash", bare, REG_SZ},
      {"forward slashes", slashes, REG_SZ},
      {"expandable string type", steamDir_, REG_EXPAND_SZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty log, so Calls() sees only that case's loads, unloads and
    // calls.
    DeleteFileW(logPath_.c_str());
    SetInstallPath(c.path, c.type);
    EXPECT_EQ(L"C:\\Games\\PUBG\\", QuerySteamAppInstallDir());
    EXPECT_EQ(kFullLookup, Calls());
    ExpectUnloaded();
  }
}

// Without a usable "InstallPath" nothing is loaded, not even a client library
// lying in the current folder, beside the program or on PATH.
TEST_F(SteamLookupTest, NoUsableInstallPathLoadsNothing) {
  // Working doubles now lie in the current folder and first on PATH. A lookup that loaded
  // libraries by plain name would find them and write to the log.
  ASSERT_TRUE(SetCurrentDirectoryW(steamDir_.c_str()));
  std::wstring oldPath = Env(L"PATH");
  SetEnvironmentVariableW(L"PATH", (steamDir_ + L";" + oldPath).c_str());

  struct Case {
    const char* what;
    const wchar_t* path;  // null: no value at all
  };
  // Each case stores something that does not name an absolute folder; the first case stores no
  // value at all.
  const Case cases[] = {
      {"value missing", nullptr},           {"current folder", L"."},
      {"relative folder", L"Steam Folder"}, {"empty", L""},
      {"drive-relative", L"C:Steam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(logPath_.c_str());
    if (c.path)
      SetInstallPath(c.path);
    else
      ClearInstallPath();
    EXPECT_EQ(L"", QuerySteamAppInstallDir());
    // The double logs every load, so an empty log shows that neither library was loaded from
    // anywhere.
    EXPECT_TRUE(Log().empty());
    ExpectUnloaded();
  }
  // PATH is put back for the tests that follow.
  SetEnvironmentVariableW(L"PATH", oldPath.c_str());
}

// A client library in the current folder is not taken in place of the
// missing one in Steam's folder.
TEST_F(SteamLookupTest, PlainNamesAreNeverUsed) {
  // This folder holds working doubles and becomes the current folder. Only Steam's own folder
  // lacks the client library.
  TempDir other;
  ASSERT_TRUE(PlaceDouble(other.path(), L"steamclient.dll", L"steamclient.dll"));
  ASSERT_TRUE(PlaceDouble(other.path(), L"steam.dll", L"steam.dll"));
  ASSERT_TRUE(SetCurrentDirectoryW(other.path().c_str()));
  // Steam's registered folder lacks the client library.
  ASSERT_TRUE(DeleteFileW((steamDir_ + L"steamclient.dll").c_str()));
  SetInstallPath(steamDir_);
  EXPECT_EQ(L"", QuerySteamAppInstallDir());
  EXPECT_TRUE(Log().empty());
  ExpectUnloaded();
}

// The steam.dll double overwrites the client library, so the library found in Steam's folder is
// the wrong one. The lookup must return empty without logging any CreateInterface call.
TEST_F(SteamLookupTest, ClientLibraryWithoutCreateInterface) {
  ASSERT_TRUE(PlaceDouble(steamDir_, L"steam.dll", L"steamclient.dll"));
  SetInstallPath(steamDir_);
  EXPECT_EQ(L"", QuerySteamAppInstallDir());
  // Each logged line is searched rather than compared with Calls(), because no exact load and
  // unload sequence is demanded here.
  for (const std::string& line : Log()) EXPECT_EQ(std::string::npos, line.find("CreateInterface"));
  ExpectUnloaded();
}

// With steam.dll deleted the lookup still succeeds. The log must begin with the client library's
// load and end with its unload.
TEST_F(SteamLookupTest, SteamDllIsNotNeeded) {
  ASSERT_TRUE(DeleteFileW((steamDir_ + L"steam.dll").c_str()));
  SetInstallPath(steamDir_);
  EXPECT_EQ(L"C:\\Games\\PUBG\\", QuerySteamAppInstallDir());
  std::vector<std::string> lines = Log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("steamclient.dll load", lines.front());
  EXPECT_EQ("steamclient.dll unload", lines.back());
  ExpectUnloaded();
}

// The folder answer by length: a backslash is added while it fits; an answer
// that fills the whole buffer has lost its end and is not used.
TEST_F(SteamLookupTest, FolderLengths) {
  SetInstallPath(steamDir_);
  struct Case {
    size_t length;
    bool backslash;
    bool found;
  };
  // The logged buffer size in kFullLookup is 260. A 258-character folder comes back with a
  // backslash as 259 characters. A 259-character folder comes back unchanged, since adding a
  // backslash would reach 260. Answers of 260 or more are not used, and the result is empty.
  const Case cases[] = {
      {3, true, true},     {258, true, true},   {259, false, true},
      {260, false, false}, {300, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The folder is "C:\" padded with 'a' to the case's length. For length 3 it is just "C:\", and
    // the expected answer still gets one more backslash.
    std::wstring folder = L"C:\\" + std::wstring(c.length - 3, L'a');
    SetEnvironmentVariableW(L"QV_STEAM_FOLDER", folder.c_str());
    std::wstring expected = c.found ? folder + (c.backslash ? L"\\" : L"") : L"";
    EXPECT_EQ(expected, QuerySteamAppInstallDir());
  }
}

// Steam answers in the ANSI code page.
TEST_F(SteamLookupTest, FolderTextInTheAnsiCodePage) {
  SetInstallPath(steamDir_);
  // On ANSI code page 936 the folder holds two non-Latin characters; elsewhere it holds accented
  // Latin letters. Either way it is text the active page can encode.
  std::wstring folder = GetACP() == 936 ? L"D:\\\u6e38\u620f\\PUBG" : L"D:\\Spiele\\Caf\u00e9";
  // The double reads the variable through the ANSI code page.
  SetEnvironmentVariableW(L"QV_STEAM_FOLDER", folder.c_str());
  // Only the added backslash differs, so any character lost or changed on the way through the ANSI
  // page fails the comparison.
  EXPECT_EQ(folder + L"\\", QuerySteamAppInstallDir());
}

TEST_F(SteamLookupTest, NoAnswerGivesEmpty) {
  SetInstallPath(steamDir_);
  struct Case {
    const wchar_t* mode;
    const wchar_t* folder;
  };
  // The first case is an empty folder answer in the default mode. The second is the no_answer mode
  // with an ordinary folder. Both must give empty.
  const Case cases[] = {{L"", L""}, {L"no_answer", L"C:\\Games\\PUBG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.mode));
    SetEnvironmentVariableW(L"QV_STEAM_MODE", c.mode);
    SetEnvironmentVariableW(L"QV_STEAM_FOLDER", c.folder);
    EXPECT_EQ(L"", QuerySteamAppInstallDir());
  }
}

// What Steam didn't hand out is neither used nor handed back.
TEST_F(SteamLookupTest, MissingInterfacesStopTheLookup) {
  SetInstallPath(steamDir_);
  // These equal kFullLookup's lines. Naming them lets each case list which of the calls happen.
  // The appmgr call is absent from every case.
  const std::string create = "CreateInterface CLIENTENGINE_INTERFACE_VERSION004 null";
  const std::string open = "engine.4 engine pipe-out=ptr 1";
  const std::string apps = "engine.37 engine 66 4660 CLIENTAPPMANAGER_INTERFACE_VERSION001";
  const std::string user = "engine.6 engine 4660 66";
  const std::string pipe = "engine.1 engine 4660";
  const std::string idle = "engine.42 engine";
  struct Case {
    const wchar_t* mode;
    std::vector<std::string> calls;
  };
  // null_engine logs only CreateInterface, so nothing is called through an engine Steam did not
  // return. null_appmgr logs every engine call but never the appmgr call. no_user skips engine.37
  // and engine.6 but still reaches engine.1 and engine.42. With no_pipe, only engine.42 follows
  // engine.4.
  const Case cases[] = {
      {L"null_engine", {create}},
      {L"null_appmgr", {create, open, apps, user, pipe, idle}},
      {L"no_user", {create, open, pipe, idle}},
      {L"no_pipe", {create, open, idle}},
      {L"no_user,no_pipe", {create, open, idle}},
  };
  // Loads and unloads are still checked through Calls(), and ExpectUnloaded shows that every
  // failing path frees both libraries.
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.mode));
    DeleteFileW(logPath_.c_str());
    SetEnvironmentVariableW(L"QV_STEAM_MODE", c.mode);
    EXPECT_EQ(L"", QuerySteamAppInstallDir());
    EXPECT_EQ(c.calls, Calls());
    ExpectUnloaded();
  }
}

}  // namespace
