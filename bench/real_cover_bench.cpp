// Covers of positions against covers of the same integer shapes.
//
// Every shape of the suite (shape_suite.h) is covered in every mode twice in
// the same run: as its integer outline on the grid, and given in doubles
// under the extent (-180, -90)-(180, 90), whose grid lines do not lie at
// whole data units, with each vertex (i, j) moved to the position of grid
// units (j + 1/pi, i + sqrt(2)/10): the same shape, off the grid lines as
// real data is (shifts of small fractions such as 1/3 would put many
// crossings of the shapes' rational slopes exactly on grid lines). A third column covers the
// integer vertices' own positions under that extent (x = -180 + j 360 / N, rounded), the worst case
// for the filter: every vertex within a rounding of a grid line. Times are medians; each position
// cover's time is given over the integer cover's in the same mode, with the target of at most 1.5x
// for the positions off the lines.
//
// Prints one line per shape and mode, then PASS or FAIL per shape. Exits 1
// when a target is missed, 2 on bad arguments.
//
// Build and run: cmake --build build-bench --target tessary_real_cover_bench
// (Release), then build-bench/bench/tessary_real_cover_bench [SHAPE...].
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "mode_runs.h"
#include "shape_suite.h"
#include "tessary/cover.h"

namespace {

using tessary::CoverOptions;
using tessary::bench::kModes;
using tessary::bench::Mode;

constexpr double kMinSeconds = 0.3;
constexpr double kTargetRatio = 1.5;
constexpr tessary::Extent kWorld{-180, -90, 180, 90};
constexpr double kColumnShift = 0.31830988618379067;  // 1 / pi
constexpr double kRowShift = 0.14142135623730950;     // sqrt(2) / 10

// The position of grid units (column, row) under the world extent.
tessary::Position WorldPosition(double column, double row, int64_t ndiv) {
  const double n = static_cast<double>(ndiv);
  return {kWorld.x0 + column * ((kWorld.x1 - kWorld.x0) / n),
          kWorld.y0 + row * ((kWorld.y1 - kWorld.y0) / n)};
}

tessary::Outline PositionsOf(const tessary::bench::Shape& shape, double column_shift,
                             double row_shift) {
  std::vector<tessary::Position> ring;
  for (const Point& p : shape.points) {
    ring.push_back(WorldPosition(p.j + column_shift, p.i + row_shift, shape.ndiv));
  }
  tessary::Outline outline;
  outline.AddRing(ring);
  return outline;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> chosen(argv + 1, argv + argc);
  const std::vector<tessary::bench::Shape> suite = tessary::bench::ShapeSuite();
  if (const auto unknown = tessary::bench::FirstUnknownShape(suite, chosen)) {
    std::fprintf(stderr, "%s: no shape named \"%s\"\n", argv[0], unknown->c_str());
    return 2;
  }
  std::printf("# one thread; medians; x: over the integer cover in the same mode\n");
  std::printf("%-18s %-8s %12s %12s %12s %7s %12s %7s\n", "shape", "mode", "integer ms", "codes",
              "off-line ms", "x", "on-line ms", "x");
  int failures = 0;
  for (const tessary::bench::Shape& shape : suite) {
    if (!tessary::bench::IsChosen(shape, chosen)) continue;
    const tessary::Outline integer = tessary::bench::OutlineOf(shape.points);
    const tessary::Outline off_lines = PositionsOf(shape, kColumnShift, kRowShift);
    const tessary::Outline on_lines = PositionsOf(shape, 0, 0);
    double worst = 0;
    for (const Mode& m : kModes) {
      CoverOptions options = tessary::bench::OneThreadOptions(shape.ndiv, m.mode);
      uint64_t codes = 0;
      uint64_t off_codes = 0;
      uint64_t on_codes = 0;
      const double integer_seconds =
          tessary::bench::TimeStreamedBuild(integer, options, kMinSeconds, codes);
      options.extent = kWorld;
      const double off_seconds =
          tessary::bench::TimeStreamedBuild(off_lines, options, kMinSeconds, off_codes);
      const double on_seconds =
          tessary::bench::TimeStreamedBuild(on_lines, options, kMinSeconds, on_codes);
      const double ratio = off_seconds / integer_seconds;
      worst = std::max(worst, ratio);
      std::printf("%-18s %-8s %12.3f %12llu %12.3f %6.2fx %12.3f %6.2fx\n", shape.name.c_str(),
                  m.name, integer_seconds * 1e3, static_cast<unsigned long long>(codes),
                  off_seconds * 1e3, ratio, on_seconds * 1e3, on_seconds / integer_seconds);
      std::fflush(stdout);
    }
    const bool met = worst <= kTargetRatio;
    std::printf("target %-18s positions off the lines <= %.1fx the integer cover: %.2fx %s\n",
                shape.name.c_str(), kTargetRatio, worst, met ? "PASS" : "FAIL");
    failures += met ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
