// Families of polygon outlines for the region engine's tests and its
// benchmark, each made at any grid size: the tests build small ones against
// the plain models, the benchmark large ones against its floor and GDAL.
// Every outline is closed by the edge from its last vertex to its first and
// keeps a margin of ndiv / 128 (at least 1) from the grid's border unless
// said otherwise. Random outlines are seeded.
#ifndef TESSARY_TESTING_SHAPES_H_
#define TESSARY_TESTING_SHAPES_H_

#include <cstdint>
#include <vector>

#include "tessary/qcreg.h"

namespace tessary::shapes {

// The demo outline with every coordinate times `factor`, then moved by
// `row_shift` rows (out of the grid when the shift is large enough).
std::vector<Point> Demo(int32_t factor, int32_t row_shift = 0);

// A regular polygon of `vertices` vertices filling the grid.
std::vector<Point> Circle(int32_t ndiv, int vertices);

// `spikes` spikes from an inner circle of a tenth of the radius to the rim.
std::vector<Point> Star(int32_t ndiv, int spikes);

// Teeth one column wide, evenly spread, hanging from a bar along the top.
std::vector<Point> Comb(int32_t ndiv, int teeth);

// A saw edge of `teeth` tall narrow teeth over a bar along the bottom.
std::vector<Point> Zigzag(int32_t ndiv, int teeth);

// A long thin triangle along the diagonal, six columns wide at its base.
std::vector<Point> Sliver(int32_t ndiv);

// `vertices` vertices anywhere in the grid (rows 0 .. ndiv - 1, columns
// 0 .. ndiv - 1), from the seed.
std::vector<Point> Random(int32_t ndiv, int vertices, uint32_t seed);

// The square of rows -1 .. ndiv - 1 and columns 0 .. ndiv: every cell of
// the grid.
std::vector<Point> WholeGrid(int32_t ndiv);

// The square standing on its corner, its corners at the middles of the
// grid's sides.
std::vector<Point> Diamond(int32_t ndiv);

// A ring a thirty-second of the radius thick: the outer polygon, a
// zero-width cut, and the inner polygon the other way round.
std::vector<Point> Ring(int32_t ndiv, int vertices);

}  // namespace tessary::shapes

#endif  // TESSARY_TESTING_SHAPES_H_
