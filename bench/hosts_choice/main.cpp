// Prints how long choosing a proxy for a group of three host names takes on a
// 100 000-line hosts file, next to one plain read and write of that file,
// and the ratio of the two against its goal: at most one plain read and
// write per host name plus one.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "bench/common/bench_util.h"
#include "optimize/hosts_mgr.h"

namespace {

using bench::Median;
using bench::Now;

constexpr int kLines = 100000;
constexpr int kRounds = 15;
const wchar_t* const kGroup[] = {L"front.example.test", L"prod-live-front.example.test",
                                 L"test-live-front.example.test"};

std::string MakeHosts() {
  std::string text = "# Hosts file for the benchmark\r\n127.0.0.1       localhost\r\n";
  char line[96];
  for (int i = 0; i < kLines - 2; ++i) {
    if (i % 50 == 0) {
      snprintf(line, sizeof line, "# block %d of blocked names\r\n", i / 50);
    } else if (i % 33333 == 1) {
      // Old entries of the group, spread through the file.
      snprintf(line, sizeof line, "10.1.1.%d\t\t%ls\r\n", i % 250, kGroup[(i / 33333) % 3]);
    } else {
      snprintf(line, sizeof line, "0.0.0.0 ads%06d.tracker.example.net\r\n", i);
    }
    text += line;
  }
  return text;
}

// The plain write: the file truncated and written in place.
bool WriteAll(const std::wstring& path, const std::string& bytes) {
  base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return false;
  DWORD put = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
         put == bytes.size();
}

bool ReadAll(const std::wstring& path, std::string* bytes) {
  base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return false;
  bytes->clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes->append(buffer, got);
  return true;
}

}  // namespace

int wmain() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder =
      std::wstring(temp) + L"qvbench-hosts-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    fprintf(stderr, "cannot create %ls\n", folder.c_str());
    return 1;
  }
  quorvale::SHostsMgr mgr(folder);
  const std::wstring hosts = mgr.GetHostsPath();
  const std::string original = MakeHosts();

  const int host_names = static_cast<int>(sizeof kGroup / sizeof kGroup[0]);
  std::vector<double> plain, choice, rewrites, edit;
  std::string after;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    ok = WriteAll(hosts, original);
    double start = Now();
    std::string bytes;
    ok = ok && ReadAll(hosts, &bytes) && WriteAll(hosts, bytes);
    plain.push_back(Now() - start);

    start = Now();
    for (const wchar_t* host : kGroup) ok = ok && mgr.SetHostEntry(L"127.0.0.10", host);
    choice.push_back(Now() - start);
    ok = ok && base::ReadFileBytes(hosts, after);

    // The file work of the choice without the editing: one whole read and
    // one atomic replace per host name.
    start = Now();
    for (int i = 0; i < host_names && ok; ++i)
      ok = base::ReadFileBytes(hosts, bytes) && base::WriteFileBytes(hosts, bytes);
    rewrites.push_back(Now() - start);

    // The text work alone, without any file access.
    start = Now();
    std::string text = original;
    for (const wchar_t* host : kGroup) {
      std::string name(host, host + wcslen(host));
      std::string entry = "127.0.0.10\t\t" + name;
      text = quorvale::hosts::EditHostsText(text, name, &entry, nullptr);
    }
    edit.push_back(Now() - start);
  }
  DeleteFileW(hosts.c_str());
  RemoveDirectoryW(folder.c_str());
  if (!ok) {
    fprintf(stderr, "a file operation failed\n");
    return 1;
  }
  const double plain_ms = Median(plain);
  const double choice_ms = Median(choice);
  const double rewrites_ms = Median(rewrites);
  printf("hosts file: %d lines, %zu bytes (after the choice: %zu bytes)\n", kLines, original.size(),
         after.size());
  printf("plain read and write:                 %8.2f ms (median of %d)\n", plain_ms, kRounds);
  printf("proxy choice, %d host names:           %8.2f ms\n", host_names, choice_ms);
  printf("  reads and atomic replaces alone:    %8.2f ms (ratio %.2f)\n", rewrites_ms,
         rewrites_ms / plain_ms);
  printf("  line editing alone, as one string:  %8.2f ms\n", Median(edit));
  printf("ratio: %.2f (goal: at most %d, host names + 1)\n", choice_ms / plain_ms, host_names + 1);
  return 0;
}
