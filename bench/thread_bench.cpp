// Threads benchmark: the cover of one outline streamed into a sink that
// only counts, on one thread and on several, in each mode asked for, at
// each grid asked for. Per line: shape, grid, mode, codes, the seconds on
// one thread, then per thread count the speed-up over one thread and the
// peak heap of the build (counted by the shared counting allocator, the
// queued codes of the threads included). The load average of the machine
// is printed at the start and the end, since other work skews the times.
// Each thread count's codes are checked against the one-thread count.
//
// Usage: tessary_thread_bench [--shapes=circle,random,star] [--grids=16,20,24]
//   [--modes=scan,centre,overlap,inside,boundary] [--threads=2,4,8]
//   [--runs=1] [--target=0.7]
// Shapes: a circle of 10000 vertices, a random outline of 30000 vertices
// (seed 30000), a star of 200 spikes, each filling the grid. With --target,
// exits 1 when a speed-up of a cover of a million codes or more is below
// target x threads. Exits 2 on bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "shape_suite.h"
#include "shapes.h"
#include "tessary/cover.h"

namespace tessary::bench {
namespace {

struct Named {
  std::string name;
  ContainmentMode mode;
};

const Named kModeNames[] = {{"scan", ContainmentMode::kScan},
                            {"centre", ContainmentMode::kCentre},
                            {"overlap", ContainmentMode::kOverlap},
                            {"inside", ContainmentMode::kInside},
                            {"boundary", ContainmentMode::kBoundary}};

constexpr double kMiB = 1024.0 * 1024.0;
constexpr uint64_t kLargeCover = 1000000;

class CountingSink final : public CoverSink {
 public:
  void Put(std::span<const CellCode> codes) override { codes_ += codes.size(); }
  void Finish(bool) override {}
  uint64_t codes_ = 0;
};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

std::vector<Point> ShapeOf(const std::string& name, int32_t ndiv) {
  if (name == "circle") return shapes::Circle(ndiv, 10000);
  if (name == "random") return shapes::Random(ndiv, 30000, 30000);
  if (name == "star") return shapes::Star(ndiv, 200);
  return {};
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Run {
  double seconds;
  uint64_t codes;
  std::size_t peak_bytes;
};

// The least seconds of `runs` builds, their codes and the peak heap.
Run Measure(const Outline& outline, const CoverOptions& options, int runs) {
  Run best{1e300, 0, 0};
  for (int r = 0; r < runs; ++r) {
    CountingSink sink;
    const std::size_t base = counting_allocator::StartPeak();
    const auto start = std::chrono::steady_clock::now();
    StreamCover({&outline, 1}, options, sink);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best.seconds = std::min(best.seconds, seconds);
    best.codes = sink.codes_;
    best.peak_bytes = std::max(best.peak_bytes, counting_allocator::PeakBytes() - base);
  }
  return best;
}

int Main(int argc, char** argv) {
  std::vector<std::string> shape_names{"circle", "random"};
  std::vector<std::string> grids{"16", "20", "24"};
  std::vector<std::string> mode_names{"scan", "inside"};
  std::vector<std::string> thread_counts{"2", "4", "8"};
  int runs = 1;
  double target = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const auto value = [&arg](const char* flag) {
      return arg.starts_with(flag) ? arg.substr(std::string(flag).size()) : std::string();
    };
    if (arg.starts_with("--shapes=")) {
      shape_names = Split(value("--shapes="));
    } else if (arg.starts_with("--grids=")) {
      grids = Split(value("--grids="));
    } else if (arg.starts_with("--modes=")) {
      mode_names = Split(value("--modes="));
    } else if (arg.starts_with("--threads=")) {
      thread_counts = Split(value("--threads="));
    } else if (arg.starts_with("--runs=")) {
      runs = std::max(1, std::atoi(value("--runs=").c_str()));
    } else if (arg.starts_with("--target=")) {
      target = std::atof(value("--target=").c_str());
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], arg.c_str());
      return 2;
    }
  }
  std::printf("load average at start: %s\n", LoadAverage().c_str());
  std::printf("%-7s %5s %-8s %12s %9s %7s", "shape", "grid", "mode", "codes", "1 thr s", "MiB");
  for (const std::string& t : thread_counts) std::printf(" %5s thr x  MiB", t.c_str());
  std::printf("\n");
  bool met = true;
  for (const std::string& shape_name : shape_names) {
    for (const std::string& grid_text : grids) {
      const int log2 = std::atoi(grid_text.c_str());
      if (log2 < 1 || log2 > 30) {
        std::fprintf(stderr, "%s: grid 2^%s is not 2^1 .. 2^30\n", argv[0], grid_text.c_str());
        return 2;
      }
      const int32_t ndiv = static_cast<int32_t>(int64_t{1} << log2);
      const std::vector<Point> points = ShapeOf(shape_name, ndiv);
      if (points.empty()) {
        std::fprintf(stderr, "%s: no shape named %s\n", argv[0], shape_name.c_str());
        return 2;
      }
      const Outline outline = OutlineOf(points);
      for (const std::string& mode_name : mode_names) {
        const auto named = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                        [&](const Named& m) { return m.name == mode_name; });
        if (named == std::end(kModeNames)) {
          std::fprintf(stderr, "%s: no mode named %s\n", argv[0], mode_name.c_str());
          return 2;
        }
        CoverOptions options;
        options.grid = Grid(ndiv);
        options.mode = named->mode;
        options.threads = 1;
        const Run one = Measure(outline, options, runs);
        std::printf("%-7s  2^%-2d %-8s %12llu %9.3f %7.1f", shape_name.c_str(), log2,
                    mode_name.c_str(), static_cast<unsigned long long>(one.codes), one.seconds,
                    static_cast<double>(one.peak_bytes) / kMiB);
        for (const std::string& t : thread_counts) {
          options.threads = std::atoi(t.c_str());
          const Run many = Measure(outline, options, runs);
          const double speed_up = one.seconds / many.seconds;
          std::printf(" %9.2f %6.1f", speed_up, static_cast<double>(many.peak_bytes) / kMiB);
          if (many.codes != one.codes) {
            std::printf(" (codes differ: %llu)", static_cast<unsigned long long>(many.codes));
            met = false;
          }
          if (target > 0 && one.codes >= kLargeCover && speed_up < target * options.threads) {
            met = false;
          }
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
  }
  std::printf("load average at end: %s\n", LoadAverage().c_str());
  return met ? 0 : 1;
}

}  // namespace
}  // namespace tessary::bench

int main(int argc, char** argv) { return tessary::bench::Main(argc, argv); }
