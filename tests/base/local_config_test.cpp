#include "base/local_config.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <random>

#include "base/scoped_handle.h"
#include "test_util.h"

namespace {

using base::CLocalConfigMgr;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

// Shows bytes with the non-printable ones escaped, for failure messages.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

TEST(IniPreamble, ChangesOnlyTheKeyLine) {
  TempDir dir;
  const std::wstring path = dir / L"boxShader.ini";
  ASSERT_TRUE(WriteBytes(path, "Techniques=A,B\r\n[X.fx]\r\nk=1\r\n"));
  CLocalConfigMgr ini(path);

  EXPECT_EQ(ini.GetString(L"", L"Techniques", L""), L"A,B");
  ini.SetString(L"", L"Techniques", L"A,B,C");
  EXPECT_EQ(ReadBytes(path), "Techniques=A,B,C\r\n[X.fx]\r\nk=1\r\n");
  EXPECT_EQ(ini.GetString(L"", L"Techniques", L""), L"A,B,C");
  EXPECT_EQ(ini.GetInt(L"X.fx", L"k", 0), 1);
}

struct RewriteCase {
  const char* name;
  std::string before;
  std::wstring key;
  std::wstring value;
  std::string after;
};

TEST(IniPreamble, UntouchedBytesSurviveRewrite) {
  const RewriteCase cases[] = {
      {"blank, spaced and GBK lines",
       "; \xD6\xD0\xCE\xC4 comment\r\n\r\n  spaced = x \r\n\tTechniques=A\r\nTechniques=A\r\n\r\n"
       "[S]\r\nk=\xB0\xA1\r\n",
       L"Techniques", L"B",
       "; \xD6\xD0\xCE\xC4 comment\r\n\r\n  spaced = x \r\n\tTechniques=A\r\nTechniques=B\r\n\r\n"
       "[S]\r\nk=\xB0\xA1\r\n"},
      {"bytes 0x80-0xFF", "x=\x80\x81\x9F\xA0\xFF\r\nTechniques=A\r\n", L"Techniques", L"B",
       "x=\x80\x81\x9F\xA0\xFF\r\nTechniques=B\r\n"},
      {"bare LF", "a=1\nTechniques=A\nb=2\n[S]\nk=1\n", L"Techniques", L"B",
       "a=1\nTechniques=B\nb=2\n[S]\nk=1\n"},
      {"lone CR", "a=1\rTechniques=A\rb=2\r[S]\r", L"Techniques", L"B",
       "a=1\rTechniques=B\rb=2\r[S]\r"},
      {"bracket inside a line", "url=http://h/[1]\r\nTechniques=A\r\n[S]\r\n", L"Techniques", L"B",
       "url=http://h/[1]\r\nTechniques=B\r\n[S]\r\n"},
      {"GBK trail byte 0x5B", "name=\x81\x5B\r\nTechniques=A\r\n[S]\r\n", L"Techniques", L"B",
       "name=\x81\x5B\r\nTechniques=B\r\n[S]\r\n"},
      {"missing key goes after the last non-blank line", "; c\r\n\r\n[S]\r\nk=1\r\n", L"Techniques",
       L"A", "; c\r\nTechniques=A\r\n\r\n[S]\r\nk=1\r\n"},
      {"file starting with a section", "[S]\r\nk=1\r\n", L"Techniques", L"A",
       "Techniques=A\r\n[S]\r\nk=1\r\n"},
      {"indented header ends the preamble", "a=1\r\n  [S]\r\nTechniques=X\r\n", L"Techniques", L"A",
       "a=1\r\nTechniques=A\r\n  [S]\r\nTechniques=X\r\n"},
      {"last line without line break", "a=1", L"Techniques", L"A", "a=1\r\nTechniques=A\r\n"},
      {"keeps the line's own break at the end", "Techniques=A", L"Techniques", L"B",
       "Techniques=B"},
      {"key names are case-sensitive", "techniques=A\r\n", L"Techniques", L"B",
       "techniques=A\r\nTechniques=B\r\n"},
      {"no blank before the equals sign", "Techniques =A\r\n", L"Techniques", L"B",
       "Techniques =A\r\nTechniques=B\r\n"},
      {"only the first line of a key", "Techniques=A\r\nTechniques=Z\r\n", L"Techniques", L"B",
       "Techniques=B\r\nTechniques=Z\r\n"},
      {"longer key with the same start", "TechniquesX=A\r\n", L"Techniques", L"B",
       "TechniquesX=A\r\nTechniques=B\r\n"},
      {"empty value", "Techniques=A\r\n[S]\r\n", L"Techniques", L"", "Techniques=\r\n[S]\r\n"},
      {"empty key name", "a=1\r\n[S]\r\n", L"", L"v", "a=1\r\n=v\r\n[S]\r\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFTechniques=A\r\n", L"Techniques", L"B",
       "\xEF\xBB\xBFTechniques=B\r\n"},
  };
  TempDir dir;
  const std::wstring path = dir / L"preset.ini";
  CLocalConfigMgr ini(path);
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytes(path, c.before));
    ini.SetString(L"", c.key, c.value);
    std::string after = ReadBytes(path);
    EXPECT_EQ(after, c.after) << Escaped(after) << "\nexpected " << Escaped(c.after);
    EXPECT_EQ(ini.GetString(L"", c.key, L"unused"), c.value);
  }
}

TEST(IniPreamble, ReadsFirstMatchingLine) {
  struct Case {
    std::string text;
    const wchar_t* expected;  // null: no line for the key
  } cases[] = {
      {"Techniques=A,B\r\n", L"A,B"},
      {"a=1\r\nTechniques=A\r\nTechniques=B\r\n", L"A"},
      {"url=x[1]\r\nTechniques=A\r\n[S]\r\nTechniques=S\r\n", L"A"},
      {"[S]\r\nTechniques=S\r\n", nullptr},
      {"Techniques=\r\n", L""},
      {"Techniques", nullptr},
      {"a=1\nTechniques=LF\n", L"LF"},
      {"", nullptr},
  };
  TempDir dir;
  const std::wstring path = dir / L"p.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(Escaped(c.text));
    ASSERT_TRUE(WriteBytes(path, c.text));
    // Through the class a missing key reads as empty text, not the default.
    EXPECT_EQ(CLocalConfigMgr(path).GetString(L"", L"Techniques", L"default"),
              c.expected ? c.expected : L"");
    EXPECT_EQ(CLocalConfigMgr::ReadPreambleValue(path, L"Techniques", L"def"),
              c.expected ? c.expected : L"def");
  }
  EXPECT_EQ(CLocalConfigMgr::ReadPreambleValue(dir / L"missing.ini", L"Techniques", L"def"),
            L"def");
  EXPECT_EQ(CLocalConfigMgr::ReadPreambleValue(L"", L"Techniques", L"def"), L"def");
}

TEST(IniPreamble, WriteCreatesMissingFileAndFolder) {
  TempDir dir;
  const std::wstring path = dir / L"Reshade\\sub\\boxShader.ini";
  CLocalConfigMgr(path).SetString(L"", L"Techniques", L"Sharpen");
  EXPECT_EQ(ReadBytes(path), "Techniques=Sharpen\r\n");
}

TEST(IniPreamble, UnreadableFileIsLeftAlone) {
  TempDir dir;
  const std::wstring path = dir / L"locked.ini";
  ASSERT_TRUE(WriteBytes(path, "Techniques=A\r\n[S]\r\nk=1\r\n"));
  base::ScopedHandle holder(
      CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.is_valid());
  EXPECT_FALSE(CLocalConfigMgr::WritePreambleValue(L"Techniques", L"B", path));
  holder.reset();
  EXPECT_EQ(ReadBytes(path), "Techniques=A\r\n[S]\r\nk=1\r\n");
  EXPECT_FALSE(CLocalConfigMgr::WritePreambleValue(L"Techniques", L"B", L""));
}

TEST(IniPreamble, AnsiValuesRoundTrip) {
  TempDir dir;
  const std::wstring path = dir / L"p.ini";
  CLocalConfigMgr ini(path);
  if (GetACP() == 936) {
    ini.SetString(L"", L"Name", L"\x4E2D\x6587");
    EXPECT_EQ(ReadBytes(path), "Name=\xD6\xD0\xCE\xC4\r\n");
    EXPECT_EQ(ini.GetString(L"", L"Name", L""), L"\x4E2D\x6587");
  } else {
    ini.SetString(L"", L"Name", L"caf\x00E9");
    EXPECT_EQ(ReadBytes(path), "Name=caf\xE9\r\n");
    EXPECT_EQ(ini.GetString(L"", L"Name", L""), L"caf\x00E9");
  }
}

// The byte functions take and give the line's bytes as stored, so that a
// UTF-8 name or a byte the ANSI code page can't decode survives a rewrite
// whatever the code page.
TEST(IniPreamble, BytesAsStored) {
  TempDir dir;
  const std::wstring path = dir / L"boxShader.ini";
  const std::string glow = "Glow@\xE4\xB8\xAD.fx";
  ASSERT_TRUE(WriteBytes(path, "; \x81\r\nTechniques=" + glow + ",Odd\x81,HDR\r\n[S]\r\nk=1\r\n"));
  std::string value;
  EXPECT_EQ(CLocalConfigMgr::PreambleRead::kFound,
            CLocalConfigMgr::ReadPreambleBytes(path, "Techniques", &value));
  EXPECT_EQ(glow + ",Odd\x81,HDR", value);
  EXPECT_TRUE(CLocalConfigMgr::WritePreambleBytes("Techniques", glow + ",Odd\x81", path));
  EXPECT_EQ("; \x81\r\nTechniques=" + glow + ",Odd\x81\r\n[S]\r\nk=1\r\n", ReadBytes(path));
  EXPECT_EQ(CLocalConfigMgr::PreambleRead::kMissing,
            CLocalConfigMgr::ReadPreambleBytes(path, "Other", &value));
  EXPECT_EQ("", value);
  EXPECT_EQ(CLocalConfigMgr::PreambleRead::kMissing,
            CLocalConfigMgr::ReadPreambleBytes(dir / L"none.ini", "Techniques", &value));
}

// UTF-16 text (with its mark, or given away by NUL bytes) is no byte text,
// nor is byte text behind a UTF-16 mark, which the profile functions take for
// UTF-16 all the same: reads find nothing, writes and merges are refused and
// leave the file as it was.
TEST(IniPreamble, NoByteTextIsRefused) {
  const std::string bytes = "Techniques=A,B\r\n[S]\r\nk=1\r\n";
  const std::wstring wide(bytes.begin(), bytes.end());
  const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  std::string big_endian = utf16;
  for (size_t i = 0; i + 1 < big_endian.size(); i += 2) std::swap(big_endian[i], big_endian[i + 1]);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"little-endian with mark", "\xFF\xFE" + utf16},
      {"big-endian with mark", "\xFE\xFF" + big_endian},
      {"without mark", utf16},
      {"mark alone", "\xFF\xFE"},
      {"NUL in byte text", std::string("Techniques=A\r\nx=\0\r\n", 19)},
      {"mark before byte text", "\xFF\xFE" + bytes},
      {"mark before a line of its own", "\xFF\xFEx=1\r\n" + bytes},
      {"mark before byte text, odd length", "\xFF\xFE;\r\n" + bytes},
      {"big-endian mark before byte text", "\xFE\xFF\r\n" + bytes},
  };
  TempDir dir;
  const std::wstring path = dir / L"boxShader.ini";
  const std::wstring source = dir / L"Glow.ini";
  ASSERT_TRUE(WriteBytes(source, "[Glow.fx]\r\nk=2\r\n"));
  CLocalConfigMgr ini(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    std::string value = "x";
    EXPECT_EQ(CLocalConfigMgr::PreambleRead::kRefused,
              CLocalConfigMgr::ReadPreambleBytes(path, "Techniques", &value));
    EXPECT_EQ("", value);
    EXPECT_EQ(L"def", CLocalConfigMgr::ReadPreambleValue(path, L"Techniques", L"def"));
    EXPECT_FALSE(CLocalConfigMgr::WritePreambleValue(L"Techniques", L"C", path));
    EXPECT_FALSE(CLocalConfigMgr::WritePreambleBytes("Techniques", "C", path));
    ini.SetString(L"", L"Techniques", L"C");
    ini.MergeFrom(source);
    EXPECT_EQ(c.bytes, ReadBytes(path));
  }
}

// A key or value that would break the line apart, or a key that would open
// a section, is refused.
TEST(IniPreamble, RefusesWhatWouldBreakTheLine) {
  TempDir dir;
  const std::wstring path = dir / L"p.ini";
  const std::string original = "Techniques=A\r\n[S]\r\nk=1\r\n";
  const struct {
    std::string key, value;
  } cases[] = {
      {"Techniques", "B\r\n[S]"},
      {"Techniques", "B\nC"},
      {"Techniques", "B\rC"},
      {"Techniques", std::string("B\0C", 3)},
      {"Tech\nniques", "B"},
      {"[S]k", "1"},
      {" [S", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Escaped(c.key + "=" + c.value));
    ASSERT_TRUE(WriteBytes(path, original));
    EXPECT_FALSE(CLocalConfigMgr::WritePreambleBytes(c.key, c.value, path));
    EXPECT_EQ(original, ReadBytes(path));
  }
}

// Whether a file starts with a UTF-16 mark or holds a NUL byte.
bool IsNoByteText(const std::string& bytes) {
  return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
         bytes.find('\0') != std::string::npos;
}

// Where the first line that begins with |key| and "=" ends, npos without one.
size_t EndOfKeyLine(const std::string& bytes, const std::string& key) {
  const std::string wanted = key + "=";
  for (size_t at = 0; at < bytes.size(); ++at) {
    const bool line_start = at == 0 || bytes[at - 1] == '\r' || bytes[at - 1] == '\n' ||
                            (at == 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0);
    if (line_start && bytes.compare(at, wanted.size(), wanted) == 0)
      return std::min(bytes.find_first_of("\r\n", at), bytes.size());
  }
  return std::string::npos;
}

// Mutated files: a preamble write changes only the key's line (or adds it),
// writing it again changes nothing, a refused file stays as it was, and a
// read gives what was written. A merge then leaves byte text with its
// preamble as it was, up to the key's line at least; a refused file gets
// nothing.
TEST(IniPreamble, PropertyWriteTouchesOnlyItsLine) {
  const std::string atoms[] = {"k=",
                               "Techniques=",
                               "Techniques=A",
                               "=",
                               "[S]",
                               " [",
                               "[",
                               "\r\n",
                               "\n",
                               "\r",
                               " ",
                               "\t",
                               "\x81",
                               "\xE4\xB8\xAD",
                               "\xFF\xFE",
                               "\xEF\xBB\xBF",
                               "v",
                               std::string(1, '\0'),
                               ",",
                               ";c"};
  const size_t kAtoms = sizeof atoms / sizeof atoms[0];
  const std::string keys[] = {"Techniques", "k", "K2"};
  const std::string values[] = {"", "A,B", "\xE4\xB8\xAD\x81,[x]", "\xFF\xFE"};
  TempDir dir;
  const std::wstring path = dir / L"p.ini";
  const std::wstring source = dir / L"m.ini";
  ASSERT_TRUE(WriteBytes(source, "[M]\r\nm=1\r\nn=2\r\n"));
  CLocalConfigMgr ini(path);
  std::mt19937 rng(1213);
  const DWORD deadline = GetTickCount() + 3000;
  for (int round = 0; round < 1500 && GetTickCount() < deadline; ++round) {
    std::string before;
    for (int n = rng() % 14; n > 0; --n) before += atoms[rng() % kAtoms];
    if (rng() % 6 == 0) before = (rng() % 2 ? "\xFF\xFE" : "\xFE\xFF") + before;
    const std::string& key = keys[rng() % 3];
    const std::string& value = values[rng() % 4];
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << Escaped(before) << " | " << key
                                    << "=" << Escaped(value));
    ASSERT_TRUE(WriteBytes(path, before));
    std::string old_value;
    const auto read = CLocalConfigMgr::ReadPreambleBytes(path, key, &old_value);
    const bool refused = IsNoByteText(before);
    EXPECT_EQ(refused, read == CLocalConfigMgr::PreambleRead::kRefused);
    const bool ok = CLocalConfigMgr::WritePreambleBytes(key, value, path);
    const std::string after = ReadBytes(path);
    EXPECT_EQ(!refused, ok);
    if (refused) {
      EXPECT_EQ(before, after);
      ini.MergeFrom(source);
      EXPECT_EQ(before, ReadBytes(path));
      continue;
    }
    std::string now;
    ASSERT_EQ(CLocalConfigMgr::PreambleRead::kFound,
              CLocalConfigMgr::ReadPreambleBytes(path, key, &now));
    EXPECT_EQ(value, now);
    // Only the key's line changed (or was added, with its CR LF and maybe
    // one for a last line that had none).
    const std::string line = key + "=" + value;
    bool explained = false;
    if (read == CLocalConfigMgr::PreambleRead::kFound) {
      const std::string old_line = key + "=" + old_value;
      for (size_t at = before.find(old_line); at != std::string::npos && !explained;
           at = before.find(old_line, at + 1))
        explained = before.substr(0, at) + line + before.substr(at + old_line.size()) == after;
    } else {
      for (size_t at = after.find(line + "\r\n"); at != std::string::npos && !explained;
           at = after.find(line + "\r\n", at + 1)) {
        std::string rest = after;
        rest.erase(at, line.size() + 2);
        explained = rest == before || (at >= 2 && rest.compare(at - 2, 2, "\r\n") == 0 &&
                                       rest.erase(at - 2, 2) == before);
      }
    }
    EXPECT_TRUE(explained) << Escaped(after);
    EXPECT_FALSE(IsNoByteText(after));
    EXPECT_TRUE(CLocalConfigMgr::WritePreambleBytes(key, value, path));
    EXPECT_EQ(after, ReadBytes(path));

    ini.MergeFrom(source);
    const std::string merged = ReadBytes(path);
    EXPECT_FALSE(IsNoByteText(merged)) << Escaped(merged);
    const size_t kept = EndOfKeyLine(after, key);
    ASSERT_NE(std::string::npos, kept) << Escaped(after);
    EXPECT_EQ(Escaped(after.substr(0, kept)), Escaped(merged.substr(0, kept)));
    EXPECT_EQ(L"2", ini.GetString(L"M", L"n", L"")) << Escaped(merged);
    ASSERT_EQ(CLocalConfigMgr::PreambleRead::kFound,
              CLocalConfigMgr::ReadPreambleBytes(path, key, &now));
    EXPECT_EQ(value, now);
  }
}

// Merging another file's sections leaves the preamble's bytes as they were:
// those the ANSI code page can't decode, and a line with blanks around its
// key and value and a blank line, which the profile functions rewrite in any
// code page.
TEST(IniMerge, KeepsPreambleBytes) {
  TempDir dir;
  const std::wstring target = dir / L"boxShader.ini";
  const std::wstring source = dir / L"Glow.ini";
  const std::string preamble =
      "; \x81\xFF\r\nTechniques=Glow@\xE4\xB8\xAD.fx,Odd\x81,HDR\r\n  Techniques = HDR  \r\n\r\n";
  ASSERT_TRUE(WriteBytes(source, "[Glow.fx]\r\nk=2\r\n"));
  for (const std::string& rest : {std::string("[A.fx]\r\nk=1\r\n"), std::string()}) {
    SCOPED_TRACE(rest);
    ASSERT_TRUE(WriteBytes(target, preamble + rest));
    CLocalConfigMgr ini(target);
    ini.MergeFrom(source);
    const std::string after = ReadBytes(target);
    EXPECT_EQ(preamble, after.substr(0, after.find('[')));
    EXPECT_EQ(ini.GetString(L"Glow.fx", L"k", L""), L"2");
    if (!rest.empty()) EXPECT_EQ(ini.GetString(L"A.fx", L"k", L""), L"1");
  }
}

// The profile functions drop blank lines and blanks at the start of a file;
// bytes FF FE behind them mustn't become a UTF-16 mark at its start, which
// the next write takes for UTF-16 (and every edit after refuses).
TEST(IniMerge, BlanksBeforeMarkBytesStay) {
  TempDir dir;
  const std::wstring target = dir / L"boxShader.ini";
  const std::wstring source = dir / L"Glow.ini";
  ASSERT_TRUE(WriteBytes(source, "[Glow.fx]\r\nk=2\r\nj=3\r\n[S]\r\nk=4\r\n"));
  const std::string preambles[] = {
      "\r\n\xFF\xFEx=1\r\nTechniques=A\r\n", " \xFF\xFE;\r\nTechniques=A\r\n",
      "\n\xFE\xFF\r\nTechniques=A\r\n", "\t\xFF\xFETechniques=B\r\nTechniques=A\r\n"};
  for (const std::string& preamble : preambles) {
    SCOPED_TRACE(Escaped(preamble));
    ASSERT_TRUE(WriteBytes(target, preamble + "[S]\r\nk=1\r\n"));
    CLocalConfigMgr ini(target);
    ini.MergeFrom(source);
    const std::string after = ReadBytes(target);
    EXPECT_EQ(Escaped(preamble), Escaped(after.substr(0, preamble.size())));
    EXPECT_EQ(L"2", ini.GetString(L"Glow.fx", L"k", L""));
    EXPECT_EQ(L"3", ini.GetString(L"Glow.fx", L"j", L""));
    EXPECT_EQ(L"4", ini.GetString(L"S", L"k", L""));
    EXPECT_EQ(L"A", ini.GetString(L"", L"Techniques", L""));
  }
}

TEST(IniSections, TypedValues) {
  TempDir dir;
  CLocalConfigMgr ini(dir / L"config.ini");

  ini.SetInt(L"PUBG", L"Width", 192);
  ini.SetInt(L"PUBG", L"Neg", -1);
  ini.SetBool(L"PUBG", L"On", true);
  ini.SetBool(L"PUBG", L"Off", false);
  ini.SetFloat(L"PUBG", L"Scale", 0.5f);
  // Profile files are ANSI: Chinese text survives only under code page 936.
  const std::wstring text = GetACP() == 936 ? L"\x4E2D\x6587 text" : L"caf\x00E9 text";
  ini.SetString(L"PUBG", L"Text", text);

  EXPECT_EQ(ini.GetString(L"PUBG", L"Width", L""), L"192");
  EXPECT_EQ(ini.GetString(L"PUBG", L"Neg", L""), L"-1");
  EXPECT_EQ(ini.GetString(L"PUBG", L"On", L""), L"True");
  EXPECT_EQ(ini.GetString(L"PUBG", L"Off", L""), L"False");
  EXPECT_EQ(ini.GetString(L"PUBG", L"Scale", L""), L"0.500000");
  EXPECT_EQ(ini.GetInt(L"PUBG", L"Width", 0), 192);
  EXPECT_EQ(ini.GetInt(L"pubg", L"width", 0), 192);  // names ignore case
  EXPECT_EQ(ini.GetInt(L"PUBG", L"Neg", 0), -1);
  EXPECT_TRUE(ini.GetBool(L"PUBG", L"On", false));
  EXPECT_FALSE(ini.GetBool(L"PUBG", L"Off", true));
  EXPECT_FLOAT_EQ(ini.GetFloat(L"PUBG", L"Scale", 0.0f), 0.5f);
  EXPECT_EQ(ini.GetString(L"PUBG", L"Text", L""), text);
}

TEST(IniSections, HandEditedValues) {
  TempDir dir;
  const std::wstring path = dir / L"config.ini";
  ASSERT_TRUE(WriteBytes(path,
                         "[PUBG]\r\nt1=true\r\nt2=TRUE\r\nt3=1\r\nt4=yes\r\n"
                         "i1=12px\r\ni2=abc\r\ni3=\r\ni4=99999999999\r\ni5=  -3\r\n"
                         "f1=1.25\r\nf2=x\r\nf3=1e999\r\n"));
  CLocalConfigMgr ini(path);
  struct BoolCase {
    const wchar_t* key;
    bool def;
    bool expected;
  } bools[] = {{L"t1", false, true}, {L"t2", false, true},     {L"t3", true, false},
               {L"t4", true, false}, {L"missing", true, true}, {L"missing", false, false}};
  for (const BoolCase& c : bools) {
    SCOPED_TRACE(testutil::Utf8(c.key));
    EXPECT_EQ(ini.GetBool(L"PUBG", c.key, c.def), c.expected);
  }
  struct IntCase {
    const wchar_t* key;
    int expected;
  } ints[] = {{L"i1", 12}, {L"i2", 7}, {L"i3", 7}, {L"i4", 7}, {L"i5", -3}, {L"missing", 7}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(testutil::Utf8(c.key));
    EXPECT_EQ(ini.GetInt(L"PUBG", c.key, 7), c.expected);
  }
  EXPECT_EQ(ini.GetInt(L"NoSection", L"i1", 0), 0);
  EXPECT_FLOAT_EQ(ini.GetFloat(L"PUBG", L"f1", 2.0f), 1.25f);
  EXPECT_FLOAT_EQ(ini.GetFloat(L"PUBG", L"f2", 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(ini.GetFloat(L"PUBG", L"f3", 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(ini.GetFloat(L"PUBG", L"missing", 2.0f), 2.0f);
  EXPECT_EQ(ini.GetString(L"PUBG", L"missing", L"dflt"), L"dflt");
  EXPECT_EQ(CLocalConfigMgr(dir / L"none.ini").GetString(L"PUBG", L"k", L"dflt"), L"dflt");
}

TEST(IniSections, LongValuesAreCut) {
  TempDir dir;
  CLocalConfigMgr ini(dir / L"config.ini");
  const std::wstring value = std::wstring(8190, L'v') + L"xyz";
  ini.SetString(L"S", L"long", value);
  EXPECT_EQ(ini.GetString(L"S", L"long", L""), value.substr(0, 8191));
  ini.SetString(L"S", L"fits", value.substr(0, 8191));
  EXPECT_EQ(ini.GetString(L"S", L"fits", L""), value.substr(0, 8191));
}

TEST(IniSections, DeletingKeysAndSections) {
  TempDir dir;
  const std::wstring path = dir / L"Engine.ini";
  ASSERT_TRUE(WriteBytes(path,
                         "Techniques=A\r\n[SystemSettings]\r\nr.A=1\r\nr.B=2\r\n"
                         "[Other]\r\nx=1\r\n"));
  CLocalConfigMgr ini(path);

  ini.SetString(L"SystemSettings", L"r.A", L"");
  EXPECT_EQ(ini.GetKeyNames(L"SystemSettings"), std::vector<std::wstring>{L"r.B"});

  ini.SetString(L"Other", L"", L"");
  EXPECT_EQ(ini.GetSectionNames(), std::vector<std::wstring>{L"SystemSettings"});

  // An empty section, key and value names no section: the preamble stays.
  ini.SetString(L"", L"", L"");
  EXPECT_EQ(ini.GetString(L"", L"Techniques", L""), L"A");
  EXPECT_EQ(ini.GetString(L"SystemSettings", L"r.B", L""), L"2");
}

TEST(IniSections, NameLists) {
  TempDir dir;
  const std::wstring path = dir / L"GameUserSettings.ini";
  ASSERT_TRUE(WriteBytes(path,
                         "Techniques=A\r\nOther=B\r\n"
                         "[ScalabilityGroups]\r\nsg.A=1\r\nsg.B=2\r\n"
                         "[/Script/Engine.GameUserSettings]\r\nbUseVSync=False\r\n"));
  CLocalConfigMgr ini(path);
  EXPECT_EQ(ini.GetSectionNames(),
            (std::vector<std::wstring>{L"ScalabilityGroups", L"/Script/Engine.GameUserSettings"}));
  EXPECT_EQ(ini.GetKeyNames(L"ScalabilityGroups"), (std::vector<std::wstring>{L"sg.A", L"sg.B"}));
  EXPECT_TRUE(ini.GetKeyNames(L"").empty());
  EXPECT_TRUE(ini.GetKeyNames(L"Missing").empty());
  EXPECT_TRUE(CLocalConfigMgr(dir / L"none.ini").GetSectionNames().empty());
}

TEST(IniMerge, CopiesSectionsNotPreamble) {
  TempDir dir;
  const std::wstring target = dir / L"boxShader.ini";
  const std::wstring source = dir / L"Sharpen.ini";
  ASSERT_TRUE(WriteBytes(target, "Techniques=A\r\n[A.fx]\r\nk=1\r\nkeep=yes\r\n"));
  ASSERT_TRUE(WriteBytes(source,
                         "Techniques=FromOther\r\n[A.fx]\r\nk=2\r\n[Sharpen.fx]\r\n"
                         "Strength=0.650\r\nClamp=0.035\r\n"));
  CLocalConfigMgr ini(target);
  ini.MergeFrom(source);

  EXPECT_EQ(ini.GetString(L"", L"Techniques", L""), L"A");
  EXPECT_EQ(ini.GetString(L"A.fx", L"k", L""), L"2");
  EXPECT_EQ(ini.GetString(L"A.fx", L"keep", L""), L"yes");
  EXPECT_EQ(ini.GetString(L"Sharpen.fx", L"Strength", L""), L"0.650");
  EXPECT_EQ(ini.GetString(L"Sharpen.fx", L"Clamp", L""), L"0.035");
}

TEST(IniMerge, MissingOrEmptySourceChangesNothing) {
  TempDir dir;
  const std::wstring target = dir / L"boxShader.ini";
  const std::string original = "Techniques=A\r\n[A.fx]\r\nk=1\r\n";
  ASSERT_TRUE(WriteBytes(target, original));
  ASSERT_TRUE(WriteBytes(dir / L"empty.ini", ""));
  CLocalConfigMgr ini(target);
  ini.MergeFrom(dir / L"missing.ini");
  ini.MergeFrom(dir / L"empty.ini");
  ini.MergeFrom(L"");
  EXPECT_EQ(ReadBytes(target), original);
}

TEST(IniFile, PathTextCopyAndDelete) {
  TempDir dir;
  const std::wstring path = dir / L"x.ini";
  ASSERT_TRUE(WriteBytes(path, "a=\xE9\r\n"));
  CLocalConfigMgr ini(path);
  CLocalConfigMgr copy(ini);
  EXPECT_EQ(copy.GetPath(), path);
  EXPECT_EQ(ini.GetText(), L"a=\x00E9\r\n");
  EXPECT_TRUE(copy.DeleteConfigFile());
  EXPECT_FALSE(testutil::FileExists(path));
  EXPECT_FALSE(ini.DeleteConfigFile());
  EXPECT_EQ(ini.GetText(), L"");
}

}  // namespace
