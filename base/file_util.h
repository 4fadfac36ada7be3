// Files, folders, special folders and the program's own folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Reads the whole file, one character per byte (byte b becomes U+00bb).
// Returns the number of bytes read; 0 and an empty text when the file is
// missing or a read fails. An empty path leaves |text| untouched.
size_t ReadFileText(const std::wstring& path, std::wstring& text);

// Numbers of WriteFileText's modes; any other number writes an empty file.
enum TextWriteMode : int {
  kWriteAnsi = 0,   // the ANSI code page
  kWriteUtf8 = 1,   // UTF-8
  kWriteUtf16 = 2,  // the units as they are in memory, little-endian
};

// Writes |text| in |mode| (a TextWriteMode; no byte-order mark), replacing
// the file as WriteFileBytes does. False, with the old file left as it was,
// on the failures listed there.
bool WriteFileText(const std::wstring& path, const std::wstring& text, int mode);

// What a whole-file read found.
enum class ReadResult {
  kOk,
  kMissing,  // neither the file nor its folder exists
  kFailed,   // it exists but can't be opened (rights, locked, a folder) or a read failed
};

// Reads the whole file as bytes while other programs may read, write, rename
// or delete it. |bytes| is empty unless the result is kOk.
ReadResult ReadWholeFile(const std::wstring& path, std::string& bytes);

// ReadWholeFile for callers that treat a missing file like any failure: true
// only for kOk.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);

// Whether |bytes| decode as UTF-16 text: a UTF-16 byte-order mark, then
// whole code units in its byte order with every surrogate paired, and at
// least one ASCII character among them (a line break or a digit: no text
// file of ours is without one). A mark alone is an empty UTF-16 file. Byte
// text never holds the zero byte of such a unit, so FF FE before byte text
// doesn't make it UTF-16.
bool IsUtf16Text(const std::string& bytes);

// Replaces the file with |bytes| in one step, so that readers see either the
// old or the new file: a temporary file in the same folder, flushed when
// there is an old file to lose, then put in the old one's place. Creates
// the folder chain. The old file's hidden, system, archive and not-indexed
// attributes stay. False, with the old file unchanged and no temporary file
// left, when the path has no folder part, the folder can't be created, the
// old file is read-only or a folder, or any step fails.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The same with the bytes given as pieces, written one after another.
bool WriteFileBytes(const std::wstring& path, const std::vector<std::string_view>& pieces);

// Copies |source| to |destination|, creating the destination's folder first.
bool CopyFileCreatingDir(const std::wstring& source, const std::wstring& destination,
                         bool fail_if_exists);

// Creates every missing folder of the path ("\" or "/" separators). False when
// one can't be created.
bool CreateDirectoryTree(const std::wstring& path);

// The guard of DeleteDirectory: false for an empty, relative or root path
// (also once ".." is resolved). |full_path| gets the resolved folder with a
// trailing backslash.
bool IsDeletableFolder(const std::wstring& path, std::wstring* full_path = nullptr);

// Deletes the folder and everything under it, silently. Refuses (false) an
// empty, relative or drive-root path.
bool DeleteDirectory(const std::wstring& path);

// Size in bytes (low 32 bits); 0 when the file can't be opened.
unsigned long GetFileSizeOf(const std::wstring& path);
// True when the path (wildcards allowed) matches anything.
bool FindFileExists(const std::wstring& path);
// True when an existing folder has this path.
bool DirectoryExists(const std::wstring& path);
// Product version of the file's version resource; false leaves the outputs
// untouched.
bool GetProductVersion(const std::wstring& path, int& major, int& minor, int& build, int& revision);

// Shell special folder with a trailing backslash; empty when there is none.
std::wstring GetSpecialFolder(int csidl);
// The running program's folder, with a trailing backslash.
std::wstring GetModuleDirectory();
// The running program's file name without folder and extension.
std::wstring GetModuleFileTitle();

// Shell shortcut at |link| to |target|. -1 (E_FAIL-like) for an empty link or
// target, else the HRESULT of the failing step or of the save.
HRESULT CreateShortcut(const std::wstring& link, const std::wstring& target,
                       const std::wstring& arguments, const std::wstring& icon,
                       const std::wstring& working_folder);
// Shortcut named |name| (".lnk" added when missing) on the desktop.
HRESULT CreateDesktopShortcut(const std::wstring& name, const std::wstring& target,
                              const std::wstring& arguments, const std::wstring& icon,
                              const std::wstring& working_folder);

}  // namespace base
