// Command-line tokenizer with response-file ("@file") expansion.
#pragma once

namespace base {

class CCmdLineParser {
 public:
  static const int kMaxTokens = 256;
  static const int kBufferSize = 4096;

  CCmdLineParser();
  ~CCmdLineParser();
  CCmdLineParser(const CCmdLineParser&) = delete;
  CCmdLineParser& operator=(const CCmdLineParser&) = delete;

  // Replaces the line and tokens. At most 4095 characters and 256 tokens are
  // kept; an unreadable response file expands to nothing.
  void Parse(const wchar_t* text);

  // First token equal to |name| ignoring case, or null. |value| (when given)
  // gets the next token, or null.
  const wchar_t* FindOption(const wchar_t* name, const wchar_t** value = nullptr) const;
  // The default when the option is missing, last, or followed by a token
  // starting with "-" or "+".
  int GetIntValue(const wchar_t* name, int def) const;
  float GetFloatValue(const wchar_t* name, float def) const;
  const wchar_t* GetStringValue(const wchar_t* name, const wchar_t* def) const;

  // Empty text for an index outside 0..count-1.
  const wchar_t* GetToken(int index) const;
  // The expanded line, or null before the first parse.
  const wchar_t* GetLine() const { return line_; }
  int GetTokenCount() const { return count_; }

  void AppendOption(const wchar_t* name, const wchar_t* value = nullptr);
  void RemoveOption(const wchar_t* name);
  void SetOption(const wchar_t* name, const wchar_t* value = nullptr);
  void SetIntOption(const wchar_t* name, int number);

 private:
  void Tokenize();
  void FreeTokens();

  wchar_t* line_ = nullptr;
  int count_ = 0;
  wchar_t* tokens_[kMaxTokens] = {};
};

// The process-wide parser, created on first use and destroyed at exit.
CCmdLineParser& GetCommandLineObject();

}  // namespace base

using base::GetCommandLineObject;
