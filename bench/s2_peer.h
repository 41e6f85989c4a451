// The budget benchmark's peer: S2's region coverer on a shape of the suite.
// Each face of S2's cube is the same quadtree as the grid, over its (s, t)
// square, so the grid is placed on one cell of face 0 and the shape's ring,
// each vertex taken from (s, t) to the sphere, becomes an S2Polygon; S2's
// cells come back as the grid's codes through their (i, j) and level (not
// through their ids' bits, which follow S2's Hilbert curve).
//
// S2's edges are geodesics, which on a face are straight in (u, v), and
// (u, v) is not linear in (s, t): a geodesic strays from the straight edge
// of (s, t) between its ends, the more the longer the edge (with its square)
// and the larger the cell the grid is placed on. So each edge may be cut
// into pieces, straight in (s, t), until every piece's stray is small.
#ifndef TESSARY_BENCH_S2_PEER_H_
#define TESSARY_BENCH_S2_PEER_H_

#include <cstdint>
#include <optional>
#include <string>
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
// either side): the placement where S2's edges stray least.
S2Placement DeepPlacement(int32_t ndiv);

struct GridPosition {
  double x, y;  // column, row
};

// A ring of grid points (a shape's, say) as S2 is given it: its vertices (each once where
// it repeats at once, as S2's loops take no edge of no length) and, with
// `max_stray` > 0, points on its edges between them, each edge cut into as
// few equal pieces as keep every piece's geodesic midpoint within
// `max_stray` grid units of its straight one (0: no cuts). The stray: the
// largest distance, in grid units, of a piece's geodesic midpoint from the
// middle of the straight piece. Empty without S2.
struct S2Ring {
  std::vector<GridPosition> points;
  double stray = 0;
};
S2Ring S2RingOf(const std::vector<Point>& points, int32_t ndiv, const S2Placement& placement,
                double max_stray);
inline S2Ring S2RingOf(const Shape& shape, const S2Placement& placement, double max_stray) {
  return S2RingOf(shape.points, shape.ndiv, placement, max_stray);
}

struct S2Covering {
  std::vector<CellCode> codes;  // the cells within the grid, as its codes, in S2's order
  uint64_t outside_area = 0;    // the unit cells of the grid's size its other cells hold
  std::size_t cells = 0;        // every cell S2 gave
  // Why the ring is not a valid S2 loop (it crosses itself or repeats a
  // vertex, say), when it is not; there are no cells then.
  std::string invalid;
};

// S2's covering of at most max_cells cells (its max_cells), of levels from
// the placement's to the grid's unit cells (its min_level and max_level), of
// the polygon of `ring` on a grid of `ndiv` at `placement`. Nothing without
// S2.
std::optional<S2Covering> S2Cover(const S2Ring& ring, int32_t ndiv, const S2Placement& placement,
                                  int max_cells);

// S2's cells of one level, the grid's unit cells (its min_level and
// max_level both that level), of the polygon whose loops are `rings`, holes
// nested in shells (S2Polygon's InitNested), on a grid of `ndiv` at
// `placement`; S2 then lists every cell of that level it gives, none merged.
// The polygon is built from the rings' points in the call. Nothing without S2.
struct S2LevelCells {
  uint64_t cells = 0;
  std::string invalid;  // why the rings are no valid S2 polygon; no cells then
};
std::optional<S2LevelCells> S2LevelCover(const std::vector<S2Ring>& rings, int32_t ndiv,
                                         const S2Placement& placement);

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_S2_PEER_H_
