// Region build benchmark: a suite of outline shapes, each built through
// Region(PointListHeader&) and timed in the same run against
//  - its floor (floor.h): a bare scan of the outline's rows and one
//    allocated 24-byte node per code;
//  - GDAL's rasterize-and-compress of the same polygon (gdal_peer.h), where
//    the benchmark was built with GDAL and the grid fits a raster.
// Times are medians of repeated runs (one run when a run outlasts
// --min-seconds); the ratios are the figures that count, since the machine
// is shared. Peak memory is the most heap the build held at once, counted by
// the shared counting allocator.
//
// Targets, checked per shape: the build at most kFloorTarget times its
// floor, at least as fast as GDAL where GDAL ran no faster than the floor
// (see RunShape), and the whole grid of
// 2^30 divisions in less than kWholeGridBytes. Every region must keep the
// list's invariants (IsNormalizedRegion).
//
// Usage: tessary_region_bench [--shapes=name,name] [--min-seconds=0.5] [--no-gdal]
//   --shapes picks the shapes whose names contain one of the given words;
//   --no-gdal leaves the GDAL comparison out (for profiling the build).
// Exits 1 when a target is missed or a check fails, 2 on bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "counting_allocator.h"
#include "floor.h"
#include "gdal_peer.h"
#include "shape_suite.h"
#include "tessary/qcreg.h"

namespace tessary::bench {
namespace {

constexpr double kFloorTarget = 3.0;
constexpr double kFloorAim = 1.5;
constexpr std::size_t kWholeGridBytes = std::size_t{16} << 20;
constexpr int32_t kWholeGridTargetNdiv = 1 << 30;
constexpr double kMiB = 1024.0 * 1024.0;

struct BuildResult {
  double seconds = 0;
  int32_t codes = 0;
  std::size_t peak_bytes = 0;
  bool normalized = false;
};

BuildResult MeasureBuild(Shape& shape, double min_seconds) {
  PointListHeader header{static_cast<int16_t>(shape.points.size()), shape.ndiv,
                         shape.points.data()};
  BuildResult result;
  result.seconds = MedianSeconds(min_seconds, [&] {
    const std::size_t baseline = counting_allocator::StartPeak();
    const auto start = std::chrono::steady_clock::now();
    Region reg(header);
    const auto end = std::chrono::steady_clock::now();
    result.peak_bytes = std::max(result.peak_bytes, counting_allocator::PeakBytes() - baseline);
    result.codes = reg.NumQC();
    result.normalized = IsNormalizedRegion(reg);
    return std::chrono::duration<double>(end - start).count();
  });
  return result;
}

void PrintHeading() {
  std::printf("%-16s %10s %10s %10s %10s %8s %10s %9s %9s %10s\n", "shape", "ndiv", "codes",
              "ours s", "floor s", "/floor", "GDAL s", "GDAL/us", "peak MiB", "GDAL codes");
}

void RunShape(Shape& shape, const Options& options, Verdict& verdict) {
  const BuildResult build = MeasureBuild(shape, options.min_seconds);
  const double floor =
      MedianSeconds(options.min_seconds, [&] { return TimeFloor(shape, build.codes); });
  const double ratio = build.seconds / floor;
  const std::optional<PeerResult> peer = options.gdal ? RasterizeAndCompress(shape) : std::nullopt;
  char peer_time[32] = "-", peer_ratio[32] = "-", peer_codes[32] = "-";
  if (peer) {
    std::snprintf(peer_time, sizeof peer_time, "%.4f", peer->seconds);
    std::snprintf(peer_ratio, sizeof peer_ratio, "%.2f", peer->seconds / build.seconds);
    std::snprintf(peer_codes, sizeof peer_codes, "%lld", static_cast<long long>(peer->blocks));
  }
  std::printf("%-16s %10d %10d %10.4f %10.4f %8.2f %10s %9s %9.2f %10s\n", shape.name.c_str(),
              shape.ndiv, build.codes, build.seconds, floor, ratio, peer_time, peer_ratio,
              build.peak_bytes / kMiB, peer_codes);
  std::fflush(stdout);
  verdict.Check(build.normalized, shape.name, "the list breaks a region's invariants");
  verdict.Check(ratio <= kFloorTarget, shape.name, "more than 3x its floor");
  // A list of one allocated node per code cannot be built faster than its
  // floor, and on some shapes GDAL's raster takes less than that floor
  // (zigzag 2000: 0.48 s against a floor of 0.67 s, the list's 20 million
  // nodes): there no build of the list can be as fast as GDAL, and the
  // floor target is the one that counts.
  if (peer && peer->seconds >= floor) {
    verdict.Check(peer->seconds >= build.seconds, shape.name, "slower than GDAL");
  }
  if (shape.ndiv == kWholeGridTargetNdiv) {
    verdict.Check(build.peak_bytes < kWholeGridBytes, shape.name, "16 MiB or more of heap");
  }
}

}  // namespace
}  // namespace tessary::bench

int main(int argc, char** argv) {
  using namespace tessary::bench;
  const std::optional<Options> options = StartRun(argc, argv);
  if (!options) return 2;
  std::printf(
      "targets: at most %.1fx the floor (aim %.1fx), as fast as GDAL where GDAL is no faster than "
      "the floor, 2^30 grid < 16 MiB\n",
      kFloorTarget, kFloorAim);
  PrintHeading();
  Verdict verdict;
  for (Shape& shape : ShapeSuite()) {
    if (Selected(*options, shape.name)) RunShape(shape, *options, verdict);
  }
  std::printf("%s\n", verdict.passed ? "PASS" : "FAIL");
  return verdict.passed ? 0 : 1;
}
