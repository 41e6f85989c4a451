// Containment mode benchmark.
//
// Streams the cover of every shape of the suite (shape_suite.h) in each mode
// into a sink that only counts, in the same run: the scan (the default) and
// the exact modes centre, overlap and inside. Times are medians of repeated
// runs. Each exact mode's time is given over the scan's; the target is at
// most 1.5x on every shape. The covers are also checked once: inside within
// centre within overlap, by streaming each pair side by side
// (streamed_within.h), so that no cover is held whole: the benchmark needs
// no more memory than one build, whatever the codes.
//
// Prints one table line per shape, then PASS or FAIL per target. Exits 1
// when a target is missed or a check fails, 2 on bad arguments.
//
// Build and run: cmake --build build-bench --target tessary_mode_bench
// (Release), then build-bench/bench/tessary_mode_bench [--min-seconds=S]
// [SHAPE...], SHAPE a name of the suite, e.g. "random 10000" (all when none
// is named). The whole-grid shapes lie a row above the grid so that the
// scan gives the whole grid; the exact modes give all but the last row,
// two codes a column: their time there follows those codes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mode_runs.h"
#include "shape_suite.h"
#include "streamed_within.h"
#include "tessary/cover.h"

namespace {

using tessary::ContainmentMode;
using tessary::CoverOptions;
using tessary::bench::kModes;
using tessary::bench::Mode;
using tessary::bench::OneThreadOptions;

constexpr double kTargetRatio = 1.5;

// inside within centre within overlap, each pair streamed side by side.
bool Nested(const tessary::Outline& outline, int64_t ndiv) {
  const ContainmentMode order[] = {ContainmentMode::kInside, ContainmentMode::kCentre,
                                   ContainmentMode::kOverlap};
  for (int k = 0; k + 1 < 3; ++k) {
    if (!tessary::bench::StreamedWithin({&outline, 1}, OneThreadOptions(ndiv, order[k]),
                                        OneThreadOptions(ndiv, order[k + 1]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double min_seconds = 0.3;
  std::vector<std::string> chosen;
  for (int k = 1; k < argc; ++k) {
    constexpr const char* kFlag = "--min-seconds=";
    if (std::strncmp(argv[k], kFlag, std::strlen(kFlag)) != 0) {
      chosen.emplace_back(argv[k]);
      continue;
    }
    char* end = nullptr;
    min_seconds = std::strtod(argv[k] + std::strlen(kFlag), &end);
    if (*end != '\0' || !(min_seconds >= 0)) {
      std::fprintf(stderr, "usage: %s [--min-seconds=0.3] [SHAPE...]\n", argv[0]);
      return 2;
    }
  }
  const std::vector<tessary::bench::Shape> suite = tessary::bench::ShapeSuite();
  if (const auto unknown = tessary::bench::FirstUnknownShape(suite, chosen)) {
    std::fprintf(stderr, "%s: no shape named \"%s\"\n", argv[0], unknown->c_str());
    return 2;
  }
  std::printf("# one thread; medians of runs taking together at least %.2f s; x: over the scan\n",
              min_seconds);
  std::printf("%-18s %10s", "shape", "ndiv");
  for (const Mode& m : kModes) std::printf(" %22s", m.name);
  std::printf(" %7s\n", "nested");

  int failures = 0;
  for (const tessary::bench::Shape& shape : suite) {
    if (!tessary::bench::IsChosen(shape, chosen)) continue;
    const tessary::Outline outline = tessary::bench::OutlineOf(shape.points);
    std::printf("%-18s %10d", shape.name.c_str(), shape.ndiv);
    double scan_seconds = 0;
    double worst = 0;
    for (const Mode& m : kModes) {
      uint64_t codes = 0;
      const double seconds = tessary::bench::TimeStreamedBuild(
          outline, OneThreadOptions(shape.ndiv, m.mode), min_seconds, codes);
      if (m.mode == ContainmentMode::kScan) scan_seconds = seconds;
      const double ratio = seconds / scan_seconds;
      worst = std::max(worst, ratio);
      std::printf(" %9.3f ms %8llu %4.1fx", seconds * 1e3, static_cast<unsigned long long>(codes),
                  ratio);
      std::fflush(stdout);
    }
    const bool nested = Nested(outline, shape.ndiv);
    std::printf(" %7s\n", nested ? "yes" : "NO");
    failures += nested ? 0 : 1;
    const bool met = worst <= kTargetRatio;
    std::printf("target %-18s every mode <= %.1fx the scan: %.2fx %s\n", shape.name.c_str(),
                kTargetRatio, worst, met ? "PASS" : "FAIL");
    failures += met ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
