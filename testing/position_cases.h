// Seeded random outlines in the data's plane, for the covers of positions
// and their plain model (real_model.h).
#ifndef TESSARY_TESTING_POSITION_CASES_H_
#define TESSARY_TESTING_POSITION_CASES_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "real_model.h"
#include "tessary/cover.h"

namespace tessary::model {

// Outlines of positions and the extent that a grid divides.
struct PositionCase {
  Extent extent;
  std::vector<PositionRings> outlines;
};

// A random case for the grid of ndiv divisions. The extent is one of: the
// grid itself (0, 0)-(N, N); the world (-180, -90)-(180, 90); the world with
// x reversed, and with y reversed (north at row 0); rectangles of the scale
// of 1e-300 and of 1e300 (y reversed); one whose grid lines, steps of
// 0.6 / N and 1.1 / N, are seldom doubles. One to three outlines of one to
// three rings of three to eight vertices, self-crossing and overlapping.
//
// Each coordinate, in grid units from -1 to N + 1 (vertices a little outside
// the grid), is a grid line, the middle between two (row + 1/2), a random
// fraction, or the double one step (std::nextafter) beside a grid line in
// the data's plane (a subnormal beside a line at 0); a vertex with both of
// the last kind lies one step from a grid corner. A coordinate t becomes
// x0 + t ((x1 - x0) / N) in doubles: exactly on its line wherever that
// arithmetic is exact (every line of the grid's own extent, and of the
// world when 360 / N is a short double), else a step or two beside it. Now
// and then a vertex repeats the one before the last (a spike back along the
// last edge), or keeps the last vertex's x or y (an edge along a column or
// a row, at whatever row or column that vertex has).
PositionCase RandomRealOutlines(std::mt19937_64& random, int64_t ndiv);

// The case as text, doubles in hexadecimal (exact), for failure messages.
std::string Describe(const PositionCase& c, int64_t ndiv);

}  // namespace tessary::model

#endif  // TESSARY_TESTING_POSITION_CASES_H_
