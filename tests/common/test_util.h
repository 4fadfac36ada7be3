// Helpers shared by the test programs: temporary folders and raw file access.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/scoped_handle.h"

namespace testutil {

// A fresh folder under the Windows temporary folder, removed with its
// contents on destruction. path() ends with a backslash.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Whole file as bytes; empty when it can't be read.
std::string ReadBytes(const std::wstring& path);
// Writes the bytes, creating or truncating; false on failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// Names of the entries in |folder| (ending with a backslash), without "."
// and "..", no recursion, in the order the file system gives them; empty
// when the folder can't be listed.
std::vector<std::wstring> ListFolder(const std::wstring& folder);
// Every file under |folder| (ending with a backslash), by path relative to
// it, with its bytes.
std::map<std::wstring, std::string> ReadTree(const std::wstring& folder);
// Removes a folder tree (best effort).
void RemoveTree(const std::wstring& path);
// A process that stands for another program, such as the game: the program
// game_double (its path in QUORVALE_GAME_DOUBLE_EXE, a Unix path) copied
// into |folder| (ending with a backslash) as |exe_name| and started. Ended
// on destruction; started() is false when the copy or the start failed.
class GameDoubleProcess {
 public:
  GameDoubleProcess(const std::wstring& folder, const std::wstring& exe_name);
  ~GameDoubleProcess();
  GameDoubleProcess(const GameDoubleProcess&) = delete;
  GameDoubleProcess& operator=(const GameDoubleProcess&) = delete;

  bool started() const { return process_.is_valid(); }

 private:
  base::ScopedHandle process_;
};

// UTF-8 <-> UTF-16 for assertions and messages.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace testutil
