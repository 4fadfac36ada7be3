// The Windows hosts-file editor: points host names at a proxy address or
// removes those entries, and keeps a copy of the file as found at start-up.
#pragma once

#include <string>

namespace quorvale {

class SHostsMgr {
 public:
  // The editor of the system's hosts file.
  static SHostsMgr* Instance();

  // Edits "hosts" in the system folder's "drivers\etc\".
  SHostsMgr();
  // Edits "hosts" in |etc_folder| (must end with a backslash); for tests.
  explicit SHostsMgr(std::wstring etc_folder);
  ~SHostsMgr();
  SHostsMgr(const SHostsMgr&) = delete;
  SHostsMgr& operator=(const SHostsMgr&) = delete;

  const std::wstring& GetEtcFolder() const { return etc_folder_; }
  const std::wstring& GetBackupPath() const { return backup_path_; }
  std::wstring GetHostsPath() const { return etc_folder_ + L"hosts"; }

  // Copies the hosts file over the backup; without a hosts file the backup
  // becomes a single space. False when neither could be written.
  bool BackupHosts();

  // Makes the hosts file hold exactly one entry for |host|, pointing at
  // |address|, after every other line; other names on a line that named
  // |host| keep their line. False when nothing was written: an empty or
  // malformed address or host, a hosts file that can't be read or is UTF-16
  // (decodes as UTF-16, or holds NUL bytes), or a failed write (the old file
  // then stays). No edit leaves a file that would be refused.
  bool SetHostEntry(const std::wstring& address, const std::wstring& host);

  // Removes every entry for |host|. False on the failures above. When no
  // entry matches, the file isn't rewritten.
  bool RemoveHostEntry(const std::wstring& host);

 private:
  bool Rewrite(const std::wstring& host, const std::wstring* address);

  std::wstring etc_folder_;
  std::wstring backup_path_;
  // The last text read, kept so that the rewrites of one proxy choice read a
  // large hosts file into memory that is already there.
  std::string text_;
};

namespace hosts {

// Whether one hosts-file line (bytes, no line end) is an entry for |host|:
// outside the comment, one of the fields after the address equals |host|,
// ignoring ASCII letter case.
bool LineHasHost(const std::string& line, const std::string& host);

// The address of the first line of |text| that is an entry for |host|: the
// line's text from its first character that isn't a space or tab up to the
// next space, tab or "#". Empty when no line is, or |host| is empty.
std::wstring AddressOfHost(const std::string& text, const std::wstring& host);

// The new file bytes: |text| with |host| taken out of every line that names
// it (the line itself goes only when no name is left) and, when |entry|
// isn't null, that line appended; line ends CR LF. |changed| tells whether
// the result differs in lines from |text|.
std::string EditHostsText(const std::string& text, const std::string& host,
                          const std::string* entry, bool* changed);

}  // namespace hosts

}  // namespace quorvale
