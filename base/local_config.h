// Typed access to one ini file.
#pragma once

#include <string>
#include <vector>

namespace base {

// Named sections go through the private-profile functions. The empty section
// name stands for the key=value lines before the first section header (the
// preamble), which this class reads and rewrites itself.
class CLocalConfigMgr {
 public:
  explicit CLocalConfigMgr(std::wstring path);
  CLocalConfigMgr(const CLocalConfigMgr& other) = default;
  virtual ~CLocalConfigMgr();

  std::wstring GetPath() const;
  // False when the file couldn't be deleted (also when missing).
  bool DeleteConfigFile() const;
  // Whole file, one character per byte; empty when unreadable.
  std::wstring GetText() const;

  // Empty when the file is missing. Preamble keys are not listed.
  std::vector<std::wstring> GetSectionNames() const;
  std::vector<std::wstring> GetKeyNames(std::wstring section) const;

  // Missing file, section or key gives the default; a preamble read (empty
  // section) of a missing key gives empty text.
  std::wstring GetString(std::wstring section, std::wstring key, std::wstring def) const;
  // True exactly when the stored text is "True" in any case.
  bool GetBool(std::wstring section, std::wstring key, bool def) const;
  // A stored text with no number at its start, or out of range, gives |def|.
  int GetInt(std::wstring section, std::wstring key, int def) const;
  float GetFloat(std::wstring section, std::wstring key, float def) const;

  // An empty key and value deletes the section; an empty value deletes the key
  // (in the preamble it leaves "key="). Failures are not reported.
  void SetString(std::wstring section, std::wstring key, std::wstring value) const;
  void SetBool(std::wstring section, std::wstring key, bool value) const;
  void SetInt(std::wstring section, std::wstring key, int value) const;
  void SetFloat(std::wstring section, std::wstring key, float value) const;

  // Copies every key of every named section of |other| into this file,
  // unless the preamble functions refuse this file (see below). The lines
  // before the first section keep their bytes.
  void MergeFrom(std::wstring other) const;

  // Value of the first "key=" line of the preamble through the ANSI code
  // page, or |def| (also for a file refused as below).
  static std::wstring ReadPreambleValue(std::wstring path, std::wstring key, std::wstring def);
  // Sets the key's preamble line (key and value through the ANSI code page),
  // as WritePreambleBytes does.
  static bool WritePreambleValue(std::wstring key, std::wstring value, std::wstring path);

  // What a preamble read found.
  enum class PreambleRead {
    kFound,
    kMissing,  // no line for the key, or no file
    kRefused,  // the file can't be read or isn't byte text (a UTF-16 mark at its start, a NUL byte)
  };
  // The value of the key's first preamble line, byte for byte as stored;
  // |value| is empty unless kFound.
  static PreambleRead ReadPreambleBytes(const std::wstring& path, const std::string& key,
                                        std::string* value);
  // Sets the key's preamble line to the bytes given, leaving every other byte
  // of the file as it was; creates the file and its folder when missing.
  // False, with the file unchanged, when it is refused as above, when key or
  // value hold a line break or NUL, when the key would start a section, or
  // when the write fails.
  static bool WritePreambleBytes(const std::string& key, const std::string& value,
                                 const std::wstring& path);

 private:
  std::wstring path_;
};

}  // namespace base
