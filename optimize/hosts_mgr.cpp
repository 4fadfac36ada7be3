#include "optimize/hosts_mgr.h"

#include <emmintrin.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "base/string_util.h"

namespace quorvale {

namespace {

// Scans over whole hosts files take 16 bytes a step; the game's 64-bit
// Windows always has SSE2, even where this 32-bit build doesn't assume it.
#define QV_SSE2 __attribute__((target("sse2")))

QV_SSE2 int BytesEqualMask(__m128i block, char byte) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte)));
}

// Bits of the bytes that equal |c| in any ASCII letter case.
QV_SSE2 int FoldedEqualMask(__m128i block, char c) {
  if ((c | 0x20) < 'a' || (c | 0x20) > 'z') return BytesEqualMask(block, c);
  // Setting bit 5 lower-cases a letter; other bytes may come to match too,
  // which the caller's exact comparison sorts out.
  return BytesEqualMask(_mm_or_si128(block, _mm_set1_epi8(0x20)), static_cast<char>(c | 0x20));
}

QV_SSE2 __m128i Load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The first |byte| in [from, to); |to| when there is none.
QV_SSE2 const char* FindByte(const char* from, const char* to, char byte) {
  for (; to - from >= 16; from += 16) {
    int mask = BytesEqualMask(Load(from), byte);
    if (mask) return from + __builtin_ctz(mask);
  }
  while (from < to && *from != byte) ++from;
  return from;
}

// The first line feed or NUL byte in [from, to); |to| when there is none.
QV_SSE2 const char* FindNewlineOrNul(const char* from, const char* to) {
  for (; to - from >= 16; from += 16) {
    __m128i block = Load(from);
    int mask = BytesEqualMask(block, '\n') | BytesEqualMask(block, '\0');
    if (mask) return from + __builtin_ctz(mask);
  }
  while (from < to && *from != '\n' && *from != '\0') ++from;
  return from;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool EqualsIgnoreAsciiCase(const char* a, size_t length, const std::string& b) {
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (base::ToLower(a[i]) != base::ToLower(b[i])) return false;
  return true;
}

// An address or host we write must be one field of one line.
bool IsEntryField(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c <= L' ' || c >= 0x7F || c == L'#') return false;
  return true;
}

std::wstring SystemEtcFolder() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  return base::FormatWString(L"%s\\drivers\\etc\\", system);
}

// Finds a text in any ASCII letter case: 16 places at a time are tested
// for its first and last byte, and only those that have both are compared
// whole. A large hosts file is passed over quickly, and only the lines
// where the name occurs are taken apart into fields.
class FoldedSearch {
 public:
  explicit FoldedSearch(const std::string& needle) : needle_(needle) {
    for (char& c : needle_) c = base::ToLower(c);
  }

  // The first occurrence at or after |from|; npos when there is none.
  QV_SSE2 size_t Find(const std::string& text, size_t from) const {
    const size_t m = needle_.size();
    if (m == 0 || text.size() < m || from > text.size() - m) return std::string::npos;
    const char* const data = text.data();
    const size_t last_start = text.size() - m;  // the last place it can start
    size_t pos = from;
    for (; pos + 15 <= last_start; pos += 16) {
      int mask = FoldedEqualMask(Load(data + pos), needle_[0]) &
                 FoldedEqualMask(Load(data + pos + m - 1), needle_[m - 1]);
      while (mask) {
        const int bit = __builtin_ctz(mask);
        if (MatchesAt(data + pos + bit)) return pos + bit;
        mask &= mask - 1;
      }
    }
    for (; pos <= last_start; ++pos)
      if (MatchesAt(data + pos)) return pos;
    return std::string::npos;
  }

 private:
  bool MatchesAt(const char* at) const {
    for (size_t i = 0; i < needle_.size(); ++i)
      if (base::ToLower(at[i]) != needle_[i]) return false;
    return true;
  }

  std::string needle_;
};

struct Field {
  size_t begin;
  size_t end;
};

// The blank-separated fields of a line before its comment.
std::vector<Field> SplitFields(const char* line, size_t length) {
  const char* hash = static_cast<const char*>(memchr(line, '#', length));
  const size_t end = hash ? static_cast<size_t>(hash - line) : length;
  std::vector<Field> fields;
  size_t i = 0;
  while (i < end) {
    while (i < end && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < end && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back({start, i});
  }
  return fields;
}

// The first field is the address; the rest are names.
bool IsHostField(const char* line, const std::vector<Field>& fields, size_t index,
                 const std::string& host) {
  return index > 0 && EqualsIgnoreAsciiCase(line + fields[index].begin,
                                            fields[index].end - fields[index].begin, host);
}

enum class LineEdit { kUnchanged, kEdited, kEmptied };

// Takes |host| out of one line's names. A name goes with the blanks after it
// when another name follows, else with the blanks before it, so the rest of
// the line keeps its spacing and comment. kEmptied when no name is left.
LineEdit RemoveHost(const char* line, size_t length, const std::string& host, std::string* edited) {
  const std::vector<Field> fields = SplitFields(line, length);
  std::vector<bool> removed(fields.size(), false);
  size_t names_left = 0;
  bool any = false;
  for (size_t i = 1; i < fields.size(); ++i) {
    removed[i] = IsHostField(line, fields, i, host);
    any = any || removed[i];
    if (!removed[i]) ++names_left;
  }
  if (!any) return LineEdit::kUnchanged;
  if (names_left == 0) return LineEdit::kEmptied;
  std::vector<bool> keep(length, true);
  for (size_t i = 1; i < fields.size(); ++i) {
    if (!removed[i]) continue;
    size_t from = fields[i].begin;
    size_t to = fields[i].end;
    if (i + 1 < fields.size()) {
      to = fields[i + 1].begin;
    } else {
      size_t kept = i - 1;
      while (removed[kept]) --kept;  // field 0, the address, always stays
      from = fields[kept].end;
    }
    for (size_t k = from; k < to; ++k) keep[k] = false;
  }
  edited->clear();
  for (size_t k = 0; k < length; ++k)
    if (keep[k]) edited->push_back(line[k]);
  return LineEdit::kEdited;
}

constexpr std::string_view kCrLf = "\r\n";

// The edited file as pieces: views into the old text, which stays as it was
// and must outlive them, and into the few lines made anew. Writing these
// saves copying a large file once more.
struct EditedText {
  std::vector<std::string_view> pieces;
  std::deque<std::string> made;  // never moves its strings
  bool changed = false;
  bool byte_text = true;  // false when a NUL byte was met

  // Adds text[from, to), whole lines (the last one may lack its end), with
  // every line ended by CR LF.
  void AddLines(const std::string& text, size_t from, size_t to) {
    const char* const data = text.data();
    size_t start = from;
    for (size_t p = from; p < to;) {
      const char* found = FindNewlineOrNul(data + p, data + to);
      if (found == data + to) break;
      const size_t at = static_cast<size_t>(found - data);
      if (*found == '\0') {
        byte_text = false;
      } else if (at == from || data[at - 1] != '\r') {
        pieces.emplace_back(data + start, at - start);
        pieces.push_back(kCrLf);
        start = at + 1;
      }
      p = at + 1;
    }
    if (to > start) pieces.emplace_back(data + start, to - start);
    // A last line without its end gets one.
    if (to > from && data[to - 1] != '\n') pieces.push_back(data[to - 1] == '\r' ? "\n" : kCrLf);
  }

  void AddMade(std::string line) {
    made.push_back(std::move(line));
    pieces.push_back(made.back());
    pieces.push_back(kCrLf);
  }
};

// The line of a text that holds one place: [begin, end) without its line end
// ("\n", with a "\r" before it), and where the line after it begins.
struct LineSpan {
  size_t begin;
  size_t end;
  size_t next;
};

LineSpan LineAround(const std::string& text, size_t at) {
  const char* const data = text.data();
  size_t begin = text.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t next = static_cast<size_t>(FindByte(data + at, data + text.size(), '\n') - data);
  if (next < text.size()) ++next;
  size_t end = next;
  if (end > begin && data[end - 1] == '\n') --end;
  if (end > begin && data[end - 1] == '\r') --end;
  return {begin, end, next};
}

// |host| taken out of every line of |text| that names it, |entry| (when not
// null) appended.
void EditHosts(const std::string& text, const std::string& host, const std::string* entry,
               EditedText* out) {
  const char* const data = text.data();
  size_t copied = 0;  // text before this is in |out| already
  const FoldedSearch search(host);
  std::string edited;
  for (size_t at = search.Find(text, 0); at != std::string::npos;) {
    const LineSpan line = LineAround(text, at);
    LineEdit result = RemoveHost(data + line.begin, line.end - line.begin, host, &edited);
    if (result != LineEdit::kUnchanged) {
      out->AddLines(text, copied, line.begin);
      if (memchr(data + line.begin, '\0', line.end - line.begin)) out->byte_text = false;
      if (result == LineEdit::kEdited) out->AddMade(edited);
      copied = line.next;
      out->changed = true;
    }
    at = line.next < text.size() ? search.Find(text, line.next) : std::string::npos;
  }
  out->AddLines(text, copied, text.size());
  if (entry) {
    out->AddMade(*entry);
    out->changed = true;
  }
}

}  // namespace

namespace hosts {

bool LineHasHost(const std::string& line, const std::string& host) {
  const std::vector<Field> fields = SplitFields(line.data(), line.size());
  for (size_t i = 1; i < fields.size(); ++i)
    if (IsHostField(line.data(), fields, i, host)) return true;
  return false;
}

std::wstring AddressOfHost(const std::string& text, const std::wstring& host) {
  const std::string narrow_host = base::WideToMultiByte(host, CP_UTF8);
  if (narrow_host.empty()) return std::wstring();
  // Only the lines where the name occurs can be its entry.
  const FoldedSearch search(narrow_host);
  for (size_t at = search.Find(text, 0); at != std::string::npos;) {
    const LineSpan span = LineAround(text, at);
    at = span.next < text.size() ? search.Find(text, span.next) : std::string::npos;
    const std::string line = text.substr(span.begin, span.end - span.begin);
    if (!LineHasHost(line, narrow_host)) continue;
    size_t first = line.find_first_not_of(" \t");
    size_t last = line.find_first_of(" \t#", first);
    if (first == std::string::npos) continue;
    return base::MultiByteToWide(line.substr(first, last - first), CP_UTF8);
  }
  return std::wstring();
}

std::string EditHostsText(const std::string& text, const std::string& host,
                          const std::string* entry, bool* changed) {
  EditedText edited;
  EditHosts(text, host, entry, &edited);
  size_t size = 0;
  for (std::string_view piece : edited.pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : edited.pieces) out.append(piece.data(), piece.size());
  if (changed) *changed = edited.changed;
  return out;
}

}  // namespace hosts

SHostsMgr* SHostsMgr::Instance() {
  static SHostsMgr instance;
  return &instance;
}

SHostsMgr::SHostsMgr() : SHostsMgr(SystemEtcFolder()) {}

SHostsMgr::SHostsMgr(std::wstring etc_folder)
    : etc_folder_(std::move(etc_folder)), backup_path_(etc_folder_ + L"quorvale_hosts") {}

SHostsMgr::~SHostsMgr() = default;

bool SHostsMgr::BackupHosts() {
  // Windows won't overwrite a read-only or hidden backup, and CopyFileW hands
  // those attributes on from the hosts file: keep the backup plain so that
  // every start can renew it.
  const DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  auto make_plain = [&] {
    DWORD attributes = GetFileAttributesW(backup_path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kBlocking))
      SetFileAttributesW(backup_path_.c_str(), attributes & ~kBlocking);
  };
  make_plain();
  std::wstring hosts = GetHostsPath();
  if (GetFileAttributesW(hosts.c_str()) != INVALID_FILE_ATTRIBUTES) {
    bool ok = CopyFileW(hosts.c_str(), backup_path_.c_str(), FALSE) != FALSE;
    if (ok) make_plain();
    return ok;
  }
  return base::WriteFileBytes(backup_path_, " ");
}

bool SHostsMgr::SetHostEntry(const std::wstring& address, const std::wstring& host) {
  if (!IsEntryField(address) || !IsEntryField(host)) return false;
  return Rewrite(host, &address);
}

bool SHostsMgr::RemoveHostEntry(const std::wstring& host) {
  if (host.empty()) return false;
  return Rewrite(host, nullptr);
}

bool SHostsMgr::Rewrite(const std::wstring& host, const std::wstring* address) {
  const std::wstring path = GetHostsPath();
  std::string& text = text_;
  if (base::ReadWholeFile(path, text) == base::ReadResult::kFailed) return false;
  // UTF-16 lies outside the byte text we edit; without its mark, its NUL
  // bytes give it away below. Byte text that merely begins with the bytes of
  // a mark (left at the top by an edit) is byte text: what we write never
  // holds a NUL byte, so never turns into a file we refuse.
  if (base::IsUtf16Text(text)) return false;
  std::string entry;
  if (address)
    entry = base::WideToMultiByte(base::FormatWString(L"%s\t\t%s", *address, host), CP_UTF8);
  EditedText edited;
  EditHosts(text, base::WideToMultiByte(host, CP_UTF8), address ? &entry : nullptr, &edited);
  if (!edited.byte_text) return false;
  if (!edited.changed) return true;
  return base::WriteFileBytes(path, edited.pieces);
}

}  // namespace quorvale
