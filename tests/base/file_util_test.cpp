#include "base/file_util.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "test_util.h"

namespace {

using testutil::ListFolder;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

TEST(ReadFileText, OneCharacterPerByte) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 25000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  ASSERT_TRUE(WriteBytes(dir / L"big.bin", bytes));

  std::wstring text = L"stale";
  EXPECT_EQ(base::ReadFileText(dir / L"big.bin", text), 25000u);
  ASSERT_EQ(text.size(), 25000u) << "text not shown";
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(text[i], static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]))) << i;
  }
}

TEST(ReadFileText, MissingOrEmptyPath) {
  TempDir dir;
  std::wstring text = L"stale";
  EXPECT_EQ(base::ReadFileText(dir / L"missing.txt", text), 0u);
  EXPECT_EQ(text, L"");

  text = L"kept";
  EXPECT_EQ(base::ReadFileText(L"", text), 0u);
  EXPECT_EQ(text, L"kept");
}

// Serves |bytes| on a named pipe to one reader, then breaks the pipe.
DWORD WINAPI ServePipe(void* param) {
  HANDLE pipe = static_cast<HANDLE>(param);
  if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
    std::string bytes(15000, 'p');
    DWORD put = 0;
    WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    FlushFileBuffers(pipe);
  }
  DisconnectNamedPipe(pipe);
  return 0;
}

TEST(ReadFileText, ReadErrorEndsTheRead) {
  // A broken pipe fails the read after some data: the read must end, and
  // report nothing rather than a cut text.
  const std::wstring name = L"\\\\.\\pipe\\qv-read-error-" + std::to_wstring(GetCurrentProcessId());
  base::ScopedHandle pipe(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr));
  ASSERT_TRUE(pipe.is_valid());
  base::ScopedHandle server(CreateThread(nullptr, 0, ServePipe, pipe.get(), 0, nullptr));
  ASSERT_TRUE(server.is_valid());

  std::wstring text = L"stale";
  EXPECT_EQ(base::ReadFileText(name, text), 0u);
  EXPECT_TRUE(text.empty());

  EXPECT_EQ(WaitForSingleObject(server.get(), 10000), WAIT_OBJECT_0);
}

TEST(WriteFileText, Modes) {
  TempDir dir;
  const std::wstring chinese = L"\x4E2D\x6587";
  std::string ansi_chinese = GetACP() == 936 ? "\xD6\xD0\xCE\xC4" : "??";
  struct Case {
    int mode;
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {base::kWriteAnsi, L"Techniques=A,B\r\n", "Techniques=A,B\r\n"},
      {base::kWriteAnsi, chinese, ansi_chinese},
      {base::kWriteUtf8, L"a" + chinese, "a\xE4\xB8\xAD\xE6\x96\x87"},
      {base::kWriteUtf16, L"A" + chinese, std::string("A\0\x2D\x4E\x87\x65", 6)},
      {base::kWriteUtf16, L"", ""},
      {5, L"ignored", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << testutil::Utf8(c.text));
    const std::wstring path = dir / L"out.txt";
    ASSERT_TRUE(WriteBytes(path, "previous, longer content"));
    EXPECT_TRUE(base::WriteFileText(path, c.text, c.mode));
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
  // Only the file itself is left: no temporary files.
  EXPECT_EQ(ListFolder(dir.path()), std::vector<std::wstring>{L"out.txt"});
}

TEST(WriteFileText, CreatesFolderChain) {
  TempDir dir;
  const std::wstring path = dir / L"a\\b/c\\file.ini";
  EXPECT_TRUE(base::WriteFileText(path, L"x=1", base::kWriteAnsi));
  EXPECT_EQ(ReadBytes(dir / L"a\\b\\c\\file.ini"), "x=1");
  // A forward slash before the name separates folders too.
  EXPECT_TRUE(base::WriteFileText(dir / L"d\\e/file.ini", L"y=2", base::kWriteAnsi));
  EXPECT_EQ(ReadBytes(dir / L"d\\e\\file.ini"), "y=2");
  EXPECT_TRUE(base::CopyFileCreatingDir(dir / L"d\\e\\file.ini", dir / L"f/g/copy.ini", false));
  EXPECT_EQ(ReadBytes(dir / L"f\\g\\copy.ini"), "y=2");
}

TEST(WriteFileText, RefusesPathsWithoutFolder) {
  EXPECT_FALSE(base::WriteFileText(L"", L"x", base::kWriteAnsi));
  EXPECT_FALSE(base::WriteFileText(L"bare-name-quorvale-test.txt", L"x", base::kWriteAnsi));
  EXPECT_FALSE(testutil::FileExists(L"bare-name-quorvale-test.txt"));
}

TEST(WriteFileText, FailedReplaceKeepsOldFile) {
  TempDir dir;
  const std::wstring path = dir / L"hosts";
  ASSERT_TRUE(WriteBytes(path, "127.0.0.1 localhost\r\n"));
  // An open handle without delete sharing makes the final replace fail.
  base::ScopedHandle holder(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  ASSERT_TRUE(holder.is_valid());
  EXPECT_FALSE(base::WriteFileText(path, L"new", base::kWriteAnsi));
  holder.reset();
  EXPECT_EQ(ReadBytes(path), "127.0.0.1 localhost\r\n");
  EXPECT_EQ(ListFolder(dir.path()), std::vector<std::wstring>{L"hosts"});

  // A folder standing where the file should go can't be replaced either.
  ASSERT_TRUE(CreateDirectoryW((dir / L"taken").c_str(), nullptr));
  EXPECT_FALSE(base::WriteFileText(dir / L"taken", L"x", base::kWriteUtf8));
  EXPECT_TRUE(base::DirectoryExists(dir / L"taken"));
}

TEST(ReadWholeFile, TellsMissingFromFailed) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"hosts", "127.0.0.1 localhost\r\n"));
  ASSERT_TRUE(WriteBytes(dir / L"empty", ""));
  ASSERT_TRUE(WriteBytes(dir / L"locked", "x"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"folder").c_str(), nullptr));
  // Another program writes to "hosts" and shares it for reading; another
  // holds "locked" without sharing it at all.
  base::ScopedHandle writer(CreateFileW((dir / L"hosts").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  base::ScopedHandle locker(
      CreateFileW((dir / L"locked").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.is_valid());
  ASSERT_TRUE(locker.is_valid());
  struct Case {
    std::wstring path;
    base::ReadResult result;
    std::string bytes;
  } cases[] = {
      {dir / L"hosts", base::ReadResult::kOk, "127.0.0.1 localhost\r\n"},
      {dir / L"empty", base::ReadResult::kOk, ""},
      {dir / L"missing", base::ReadResult::kMissing, ""},
      {dir / L"no-folder\\hosts", base::ReadResult::kMissing, ""},
      {dir / L"locked", base::ReadResult::kFailed, ""},
      {dir / L"folder", base::ReadResult::kFailed, ""},
      {L"", base::ReadResult::kFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.path));
    std::string bytes = "stale";
    EXPECT_EQ(base::ReadWholeFile(c.path, bytes), c.result);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(base::ReadFileBytes(c.path, bytes), c.result == base::ReadResult::kOk);
  }
}

// UTF-16 is what decodes as UTF-16 text; byte text behind the two bytes of
// a mark is still byte text.
TEST(IsUtf16Text, DecodesOrNot) {
  auto le = [](const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool utf16;
  } cases[] = {
      {"little-endian hosts line", "\xFF\xFE" + le(L"127.0.0.1 localhost\r\n"), true},
      {"big-endian", std::string("\xFE\xFF\0a\0\n", 6), true},
      {"mark alone: empty UTF-16", "\xFF\xFE", true},
      {"surrogate pair and a line break", "\xFF\xFE" + le(L"\xD83D\xDE00\n"), true},
      {"no mark", le(L"127.0.0.1 localhost\r\n"), false},
      {"mark before byte text",
       "\xFF\xFE"
       "10.0.0.1 a.test\r\n",
       false},
      {"mark before byte text, even length",
       "\xFF\xFE"
       "ab\r\n",
       false},
      {"odd length", "\xFF\xFE" + le(L"a\n") + "x", false},
      {"lone high surrogate", "\xFF\xFE" + le(L"a\xD83D"), false},
      {"lone low surrogate", "\xFF\xFE" + le(L"a\xDE00"), false},
      {"one byte", "\xFF", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.utf16, base::IsUtf16Text(c.bytes));
  }
}

// The replacement takes the old file's place with its attributes; a
// read-only file isn't replaced.
TEST(WriteFileBytes, KeepsAttributesRefusesReadOnly) {
  TempDir dir;
  const std::wstring path = dir / L"hosts";
  struct Case {
    DWORD attributes;
    bool ok;
  } cases[] = {
      {FILE_ATTRIBUTE_HIDDEN, true},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
      {FILE_ATTRIBUTE_READONLY, false},
  };
  const DWORD kSeen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(path, "old"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), c.attributes));
    EXPECT_EQ(base::WriteFileBytes(path, "new"), c.ok);
    EXPECT_EQ(ReadBytes(path), c.ok ? "new" : "old");
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & kSeen, c.attributes);
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::wstring>{L"hosts"});
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The file is the pieces one after another, however they are cut.
TEST(WriteFileBytes, WritesPiecesInOrder) {
  TempDir dir;
  const std::string big(70000, 'b');  // more than is gathered before a write
  std::vector<std::string> small;
  for (int i = 0; i < 5000; ++i) small.push_back(std::to_string(i) + "\r\n");
  std::vector<std::string_view> pieces = {"head\r\n", big, "", "mid"};
  std::string want = "head\r\n" + big + "mid";
  for (const std::string& piece : small) {
    pieces.push_back(piece);
    want += piece;
  }
  pieces.push_back(big);
  want += big;
  EXPECT_TRUE(base::WriteFileBytes(dir / L"hosts", pieces));
  EXPECT_EQ(ReadBytes(dir / L"hosts"), want);
  EXPECT_TRUE(base::WriteFileBytes(dir / L"hosts", std::vector<std::string_view>{}));
  EXPECT_EQ(ReadBytes(dir / L"hosts"), "");
}

TEST(CopyFileCreatingDir, CopiesIntoNewFolder) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"src.dll", "MZ payload"));
  EXPECT_TRUE(base::CopyFileCreatingDir(dir / L"src.dll", dir / L"x\\y\\dst.dll", false));
  EXPECT_EQ(ReadBytes(dir / L"x\\y\\dst.dll"), "MZ payload");

  ASSERT_TRUE(WriteBytes(dir / L"src.dll", "changed"));
  EXPECT_FALSE(base::CopyFileCreatingDir(dir / L"src.dll", dir / L"x\\y\\dst.dll", true));
  EXPECT_EQ(ReadBytes(dir / L"x\\y\\dst.dll"), "MZ payload");
  EXPECT_TRUE(base::CopyFileCreatingDir(dir / L"src.dll", dir / L"x\\y\\dst.dll", false));
  EXPECT_EQ(ReadBytes(dir / L"x\\y\\dst.dll"), "changed");

  EXPECT_FALSE(base::CopyFileCreatingDir(L"", dir / L"z.dll", false));
  EXPECT_FALSE(base::CopyFileCreatingDir(dir / L"src.dll", L"", false));
  EXPECT_FALSE(base::CopyFileCreatingDir(dir / L"missing.dll", dir / L"n\\m.dll", false));
}

TEST(CreateDirectoryTree, CreatesEveryLevel) {
  TempDir dir;
  EXPECT_TRUE(base::CreateDirectoryTree(dir / L"a/b/c"));
  EXPECT_TRUE(base::DirectoryExists(dir / L"a\\b\\c"));
  EXPECT_TRUE(base::CreateDirectoryTree(dir / L"a\\b\\c\\"));  // exists already
  EXPECT_FALSE(base::CreateDirectoryTree(L""));

  ASSERT_TRUE(WriteBytes(dir / L"file", "x"));
  EXPECT_FALSE(base::CreateDirectoryTree(dir / L"file\\sub"));
}

TEST(DeleteDirectory, DeletesWholeTree) {
  for (const wchar_t* suffix : {L"", L"\\", L"/"}) {
    SCOPED_TRACE(testutil::Utf8(suffix));
    TempDir dir;
    ASSERT_TRUE(base::WriteFileText(dir / L"shaders\\sub\\a.fx", L"x", base::kWriteAnsi));
    ASSERT_TRUE(base::WriteFileText(dir / L"shaders\\b.fx", L"x", base::kWriteAnsi));
    EXPECT_TRUE(base::DeleteDirectory(dir / (std::wstring(L"shaders") + suffix)));
    EXPECT_FALSE(testutil::FileExists(dir / L"shaders"));
    EXPECT_TRUE(base::DirectoryExists(dir.path()));
  }
}

TEST(DeleteDirectory, LeavesRelativePathsAlone) {
  TempDir dir;
  ASSERT_TRUE(base::WriteFileText(dir / L"keep\\file.txt", L"x", base::kWriteAnsi));

  // A relative path, resolved against a current folder where it exists.
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  EXPECT_FALSE(base::DeleteDirectory(L"keep"));
  EXPECT_FALSE(base::DeleteDirectory(L".\\keep"));
  SetCurrentDirectoryW(previous);
  EXPECT_FALSE(base::DeleteDirectory(L""));
  EXPECT_TRUE(testutil::FileExists(dir / L"keep\\file.txt"));
}

TEST(DeleteDirectory, GuardRefusesRootsAndRelativePaths) {
  TempDir dir;
  const std::wstring folder = dir.path().substr(0, dir.path().size() - 1);
  struct Case {
    std::wstring path;
    bool deletable;
  } cases[] = {
      {L"", false},
      {L"relative\\dir", false},
      {L".\\dir", false},
      {L"..", false},
      {L"C:", false},
      {L"C:dir", false},
      {L"\\dir", false},
      {L"\\", false},
      {L"C:\\", false},
      {L"C:/", false},
      {L"D:\\", false},
      {L"C:\\windows\\..", false},
      {L"C:\\windows\\..\\", false},
      {L"\\\\server\\share", false},
      {L"\\\\server\\share\\", false},
      {L"\\\\server\\share\\dir", true},
      {folder, true},
      {dir.path(), true},
      {dir / L"a/b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.path));
    EXPECT_EQ(base::IsDeletableFolder(c.path), c.deletable);
  }
  std::wstring full;
  ASSERT_TRUE(base::IsDeletableFolder(dir / L"a/b/../c", &full));
  EXPECT_EQ(full, dir / L"a\\c\\");
}

TEST(FileProbes, SizeExistenceAndFolders) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"Engine.ini", std::string(12345, 'e')));
  ASSERT_TRUE(CreateDirectoryW((dir / L"sub").c_str(), nullptr));

  EXPECT_EQ(base::GetFileSizeOf(dir / L"Engine.ini"), 12345u);
  EXPECT_EQ(base::GetFileSizeOf(dir / L"missing.ini"), 0u);

  EXPECT_TRUE(base::FindFileExists(dir / L"Engine.ini"));
  EXPECT_TRUE(base::FindFileExists(dir / L"*.ini"));
  EXPECT_TRUE(base::FindFileExists(dir / L"Eng*"));
  EXPECT_FALSE(base::FindFileExists(dir / L"*.xyz"));
  EXPECT_FALSE(base::FindFileExists(dir / L"missing.ini"));

  EXPECT_TRUE(base::DirectoryExists(dir / L"sub"));
  EXPECT_TRUE(base::DirectoryExists(dir / L"sub\\"));
  EXPECT_FALSE(base::DirectoryExists(dir / L"Engine.ini"));
  EXPECT_FALSE(base::DirectoryExists(dir / L"missing"));
}

TEST(FileProbes, ProductVersionFailureLeavesOutputs) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"plain.dll", "not a module"));
  int major = 1, minor = 2, build = 3, revision = 4;
  EXPECT_FALSE(base::GetProductVersion(dir / L"plain.dll", major, minor, build, revision));
  EXPECT_FALSE(base::GetProductVersion(dir / L"missing.dll", major, minor, build, revision));
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(build, 3);
  EXPECT_EQ(revision, 4);
}

TEST(SpecialFolders, TrailingBackslashOrEmpty) {
  std::wstring local = base::GetSpecialFolder(CSIDL_LOCAL_APPDATA);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.back(), L'\\');
  EXPECT_TRUE(base::DirectoryExists(local));
  EXPECT_EQ(base::GetSpecialFolder(0x00FF), L"");
}

TEST(ModuleFolder, FolderAndTitleOfThisProgram) {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path = module;
  std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);

  EXPECT_EQ(base::GetModuleDirectory(), folder);
  EXPECT_EQ(base::GetModuleDirectory(), base::GetModuleDirectory());
  EXPECT_EQ(base::GetModuleFileTitle(), L"base_file_util_test");
}

TEST(Shortcuts, CreatesLinkFile) {
  TempDir dir;
  EXPECT_EQ(base::CreateShortcut(L"", L"C:\\x.exe", L"", L"", L""), -1);
  EXPECT_EQ(base::CreateShortcut(dir / L"a.lnk", L"", L"", L"", L""), -1);

  ASSERT_TRUE(WriteBytes(dir / L"target.exe", "MZ"));
  ASSERT_TRUE(WriteBytes(dir / L"icon.ico", "ico"));
  struct Case {
    std::wstring name;
    std::wstring arguments;
    std::wstring icon;
    std::wstring folder;
  } cases[] = {
      {L"plain.lnk", L"", L"", L""},
      {L"full.lnk", L"-launch -n 5", dir / L"icon.ico", dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.name));
    const std::wstring link = dir / c.name;
    EXPECT_EQ(base::CreateShortcut(link, dir / L"target.exe", c.arguments, c.icon, c.folder), S_OK);
    ASSERT_TRUE(testutil::FileExists(link));

    // Read the link back through the shell.
    base::ScopedComInitializer com;
    ASSERT_TRUE(com.succeeded());
    base::ScopedComPtr<IShellLinkW> shell_link;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(shell_link.receive())),
              S_OK);
    base::ScopedComPtr<IPersistFile> file;
    ASSERT_EQ(
        shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.receive())),
        S_OK);
    EXPECT_EQ(file->Load(link.c_str(), STGM_READ), S_OK);
    wchar_t text[MAX_PATH] = {};
    int icon_index = -1;
    EXPECT_EQ(shell_link->GetPath(text, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::wstring(text), dir / L"target.exe");
    text[0] = L'\0';
    shell_link->GetArguments(text, MAX_PATH);
    EXPECT_EQ(std::wstring(text), c.arguments);
    text[0] = L'\0';
    shell_link->GetIconLocation(text, MAX_PATH, &icon_index);
    EXPECT_EQ(std::wstring(text), c.icon);
    text[0] = L'\0';
    shell_link->GetWorkingDirectory(text, MAX_PATH);
    EXPECT_EQ(std::wstring(text), c.folder);
  }
}

}  // namespace
