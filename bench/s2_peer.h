// The budget benchmark's peer: S2's region coverer on a shape of the suite.
// Each face of S2's cube is the same quadtree as the grid, over its (s, t)
// square, so the grid is placed on one cell of face 0 and the shape's ring,
// each vertex taken from (s, t) to the sphere, becomes an S2Polygon; S2's
// cells come back as the grid's codes through their (i, j) and level (not
// through their ids' bits, which follow S2's Hilbert curve).
//
// S2's edges are geodesics, which on a face are straight in (u, v), and
// (u, v) is not linear in (s, t): the polygon S2 covers strays from the
// shape's, less the smaller the cell the grid is placed on.
// MidpointDeviation measures by how much.
#ifndef TESSARY_BENCH_S2_PEER_H_
#define TESSARY_BENCH_S2_PEER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "shape_suite.h"
#include "tessary/cell_code.h"

namespace tessary::bench {

// False when the benchmark was built without S2.
bool S2Available();

// Where the grid lies: the cell of face 0 of this level at these (s, t)
// indices of that level. The grid's column x goes to
// s = (i + x / ndiv) / 2^level, and its row y to t = (j + y / ndiv) / 2^level.
struct S2Placement {
  int level = 0;
  uint32_t i = 0;
  uint32_t j = 0;
};

// The whole face.
inline constexpr S2Placement kWholeFace{};

// The smallest cell whose leaves (S2's level 30) are the grid's unit cells
// or finer, off the face's middle lines (where (u, v) bends differently on
// either side): the placement where S2's polygon is nearest the shape's.
S2Placement DeepPlacement(int32_t ndiv);

// The largest distance, in grid units, of the geodesic midpoint of an edge
// of the shape's ring from the middle of the straight edge, with the grid at
// `placement`. 0 without S2.
double MidpointDeviation(const Shape& shape, const S2Placement& placement);

struct S2Covering {
  std::vector<CellCode> codes;  // the cells within the grid, as its codes, in S2's order
  uint64_t outside_area = 0;    // the unit cells of the grid's size its other cells hold
  std::size_t cells = 0;        // every cell S2 gave
};

// S2's covering of at most max_cells cells (its max_cells), of levels from
// the placement's to the grid's unit cells (its min_level and max_level), of
// the shape's polygon at `placement`. Nothing without S2, or when the
// shape's ring is not a valid S2 loop (one that crosses itself, say).
std::optional<S2Covering> S2Cover(const Shape& shape, const S2Placement& placement, int max_cells);

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_S2_PEER_H_
