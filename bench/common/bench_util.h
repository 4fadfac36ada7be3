// Timing helpers shared by the benchmark programs.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Milliseconds from the performance counter.
inline double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The middle of the samples; 0 for none.
inline double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Which way a goal bounds its figure.
enum class Goal { kAtMost, kAtLeast };

// Prints one figure as "name: median unit (spread lo..hi over n runs)"
// followed by |tail| and a line end.
inline void PrintFigure(const char* name, const std::vector<double>& runs, const char* unit,
                        const char* tail) {
  const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
  std::printf("%s: %.3g %s (spread %.3g..%.3g over %u runs)%s\n", name, Median(runs), unit,
              runs.empty() ? 0.0 : *lo, runs.empty() ? 0.0 : *hi,
              static_cast<unsigned>(runs.size()), tail);
  std::fflush(stdout);
}

// Prints one figure with its goal, ", goal ..., met/NOT met", and returns
// whether the median meets the goal. The median decides, so one slow run on
// a busy machine doesn't.
inline bool ReportFigure(const char* name, const std::vector<double>& runs, const char* unit,
                         Goal goal, double bound) {
  const double median = Median(runs);
  const bool met = !runs.empty() && (goal == Goal::kAtMost ? median <= bound : median >= bound);
  char tail[128];
  std::snprintf(tail, sizeof(tail), ", goal %s %.3g %s, %s",
                goal == Goal::kAtMost ? "at most" : "at least", bound, unit,
                met ? "met" : "NOT met");
  PrintFigure(name, runs, unit, tail);
  return met;
}

}  // namespace bench
