// The outlines the region benchmark builds: named shape families at chosen
// grid sizes, each a closed polygon of integer vertices.
#ifndef TESSARY_BENCH_SHAPE_SUITE_H_
#define TESSARY_BENCH_SHAPE_SUITE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessary/cover.h"
#include "tessary/qcreg.h"

namespace tessary::bench {

struct Shape {
  std::string name;
  int32_t ndiv;
  std::vector<Point> points;
};

// Every shape of the suite, in the order the table lists them. Random shapes
// are seeded, so every run builds the same outlines.
std::vector<Shape> ShapeSuite();

// The outline of one ring of integer points (row i, column j).
Outline OutlineOf(const std::vector<Point>& points);

// The shapes a benchmark's arguments name: the first of `names` that is no
// shape of `suite`, if any; and whether `shape` is chosen (every shape when
// no name is given).
std::optional<std::string> FirstUnknownShape(const std::vector<Shape>& suite,
                                             const std::vector<std::string>& names);
bool IsChosen(const Shape& shape, const std::vector<std::string>& names);

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_SHAPE_SUITE_H_
