#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "optimize/hosts_mgr.h"
#include "test_util.h"

namespace quorvale {
namespace {

const char kHost[] = "game.example.com";
const wchar_t kHostW[] = L"game.example.com";

// Lines of the fixture, in order, as stored (line ends included).
const char kComment[] = "# Copyright (c) hosts file";
const char kLocalhost[] = "127.0.0.1       localhost";
const char kMentions[] = "# 10.0.0.1 game.example.com was the old server";
const char kEntry[] = "10.0.0.1\t\tgame.example.com";
const char kLonger[] = "10.0.0.2 cdn.game.example.com";                   // LF only
const char kOtherCase[] = "10.0.0.3 GAME.Example.COM alias.example.com";  // an entry too
const char kAliasLeft[] = "10.0.0.3 alias.example.com";  // kOtherCase without the host
const char kHostLeft[] = "10.0.0.3 GAME.Example.COM";    // kOtherCase without the alias
const char kUtf8[] = "# \xE4\xB8\xAD\xE6\x96\x87\xE6\xB3\xA8\xE9\x87\x8A";  // LF only
const char kTrailing[] = "10.0.0.4 other.example.com  # game.example.com";
const char kLast[] = "10.0.0.5\twww.example.org";  // no line end

std::string Fixture() {
  return std::string(kComment) + "\r\n" + kLocalhost + "\r\n" + kMentions + "\r\n" + kEntry +
         "\r\n" + kLonger + "\n" + kOtherCase + "\r\n" + kUtf8 + "\n" + kTrailing + "\r\n" + kLast;
}

std::string CrLf(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

class HostsMgrTest : public testing::Test {
 protected:
  std::wstring hosts() const { return dir_ / L"hosts"; }

  testutil::TempDir dir_;
  SHostsMgr mgr_{dir_.path()};
};

TEST_F(HostsMgrTest, Paths) {
  EXPECT_EQ(dir_.path(), mgr_.GetEtcFolder());
  EXPECT_EQ(dir_ / L"hosts", mgr_.GetHostsPath());
  EXPECT_EQ(dir_ / L"quorvale_hosts", mgr_.GetBackupPath());

  SHostsMgr* system = SHostsMgr::Instance();
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  EXPECT_EQ(std::wstring(folder) + L"\\drivers\\etc\\", system->GetEtcFolder());
  EXPECT_EQ(system->GetEtcFolder() + L"quorvale_hosts", system->GetBackupPath());
}

TEST_F(HostsMgrTest, EditsFixture) {
  const std::string kept_all_but_host =
      CrLf({kComment, kLocalhost, kMentions, kLonger, kAliasLeft, kUtf8, kTrailing, kLast});
  struct Case {
    const char* name;
    const wchar_t* address;  // null: remove
    const wchar_t* host;
    bool ok;
    std::string expected;
  } cases[] = {
      {"set takes the host out of both entries, any letter case", L"127.0.0.9", kHostW, true,
       kept_all_but_host + "127.0.0.9\t\tgame.example.com\r\n"},
      {"remove takes the host out of both entries", nullptr, kHostW, true, kept_all_but_host},
      {"remove in other letter case", nullptr, L"Game.EXAMPLE.com", true, kept_all_but_host},
      {"longer name only", nullptr, L"cdn.game.example.com", true,
       CrLf({kComment, kLocalhost, kMentions, kEntry, kOtherCase, kUtf8, kTrailing, kLast})},
      {"second name on a line", nullptr, L"alias.example.com", true,
       CrLf(
           {kComment, kLocalhost, kMentions, kEntry, kLonger, kHostLeft, kUtf8, kTrailing, kLast})},
      {"localhost", nullptr, L"localhost", true,
       CrLf({kComment, kMentions, kEntry, kLonger, kOtherCase, kUtf8, kTrailing, kLast})},
      {"last line without line end", L"127.0.0.8", L"www.example.org", true,
       CrLf({kComment, kLocalhost, kMentions, kEntry, kLonger, kOtherCase, kUtf8, kTrailing,
             "127.0.0.8\t\twww.example.org"})},
      {"no entry: file untouched", nullptr, L"example.com", true, Fixture()},
      {"address is no host name", nullptr, L"10.0.0.1", true, Fixture()},
      {"comment word is no host name", nullptr, L"Copyright", true, Fixture()},
      {"empty host", nullptr, L"", false, Fixture()},
      {"set with empty host", L"127.0.0.9", L"", false, Fixture()},
      {"set with empty address", L"", kHostW, false, Fixture()},
      {"address with a line break", L"127.0.0.9\r\n127.0.0.1", kHostW, false, Fixture()},
      {"host with a blank", L"127.0.0.9", L"a b", false, Fixture()},
      {"host with a comment mark", L"127.0.0.9", L"a#b", false, Fixture()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testutil::WriteBytes(hosts(), Fixture()));
    bool ok = c.address ? mgr_.SetHostEntry(c.address, c.host) : mgr_.RemoveHostEntry(c.host);
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.expected, testutil::ReadBytes(hosts()));
  }
}

TEST_F(HostsMgrTest, RepeatedEditsKeepOneEntry) {
  ASSERT_TRUE(testutil::WriteBytes(hosts(), Fixture()));
  ASSERT_TRUE(mgr_.SetHostEntry(L"127.0.0.7", kHostW));
  ASSERT_TRUE(mgr_.SetHostEntry(L"127.0.0.9", kHostW));
  const std::string kept =
      CrLf({kComment, kLocalhost, kMentions, kLonger, kAliasLeft, kUtf8, kTrailing, kLast});
  EXPECT_EQ(kept + "127.0.0.9\t\tgame.example.com\r\n", testutil::ReadBytes(hosts()));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(mgr_.RemoveHostEntry(kHostW));
    EXPECT_EQ(kept, testutil::ReadBytes(hosts()));
  }
}

TEST_F(HostsMgrTest, MissingFile) {
  EXPECT_TRUE(mgr_.RemoveHostEntry(kHostW));
  EXPECT_FALSE(testutil::FileExists(hosts()));
  EXPECT_TRUE(mgr_.SetHostEntry(L"127.0.0.9", kHostW));
  EXPECT_EQ("127.0.0.9\t\tgame.example.com\r\n", testutil::ReadBytes(hosts()));
}

TEST_F(HostsMgrTest, LeavesNoTemporaryFile) {
  ASSERT_TRUE(testutil::WriteBytes(hosts(), Fixture()));
  ASSERT_TRUE(mgr_.SetHostEntry(L"127.0.0.9", kHostW));
  ASSERT_TRUE(mgr_.RemoveHostEntry(kHostW));
  EXPECT_EQ(std::vector<std::wstring>{L"hosts"}, testutil::ListFolder(dir_.path()));
}

// The new file takes the old one's place with its attributes; a read-only
// file isn't ours to change.
TEST_F(HostsMgrTest, KeepsAttributes) {
  const std::string with_entry =
      CrLf({kComment, kLocalhost, kMentions, kLonger, kAliasLeft, kUtf8, kTrailing, kLast}) +
      "127.0.0.9\t\tgame.example.com\r\n";
  struct {
    DWORD attributes;
    bool ok;
  } cases[] = {
      {FILE_ATTRIBUTE_HIDDEN, true},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
      {FILE_ATTRIBUTE_READONLY, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    SetFileAttributesW(hosts().c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(testutil::WriteBytes(hosts(), Fixture()));
    ASSERT_TRUE(SetFileAttributesW(hosts().c_str(), c.attributes));
    EXPECT_EQ(c.ok, mgr_.SetHostEntry(L"127.0.0.9", kHostW));
    EXPECT_EQ(c.ok ? with_entry : Fixture(), testutil::ReadBytes(hosts()));
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(c.attributes, GetFileAttributesW(hosts().c_str()) & kept);
  }
  SetFileAttributesW(hosts().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(HostsMgrTest, UnreadableFileStaysUnchanged) {
  ASSERT_TRUE(testutil::WriteBytes(hosts(), Fixture()));
  {
    // Another program holds the file without sharing it.
    base::ScopedHandle locked(CreateFileW(hosts().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked.is_valid());
    EXPECT_FALSE(mgr_.SetHostEntry(L"127.0.0.9", kHostW));
    EXPECT_FALSE(mgr_.RemoveHostEntry(kHostW));
  }
  EXPECT_EQ(Fixture(), testutil::ReadBytes(hosts()));
}

TEST_F(HostsMgrTest, Utf16FileStaysUnchanged) {
  const std::wstring text = L"127.0.0.1 localhost\r\n10.0.0.1 game.example.com\r\n";
  const std::string with_mark =
      std::string("\xFF\xFE") +
      std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  const std::string without_mark = with_mark.substr(2);
  for (const std::string& bytes : {with_mark, without_mark}) {
    SCOPED_TRACE(bytes.size());
    ASSERT_TRUE(testutil::WriteBytes(hosts(), bytes));
    EXPECT_FALSE(mgr_.SetHostEntry(L"127.0.0.9", kHostW));
    EXPECT_FALSE(mgr_.RemoveHostEntry(kHostW));
    EXPECT_EQ(bytes, testutil::ReadBytes(hosts()));
  }
}

// Removing the entry on the first line can leave a line that starts with
// the bytes of a UTF-16 mark at the top. That is still byte text: every
// later edit works, and the line keeps its bytes.
TEST_F(HostsMgrTest, MarkBytesLeftAtTheTopStayEditable) {
  const std::string marked =
      "\xFF\xFE"
      "127.0.0.1 localhost";
  for (const char* tail : {"\r\n", "\r\n# x\r\n", "\r\n#\r\n"}) {  // odd and even lengths
    SCOPED_TRACE(tail);
    ASSERT_TRUE(testutil::WriteBytes(hosts(), std::string(kEntry) + "\r\n" + marked + tail));
    EXPECT_TRUE(mgr_.RemoveHostEntry(kHostW));
    EXPECT_EQ(marked + tail, testutil::ReadBytes(hosts()));
    EXPECT_TRUE(mgr_.SetHostEntry(L"127.0.0.9", kHostW));
    EXPECT_TRUE(mgr_.SetHostEntry(L"127.0.0.8", L"other.example.com"));
    EXPECT_TRUE(mgr_.RemoveHostEntry(kHostW));
    EXPECT_EQ(marked + tail + "127.0.0.8\t\tother.example.com\r\n", testutil::ReadBytes(hosts()));
  }
}

// The blank-separated fields of a line before its comment, and the comment.
std::vector<std::string> Fields(const std::string& line, std::string* comment) {
  const size_t hash = line.find('#');
  *comment = hash == std::string::npos ? "" : line.substr(hash);
  std::vector<std::string> fields;
  std::string field;
  for (char c : line.substr(0, hash)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && _strnicmp(a.data(), b.data(), a.size()) == 0;
}

// Lines as the editor reads them: "\n" ends a line, with a "\r" before it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = next;
  }
  return lines;
}

// Mutated hosts files: a set or remove keeps the bytes of every line that
// doesn't name the host, takes only the host out of lines that do, leaves
// exactly its one entry, does nothing more when repeated, leaves a refused
// file as it was, and never leaves a file that it would refuse.
TEST_F(HostsMgrTest, PropertyEditsKeepOtherLines) {
  const std::string atoms[] = {"127.0.0.1 localhost",
                               "10.0.0.1\t\tgame.example.com",
                               "# game.example.com",
                               "10.0.0.2 cdn.game.example.com",
                               "10.0.0.3 GAME.example.com alias.example.com # old",
                               "1.2.3.4 alias.example.com game.example.com",
                               "\xFF\xFE",
                               "\xFE\xFF",
                               "\xE4\xB8\xAD",
                               "\x81",
                               "\r\n",
                               "\r\n",
                               "\n",
                               "\r",
                               " ",
                               "\t",
                               "#",
                               std::string(1, '\0'),
                               std::string("\0a", 2)};
  const size_t kAtoms = sizeof atoms / sizeof atoms[0];
  const std::string hosts_names[] = {"game.example.com", "alias.example.com"};
  std::mt19937 rng(2026);
  const DWORD deadline = GetTickCount() + 3000;
  for (int round = 0; round < 600 && GetTickCount() < deadline; ++round) {
    std::string before;
    for (int n = rng() % 12; n > 0; --n) before += atoms[rng() % kAtoms];
    if (rng() % 3 == 0) before = "\xFF\xFE" + before;
    const std::string host = hosts_names[rng() % 2];
    const bool set = rng() % 2 == 0;
    const std::wstring host_w(host.begin(), host.end());
    SCOPED_TRACE(testing::Message() << "round " << round << (set ? ": set " : ": remove ") << host);
    ASSERT_TRUE(testutil::WriteBytes(hosts(), before));
    auto edit = [&] {
      return set ? mgr_.SetHostEntry(L"127.0.0.9", host_w) : mgr_.RemoveHostEntry(host_w);
    };
    const bool refused = before.find('\0') != std::string::npos || base::IsUtf16Text(before);
    EXPECT_EQ(!refused, edit());
    const std::string after = testutil::ReadBytes(hosts());
    if (refused) {
      EXPECT_EQ(before, after);
      continue;
    }
    EXPECT_EQ(std::string::npos, after.find('\0'));
    EXPECT_FALSE(base::IsUtf16Text(after));
    // Read back, the host points at the new entry's address, or nowhere.
    EXPECT_EQ(set ? L"127.0.0.9" : L"", hosts::AddressOfHost(after, host_w));
    bool named = false;
    for (const std::string& line : Lines(before)) named = named || hosts::LineHasHost(line, host);
    if (!set && !named) {
      EXPECT_EQ(before, after);
    } else {
      // Every line ends CR LF; walk the old lines against the new ones.
      for (size_t at = after.find('\n'); at != std::string::npos; at = after.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && after[at - 1] == '\r');
      EXPECT_TRUE(after.empty() ||
                  (after.size() >= 2 && after.compare(after.size() - 2, 2, "\r\n") == 0));
      std::vector<std::string> now = Lines(after);
      if (set) {
        ASSERT_FALSE(now.empty());
        EXPECT_EQ("127.0.0.9\t\t" + host, now.back());
        now.pop_back();
      }
      size_t k = 0;
      for (const std::string& line : Lines(before)) {
        if (!hosts::LineHasHost(line, host)) {
          ASSERT_LT(k, now.size());
          EXPECT_EQ(line, now[k++]);
          continue;
        }
        std::string comment;
        std::vector<std::string> left;
        for (const std::string& field : Fields(line, &comment))
          if (left.empty() || !SameName(field, host)) left.push_back(field);
        if (left.size() < 2) continue;  // only the address was left: the line goes
        ASSERT_LT(k, now.size());
        std::string now_comment;
        EXPECT_EQ(left, Fields(now[k], &now_comment));
        EXPECT_EQ(comment, now_comment);
        ++k;
      }
      EXPECT_EQ(now.size(), k);
    }
    // Again: nothing changes; and the file stays editable.
    EXPECT_TRUE(edit());
    EXPECT_EQ(after, testutil::ReadBytes(hosts()));
    EXPECT_TRUE(mgr_.SetHostEntry(L"127.0.0.8", L"other.example.com"));
  }
}

TEST_F(HostsMgrTest, Backup) {
  // Without a hosts file the backup is one space.
  ASSERT_TRUE(testutil::WriteBytes(mgr_.GetBackupPath(), "older backup"));
  EXPECT_TRUE(mgr_.BackupHosts());
  EXPECT_EQ(" ", testutil::ReadBytes(mgr_.GetBackupPath()));

  ASSERT_TRUE(testutil::WriteBytes(hosts(), Fixture()));
  EXPECT_TRUE(mgr_.BackupHosts());
  EXPECT_EQ(Fixture(), testutil::ReadBytes(mgr_.GetBackupPath()));
  EXPECT_EQ(Fixture(), testutil::ReadBytes(hosts()));
}

// A read-only or hidden hosts file mustn't leave a backup that the next
// start can't overwrite (Windows refuses to copy over such a file).
TEST_F(HostsMgrTest, BackupStaysRenewable) {
  const DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  struct {
    DWORD attributes;
    const char* text;
  } cases[] = {
      {FILE_ATTRIBUTE_READONLY, "127.0.0.1 localhost\r\n"},
      {FILE_ATTRIBUTE_READONLY, "127.0.0.1 localhost\r\n10.0.0.1 a.test\r\n"},
      {FILE_ATTRIBUTE_HIDDEN, "10.0.0.2 b.test\r\n"},
      {kBlocking, "10.0.0.3 c.test\r\n"},
      {FILE_ATTRIBUTE_NORMAL, nullptr},  // no hosts file: one space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    SetFileAttributesW(hosts().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(hosts().c_str());
    if (c.text) {
      ASSERT_TRUE(testutil::WriteBytes(hosts(), c.text));
      ASSERT_TRUE(SetFileAttributesW(hosts().c_str(), c.attributes));
    }
    EXPECT_TRUE(mgr_.BackupHosts());
    EXPECT_EQ(c.text ? c.text : " ", testutil::ReadBytes(mgr_.GetBackupPath()));
    EXPECT_EQ(0u, GetFileAttributesW(mgr_.GetBackupPath().c_str()) & kBlocking);
  }
  SetFileAttributesW(hosts().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(HostsLineTest, LineHasHost) {
  struct {
    const char* line;
    bool has;
  } cases[] = {
      {"1.2.3.4 game.example.com", true},
      {"1.2.3.4\tfoo game.example.com\tbar", true},
      {"  1.2.3.4   GAME.EXAMPLE.COM  ", true},
      {"1.2.3.4 game.example.com#comment", true},
      {"game.example.com", false},  // the address field
      {"#1.2.3.4 game.example.com", false},
      {"1.2.3.4 x.game.example.com", false},
      {"1.2.3.4 game.example.com.cn", false},
      {"1.2.3.4 gameXexample.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.has, hosts::LineHasHost(c.line, kHost));
  }
}

TEST(HostsLineTest, AddressOfHost) {
  struct {
    const char* name;
    std::string text;
    const wchar_t* address;
  } cases[] = {
      {"entry", "2.2.2.2\t\ta.example\r\n", L"2.2.2.2"},
      {"only others", "127.0.0.1\tlocalhost\r\n10.0.0.1 other.example\r\n", L""},
      {"commented out", "# 2.2.2.2\t\ta.example\r\n", L""},
      {"longer name", "2.2.2.2 xa.example a.example.cn\r\n", L""},
      {"other case", "2.2.2.2 A.EXAMPLE\r\n", L"2.2.2.2"},
      {"several names", "  3.3.3.3   z.example a.example # note\r\n", L"3.3.3.3"},
      {"first line wins", "1.1.1.1 a.example\n2.2.2.2 a.example\n", L"1.1.1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.address, hosts::AddressOfHost(c.text, L"a.example"));
  }
  EXPECT_EQ(L"", hosts::AddressOfHost("2.2.2.2\t\ta.example\r\n", L""));
}

// A line that names other hosts too keeps them, its address, its comment and
// its spacing; only the host's own name goes.
TEST(HostsLineTest, OtherNamesOnTheLineStay) {
  struct {
    const char* name;
    const char* line;
    const char* left;  // null: the line goes
  } cases[] = {
      {"between two names", "192.0.2.5 one.example game.example.com two.example",
       "192.0.2.5 one.example two.example"},
      {"first of two, tabs kept", "192.0.2.5\t\tgame.example.com\ttwo.example",
       "192.0.2.5\t\ttwo.example"},
      {"last, comment and its spacing kept", "192.0.2.5 one.example GAME.example.com  # old",
       "192.0.2.5 one.example  # old"},
      {"blanks at the end kept", "192.0.2.5 one.example game.example.com \t",
       "192.0.2.5 one.example \t"},
      {"twice on one line", "192.0.2.5 game.example.com one.example Game.Example.Com",
       "192.0.2.5 one.example"},
      {"two together at the end", "192.0.2.5 one.example game.example.com game.example.com",
       "192.0.2.5 one.example"},
      {"non-ASCII comment kept", "192.0.2.5 game.example.com a.example # \xE4\xB8\xAD",
       "192.0.2.5 a.example # \xE4\xB8\xAD"},
      {"only name", "192.0.2.5 game.example.com", nullptr},
      {"only name, twice, with a comment", "192.0.2.5 game.example.com GAME.EXAMPLE.COM # x",
       nullptr},
      {"longer names only", "192.0.2.5 x.game.example.com game.example.com.cn",
       "192.0.2.5 x.game.example.com game.example.com.cn"},
      {"in the comment only", "192.0.2.5 one.example # game.example.com",
       "192.0.2.5 one.example # game.example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("127.0.0.1 localhost\r\n") + c.line + "\n# end";
    bool changed = false;
    std::string out = hosts::EditHostsText(text, kHost, nullptr, &changed);
    std::string want = "127.0.0.1 localhost\r\n";
    if (c.left) want += std::string(c.left) + "\r\n";
    want += "# end\r\n";
    EXPECT_EQ(want, out);
    EXPECT_EQ(c.left == nullptr || std::string(c.left) != c.line, changed);
  }
}

// Large files are searched many bytes at a time: the entry is found wherever
// it lies, also in the last bytes of a file without a final line end.
TEST(HostsLineTest, EntryFoundAtEveryOffset) {
  for (size_t pad = 0; pad < 40; ++pad) {
    for (const char* end : {"\r\n", ""}) {
      SCOPED_TRACE(testing::Message() << pad << (*end ? " CR LF" : " no line end"));
      const std::string head = "#" + std::string(pad, 'x') + "\r\n";
      const std::string text = head + "10.0.0.1 GAME.example.com" + end;
      const std::string entry = "127.0.0.9\t\tgame.example.com";
      bool changed = false;
      EXPECT_EQ(head + entry + "\r\n", hosts::EditHostsText(text, kHost, &entry, &changed));
      EXPECT_TRUE(changed);
      // Almost the name (last byte differs) is no entry.
      const std::string almost = head + "10.0.0.1 game.example.coX" + end;
      EXPECT_EQ(head + "10.0.0.1 game.example.coX\r\n",
                hosts::EditHostsText(almost, kHost, nullptr, &changed));
      EXPECT_FALSE(changed);
    }
  }
}

}  // namespace
}  // namespace quorvale
