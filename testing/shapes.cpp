/*
 * Computes polygon outlines as vertex lists, with `i` as the row and `j` as the column. Circle,
 * Star and Ring place vertices through OnCircle at distances taken from Radius, while the other
 * shapes work out rows and columns directly. Margin is the common inset, so a change to it moves
 * every shape kept off the border.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "tessary/demo_outline.h"

namespace tessary::shapes {
namespace {

constexpr int32_t kMarginDivisor = 128;

// Below 128 divisions the quotient is 0, hence the floor of 1: 64 gives 1, 1024 gives 8.
int32_t Margin(int32_t ndiv) { return std::max(1, ndiv / kMarginDivisor); }

// Angle 0 points along the columns, and growing angles turn towards higher rows. Rounding can make
// close vertices coincide on a small grid.
Point OnCircle(double center, double radius, double angle) {
  return {static_cast<int32_t>(std::lround(center + radius * std::sin(angle))),
          static_cast<int32_t>(std::lround(center + radius * std::cos(angle)))};
}

double Radius(int32_t ndiv) { return ndiv / 2.0 - Margin(ndiv); }

}  // namespace

std::vector<Point> Demo(int32_t factor, int32_t row_shift) {
  std::vector<Point> points(demo_outline, demo_outline + demo_outline_length);
  for (Point& p : points) {
    p.i = p.i * factor + row_shift;
    p.j *= factor;
  }
  return points;
}

std::vector<Point> Circle(int32_t ndiv, int vertices) {
  std::vector<Point> points;
  for (int v = 0; v < vertices; ++v) {
    points.push_back(OnCircle(ndiv / 2.0, Radius(ndiv), 2 * std::numbers::pi * v / vertices));
  }
  return points;
}

std::vector<Point> Star(int32_t ndiv, int spikes) {
  constexpr double kInnerRadius = 0.1;
  std::vector<Point> points;
  for (int v = 0; v < 2 * spikes; ++v) {
    // Even vertices lie on the rim, odd ones on the inner circle: 4 spikes give 8 vertices, 45
    // degrees apart.
    const double r = v % 2 == 0 ? Radius(ndiv) : Radius(ndiv) * kInnerRadius;
    points.push_back(OnCircle(ndiv / 2.0, r, std::numbers::pi * v / spikes));
  }
  return points;
}

std::vector<Point> Comb(int32_t ndiv, int teeth) {
  const int32_t margin = Margin(ndiv);
  const int32_t bar_top = margin, bar_bottom = 2 * margin, tip = ndiv - margin;
  const int32_t width = ndiv - 2 * margin;
  std::vector<Point> points{{bar_top, margin}, {bar_top, ndiv - margin}};
  // The bar's top edge ran left to right, so the teeth follow from right to left and lead the
  // outline back to its start.
  for (int t = teeth - 1; t >= 0; --t) {
    // The product is taken in 64 bits, since it can exceed 32 on large grids. With ndiv 1024 and 4
    // teeth, t = 3 gives 8 + 3 * 1008 / 4 = 764.
    const int32_t left = margin + static_cast<int32_t>(int64_t{t} * width / teeth);
    points.push_back({bar_bottom, left + 1});
    points.push_back({tip, left + 1});
    points.push_back({tip, left});
    points.push_back({bar_bottom, left});
  }
  return points;
}

std::vector<Point> Zigzag(int32_t ndiv, int teeth) {
  const int32_t margin = Margin(ndiv);
  const int32_t low = ndiv - margin, width = ndiv - 2 * margin;
  std::vector<Point> points{{low, margin}};
  // With ndiv 1024 and 2 teeth the columns are 260, 512, 764 and 1016, at rows 8, 1008, 8 and
  // 1008.
  for (int t = 0; t < 2 * teeth; ++t) {
    const int32_t j = margin + static_cast<int32_t>(int64_t{t + 1} * width / (2 * teeth));
    points.push_back({t % 2 == 0 ? margin : low - margin, j});
  }
  points.push_back({low, ndiv - margin});
  return points;
}

std::vector<Point> Sliver(int32_t ndiv) {
  constexpr int32_t kBase = 6;
  const int32_t near = Margin(ndiv), far = ndiv - Margin(ndiv);
  return {{near, near}, {far, far}, {far, far - kBase}};
}

std::vector<Point> Random(int32_t ndiv, int vertices, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> coordinate(0, ndiv - 1);
  std::vector<Point> points(static_cast<size_t>(vertices));
  // Braces evaluate left to right, so the row is drawn before the column.
  for (Point& p : points) p = {coordinate(rng), coordinate(rng)};
  return points;
}

std::vector<Point> WholeGrid(int32_t ndiv) {
  return {{-1, 0}, {-1, ndiv}, {ndiv - 1, ndiv}, {ndiv - 1, 0}};
}

std::vector<Point> Diamond(int32_t ndiv) {
  const int32_t mid = ndiv / 2, far = ndiv - 1;
  return {{0, mid}, {mid, far}, {far, mid}, {mid, 0}};
}

std::vector<Point> Ring(int32_t ndiv, int vertices) {
  constexpr double kThickness = 1.0 / 32;
  const double outer = Radius(ndiv), inner = outer * (1 - kThickness);
  std::vector<Point> points;
  // The inclusive end repeats the first angle, so the step inwards and the closing edge both run
  // along angle 0, in opposite directions.
  for (int v = 0; v <= vertices; ++v) {
    points.push_back(OnCircle(ndiv / 2.0, outer, 2 * std::numbers::pi * v / vertices));
  }
  for (int v = vertices; v >= 0; --v) {
    points.push_back(OnCircle(ndiv / 2.0, inner, 2 * std::numbers::pi * v / vertices));
  }
  return points;
}

}  // namespace tessary::shapes
