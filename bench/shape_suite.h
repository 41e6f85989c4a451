// The outlines the region benchmark builds: named shape families at chosen
// grid sizes, each a closed polygon of integer vertices.
#ifndef TESSARY_BENCH_SHAPE_SUITE_H_
#define TESSARY_BENCH_SHAPE_SUITE_H_

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_SHAPE_SUITE_H_
