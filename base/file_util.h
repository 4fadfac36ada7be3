// Files, folders, special folders and the program's own folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace base {

// Reads the whole file, one character per byte (byte b becomes U+00bb).
// Returns the number of bytes read; 0 and an empty text when the file is
// missing or a read fails. An empty path leaves |text| untouched.
size_t ReadFileText(const std::wstring& path, std::wstring& text);

// Writes |text| as mode 0 ANSI, 1 UTF-8 or 2 raw UTF-16LE (no byte-order mark),
// creating the folder chain. The file is replaced atomically: on any failure
// (no folder part, full disk...) the old file is left as it was and the
// result is false.
bool WriteFileText(const std::wstring& path, const std::wstring& text, int mode);

// Reads the whole file as bytes. False when it can't be opened or a read
// fails; |missing| (when given) tells a file that doesn't exist apart.
bool ReadFileBytes(const std::wstring& path, std::string& bytes, bool* missing = nullptr);

// Replaces the file with |bytes| atomically (a temporary file in the same
// folder, then a rename over the original), creating the folder chain. False
// on any failure, with the old file left as it was.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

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
