/*
 * Builds the benchmark's table of named outlines, turns a shape's points into an Outline, and
 * matches shapes against a list of names. The two name functions work as a pair: IsChosen merely
 * returns false for a misspelt name, so FirstUnknownShape has to be asked first if a typo is to be
 * noticed.
 */
#include "shape_suite.h"

#include <algorithm>

#include "shapes.h"

namespace tessary::bench {

// A row's grid size is stored in the Shape and also passed to most generators, so change both
// together.
std::vector<Shape> ShapeSuite() {
  constexpr int32_t kGrid8K = 8192;
  constexpr int32_t kGrid64K = 65536;
  // For example, row -500 modulo 1024 is row 524.
  constexpr int32_t kWrapShift = -500;  // rows above the grid wrap to its bottom
  return {
      {"demo x64", kGrid8K, shapes::Demo(64)},
      {"circle 10000", kGrid64K, shapes::Circle(kGrid64K, 10000)},
      {"star 1000", kGrid8K, shapes::Star(kGrid8K, 1000)},
      {"comb 5000", kGrid8K, shapes::Comb(kGrid8K, 5000)},
      {"zigzag 2000", kGrid8K, shapes::Zigzag(kGrid8K, 2000)},
      {"sliver", kGrid64K, shapes::Sliver(kGrid64K)},
      {"random 10000", kGrid8K, shapes::Random(kGrid8K, 10000, 10000)},
      {"random 30000", kGrid8K, shapes::Random(kGrid8K, 30000, 30000)},
      {"whole 2^20", 1 << 20, shapes::WholeGrid(1 << 20)},
      {"whole 2^30", 1 << 30, shapes::WholeGrid(1 << 30)},
      {"demo x8 wrapped", 1024, shapes::Demo(8, kWrapShift)},
      {"diamond 2^20", 1 << 20, shapes::Diamond(1 << 20)},
      {"ring 2000", kGrid64K, shapes::Ring(kGrid64K, 2000)},
  };
}

// Keeps the points' order and repeats; the first point is not appended again at the end.
Outline OutlineOf(const std::vector<Point>& points) {
  std::vector<Vertex> ring;
  for (const Point& p : points) ring.push_back({p.i, p.j});
  Outline outline;
  outline.AddRing(ring);
  return outline;
}

std::optional<std::string> FirstUnknownShape(const std::vector<Shape>& suite,
                                             const std::vector<std::string>& names) {
  // Names match whole and case-sensitively; an empty list yields nullopt, in line with IsChosen
  // taking it as every shape.
  for (const std::string& name : names) {
    const auto named = [&name](const Shape& shape) { return shape.name == name; };
    if (std::none_of(suite.begin(), suite.end(), named)) return name;
  }
  return std::nullopt;
}

bool IsChosen(const Shape& shape, const std::vector<std::string>& names) {
  return names.empty() || std::find(names.begin(), names.end(), shape.name) != names.end();
}

}  // namespace tessary::bench
