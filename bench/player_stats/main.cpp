// How long the main window takes to read a 1 MB statistics page and log its
// "result" lines, for pages made to be hard: many headings, and near-misses
// of a long player's heading. The UI thread waits for all of it, so the goal
// is a pause a user would hardly notice.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/player_stats.h"
#include "bench/common/bench_util.h"
#include "soui/log.h"
#include "tests/common/log_recorder.h"

namespace {

constexpr size_t kPageChars = 1000000;
constexpr int kRounds = 7;
constexpr double kGoalMs = 250;

// Takes the lines, counts them and drops them: the figure is the reading,
// not a log file's disk.
class CountingLog : public testutil::LogSink {
 public:
  bool PushLog(int, int, const char* tag, const char* msg, const char*, int, const char*) override {
    if (std::string(tag) == "result") {
      ++lines;
      bytes += std::strlen(msg);
    }
    return true;
  }

  size_t lines = 0;
  size_t bytes = 0;
};

// |heading| repeated with |filler| characters after each, to kPageChars.
std::wstring HeadingsPage(const std::wstring& heading, size_t filler, size_t* count) {
  std::wstring page;
  page.reserve(kPageChars + heading.size() + filler);
  *count = 0;
  while (page.size() + heading.size() + filler <= kPageChars) {
    page += heading;
    page.append(filler, L'.');
    ++*count;
  }
  return page;
}

// Runs the reading kRounds times; false when a run logged the wrong count.
bool Measure(const char* name, const std::wstring& page, const std::wstring& url,
             size_t expected_lines) {
  std::vector<double> runs;
  for (int i = 0; i < kRounds; ++i) {
    CountingLog log;
    SOUI::SetLogManager(&log);
    const double start = bench::Now();
    quorvale::SMainWnd::LogStatisticsResults(page, url);
    runs.push_back(bench::Now() - start);
    SOUI::SetLogManager(nullptr);
    if (log.lines != expected_lines) {
      std::printf("%s: %u lines logged, %u expected\n", name, static_cast<unsigned>(log.lines),
                  static_cast<unsigned>(expected_lines));
      return false;
    }
  }
  return bench::ReportFigure(name, runs, "ms", bench::Goal::kAtMost, kGoalMs);
}

}  // namespace

int wmain() {
  bool met = true;
  const std::wstring url = L"https://s.example/player/x";
  const std::wstring heading = quorvale::StatisticsHeading(url);
  size_t count = 0;

  std::wstring page = HeadingsPage(heading, 0, &count);
  std::printf("page of %u characters, %u headings back to back\n",
              static_cast<unsigned>(page.size()), static_cast<unsigned>(count));
  met &= Measure("1 MB page, headings back to back", page, url, count);

  page = HeadingsPage(heading, kPageChars / 1750 - heading.size(), &count);
  std::printf("page of %u characters, %u headings\n", static_cast<unsigned>(page.size()),
              static_cast<unsigned>(count));
  met &= Measure("1 MB page, 1 750 headings", page, url, count);

  // A player of 2 500 Chinese characters: an address of about 22 500, and a
  // page of its heading cut one character short, over and over.
  const std::wstring long_url =
      quorvale::StatisticsUrlFor(L"http://p.example/?bindName=" + std::wstring(2500, L'\x4e2d'));
  const std::wstring long_heading = quorvale::StatisticsHeading(long_url);
  page = HeadingsPage(long_heading.substr(0, long_heading.size() - 1), 0, &count);
  std::printf("page of %u characters, %u near-misses of a %u-character heading\n",
              static_cast<unsigned>(page.size()), static_cast<unsigned>(count),
              static_cast<unsigned>(long_heading.size()));
  met &= Measure("1 MB page, near-misses of a long player's heading", page, long_url, 0);
  return met ? 0 : 1;
}
