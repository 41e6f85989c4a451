// What the benchmarks of the containment modes share: the four modes, the
// one-thread options of a mode, and the median time of a streamed build into
// a sink that only counts.
#ifndef TESSARY_BENCH_MODE_RUNS_H_
#define TESSARY_BENCH_MODE_RUNS_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cover.h"

namespace tessary::bench {

struct Mode {
  const char* name;
  ContainmentMode mode;
};

inline constexpr Mode kModes[] = {{"scan", ContainmentMode::kScan},
                                  {"centre", ContainmentMode::kCentre},
                                  {"overlap", ContainmentMode::kOverlap},
                                  {"inside", ContainmentMode::kInside}};

class CountingSink : public CoverSink {
 public:
  void Put(std::span<const CellCode> codes) override { codes_ += codes.size(); }
  void Finish(bool) override {}
  uint64_t codes_ = 0;
};

// The mean of the middle two for an even count.
inline double MiddleOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline CoverOptions OneThreadOptions(int64_t ndiv, ContainmentMode mode) {
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.threads = 1;
  options.mode = mode;
  return options;
}

// Median seconds of the streamed build over at least 3 runs and, up to 200
// runs, at least min_seconds in all; `codes` gets its codes.
inline double TimeStreamedBuild(const Outline& outline, const CoverOptions& options,
                                double min_seconds, uint64_t& codes) {
  constexpr int kMinRuns = 3;
  constexpr int kMaxRuns = 200;
  using Clock = std::chrono::steady_clock;
  std::vector<double> times;
  double total = 0;
  while (static_cast<int>(times.size()) < kMinRuns ||
         (total < min_seconds && static_cast<int>(times.size()) < kMaxRuns)) {
    CountingSink sink;
    const Clock::time_point start = Clock::now();
    StreamCover({&outline, 1}, options, sink);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    total += times.back();
    codes = sink.codes_;
  }
  return MiddleOf(times);
}

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_MODE_RUNS_H_
