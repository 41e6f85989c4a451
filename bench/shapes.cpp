#include "shapes.h"

#include <cmath>
#include <numbers>
#include <random>

#include "tessary/demo_outline.h"

namespace tessary::bench {
namespace {

constexpr int32_t kGrid8K = 8192;
constexpr int32_t kGrid64K = 65536;
constexpr int32_t kMargin = 64;  // keeps the shapes off the grid's border

std::vector<Point> Demo(int32_t factor, int32_t row_shift) {
  std::vector<Point> points(demo_outline, demo_outline + demo_outline_length);
  for (Point& p : points) {
    p.i = p.i * factor + row_shift;
    p.j *= factor;
  }
  return points;
}

Point OnCircle(double center, double radius, double angle) {
  return {static_cast<int32_t>(std::lround(center + radius * std::sin(angle))),
          static_cast<int32_t>(std::lround(center + radius * std::cos(angle)))};
}

std::vector<Point> Circle(int32_t ndiv, int vertices) {
  std::vector<Point> points;
  const double center = ndiv / 2.0, radius = ndiv / 2.0 - kMargin;
  for (int v = 0; v < vertices; ++v) {
    points.push_back(OnCircle(center, radius, 2 * std::numbers::pi * v / vertices));
  }
  return points;
}

// Spikes reach from an inner circle of a tenth of the radius to the rim.
std::vector<Point> Star(int32_t ndiv, int spikes) {
  std::vector<Point> points;
  const double center = ndiv / 2.0, radius = ndiv / 2.0 - kMargin;
  for (int v = 0; v < 2 * spikes; ++v) {
    const double r = v % 2 == 0 ? radius : radius / 10;
    points.push_back(OnCircle(center, r, std::numbers::pi * v / spikes));
  }
  return points;
}

// Teeth one column wide hang from a bar along the top, each one or two
// columns from the next.
std::vector<Point> Comb(int32_t ndiv, int teeth) {
  const int32_t bar_top = kMargin, bar_bottom = 2 * kMargin, tip = ndiv - kMargin;
  const int32_t width = ndiv - 2 * kMargin;
  std::vector<Point> points{{bar_top, kMargin}, {bar_top, ndiv - kMargin}};
  for (int t = teeth - 1; t >= 0; --t) {
    const int32_t left = kMargin + static_cast<int32_t>(int64_t{t} * width / teeth);
    points.push_back({bar_bottom, left + 1});
    points.push_back({tip, left + 1});
    points.push_back({tip, left});
    points.push_back({bar_bottom, left});
  }
  return points;
}

// A saw edge of `teeth` tall narrow teeth over a bar along the bottom.
std::vector<Point> Zigzag(int32_t ndiv, int teeth) {
  const int32_t low = ndiv - kMargin, high = kMargin, width = ndiv - 2 * kMargin;
  std::vector<Point> points{{low, kMargin}};
  for (int t = 0; t < 2 * teeth; ++t) {
    const int32_t j = kMargin + static_cast<int32_t>(int64_t{t + 1} * width / (2 * teeth));
    points.push_back({t % 2 == 0 ? high : low - kMargin, j});
  }
  points.push_back({low, ndiv - kMargin});
  return points;
}

// A long thin triangle along the diagonal, a few columns wide at its base.
std::vector<Point> Sliver(int32_t ndiv) {
  return {
      {kMargin, kMargin}, {ndiv - kMargin, ndiv - kMargin}, {ndiv - kMargin, ndiv - kMargin - 6}};
}

std::vector<Point> Random(int32_t ndiv, int vertices, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> coordinate(0, ndiv - 1);
  std::vector<Point> points(static_cast<size_t>(vertices));
  for (Point& p : points) p = {coordinate(rng), coordinate(rng)};
  return points;
}

// The square of rows -1 .. ndiv - 1 and columns 0 .. ndiv: every cell of
// the grid.
std::vector<Point> WholeGrid(int32_t ndiv) {
  return {{-1, 0}, {-1, ndiv}, {ndiv - 1, ndiv}, {ndiv - 1, 0}};
}

std::vector<Point> Diamond(int32_t ndiv) {
  const int32_t mid = ndiv / 2, far = ndiv - 1;
  return {{0, mid}, {mid, far}, {far, mid}, {mid, 0}};
}

// A ring one thirty-second of the radius thick: the outer circle, a
// zero-width cut, and the inner circle the other way round.
std::vector<Point> Ring(int32_t ndiv, int vertices) {
  std::vector<Point> points;
  const double center = ndiv / 2.0, outer = ndiv / 2.0 - kMargin, inner = outer * 31 / 32;
  for (int v = 0; v <= vertices; ++v) {
    points.push_back(OnCircle(center, outer, 2 * std::numbers::pi * v / vertices));
  }
  for (int v = vertices; v >= 0; --v) {
    points.push_back(OnCircle(center, inner, 2 * std::numbers::pi * v / vertices));
  }
  return points;
}

}  // namespace

std::vector<Shape> ShapeSuite() {
  constexpr int32_t kWrapShift = -500;  // rows above the grid wrap to its bottom
  return {
      {"demo x64", kGrid8K, Demo(64, 0)},
      {"circle 10000", kGrid64K, Circle(kGrid64K, 10000)},
      {"star 1000", kGrid8K, Star(kGrid8K, 1000)},
      {"comb 5000", kGrid8K, Comb(kGrid8K, 5000)},
      {"zigzag 2000", kGrid8K, Zigzag(kGrid8K, 2000)},
      {"sliver", kGrid64K, Sliver(kGrid64K)},
      {"random 10000", kGrid8K, Random(kGrid8K, 10000, 10000)},
      {"random 30000", kGrid8K, Random(kGrid8K, 30000, 30000)},
      {"whole 2^20", 1 << 20, WholeGrid(1 << 20)},
      {"whole 2^30", 1 << 30, WholeGrid(1 << 30)},
      {"demo x8 wrapped", 1024, Demo(8, kWrapShift)},
      {"diamond 2^20", 1 << 20, Diamond(1 << 20)},
      {"ring 2000", kGrid64K, Ring(kGrid64K, 2000)},
  };
}

}  // namespace tessary::bench
