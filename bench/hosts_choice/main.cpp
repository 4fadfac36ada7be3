// Prints how long choosing a proxy for a group of three host names takes on a
// 100 000-line hosts file, next to one whole read and one durable replace of
// that file (base's reader and atomic writer), and the ratio of the two per
// round against its goal: at most one read and replace per host name plus
// one.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "bench/common/bench_util.h"
#include "bench/common/files.h"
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

// A figure without a goal: median and spread.
void PrintFigure(const char* name, const std::vector<double>& runs) {
  bench::PrintFigure((std::string("  ") + name).c_str(), runs, "ms", "");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : kRounds;
  const std::wstring folder = bench::FreshFolder(L"hosts-bench");
  if (folder.empty()) {
    fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  quorvale::SHostsMgr mgr(folder);
  const std::wstring hosts = mgr.GetHostsPath();
  const std::string original = MakeHosts();

  const int host_names = static_cast<int>(sizeof kGroup / sizeof kGroup[0]);
  std::vector<double> plain, durable, choice, rewrites, edit, ratios;
  std::string after;
  bool ok = true;
  // One whole read and one durable replace, as the editor does per name.
  auto replace_once = [&] {
    ok = ok && bench::WriteInPlace(hosts, original);
    std::string bytes;
    const double start = Now();
    ok = ok && base::ReadFileBytes(hosts, bytes) && base::WriteFileBytes(hosts, bytes);
    durable.push_back(Now() - start);
  };
  auto choose = [&] {
    ok = ok && bench::WriteInPlace(hosts, original);
    const double start = Now();
    for (const wchar_t* host : kGroup) ok = ok && mgr.SetHostEntry(L"127.0.0.10", host);
    choice.push_back(Now() - start);
    ok = ok && base::ReadFileBytes(hosts, after);
  };
  for (int round = 0; round < rounds && ok; ++round) {
    // Each goes first every other round, so that neither gains from order.
    if (round % 2 == 0) {
      replace_once();
      choose();
    } else {
      choose();
      replace_once();
    }
    if (!ok) break;
    ratios.push_back(choice.back() / durable.back());

    ok = bench::WriteInPlace(hosts, original);
    double start = Now();
    std::string bytes;
    ok = ok && base::ReadFileBytes(hosts, bytes) && bench::WriteInPlace(hosts, bytes);
    plain.push_back(Now() - start);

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
  base::DeleteDirectory(folder);
  if (!ok) {
    fprintf(stderr, "a file operation failed\n");
    return 1;
  }
  printf("hosts file: %d lines, %zu bytes (after the choice: %zu bytes), %d rounds\n", kLines,
         original.size(), after.size(), rounds);
  PrintFigure("one read and one durable replace", durable);
  PrintFigure("one plain read and in-place write", plain);
  PrintFigure("proxy choice, 3 host names", choice);
  PrintFigure("  reads and durable replaces alone", rewrites);
  PrintFigure("  line editing alone, as one string", edit);
  bench::ReportFigure("ratio choice / one read and durable replace, per round", ratios, "x",
                      bench::Goal::kAtMost, host_names + 1);
  return 0;
}
