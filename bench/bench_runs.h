// What the benchmarks share: their command line (which shapes, how long to
// repeat, whether to run GDAL, which modes), repeated timing and the verdict on their
// targets.
#ifndef TESSARY_BENCH_BENCH_RUNS_H_
#define TESSARY_BENCH_BENCH_RUNS_H_

#include <malloc.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mode_runs.h"
#include "tessary/cover.h"

namespace tessary::bench {

struct Options {
  std::vector<std::string> shapes;  // empty: all
  double min_seconds = 0.5;
  bool gdal = true;
  std::vector<ContainmentMode> modes{ContainmentMode::kScan, ContainmentMode::kCentre,
                                     ContainmentMode::kOverlap, ContainmentMode::kInside};
};

// The words of a comma-separated list, empty ones included.
std::vector<std::string> ListOf(std::string_view list);

// --shapes=word,word (the shapes whose names contain one of the words),
// --min-seconds=S, --no-gdal and --modes=name,name (of kModes); nothing for
// anything else.
std::optional<Options> ParseOptions(int argc, char** argv);

// ParseOptions, printing the usage to stderr when the arguments are bad,
// and saying on stdout when the benchmark was built without GDAL.
std::optional<Options> StartRun(int argc, char** argv);

bool Selected(const Options& options, const std::string& name);

double Median(std::vector<double> values);

inline constexpr int kMinRuns = 3;

// Runs `once` (which returns its seconds) until kMinRuns runs or
// min_seconds in all, whichever is later, but only once when one run
// takes longer than min_seconds; returns the median. Every run starts from a
// trimmed heap, so that no run pays for consolidating the free blocks the
// one before left.
template <typename Once>
double MedianSeconds(double min_seconds, Once once) {
  std::vector<double> times;
  double total = 0;
  do {
    malloc_trim(0);
    times.push_back(once());
    total += times.back();
  } while (times.back() < min_seconds &&
           (static_cast<int>(times.size()) < kMinRuns || total < min_seconds));
  return Median(times);
}

// Collects the checks of a run; each failed one is printed as it comes.
struct Verdict {
  bool passed = true;
  void Check(bool ok, const std::string& shape, const char* what);
};

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_BENCH_RUNS_H_
