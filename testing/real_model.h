// A plain model of the covers of outlines whose vertices are rational points
// of the grid, written from the geometry alone: for one unit cell, the exact
// area of its square that the region covers, whether its centre lies in the
// region, and whether the scan rule of cover.h gives it. The region is the
// union over the outlines of each outline's even-odd set; rings may cross
// themselves and each other, and vertices may lie anywhere, inside cells and
// outside the grid. Exact rational arithmetic of unbounded size (GMP's), one
// cell at a time: for small grids only.
#ifndef TESSARY_TESTING_REAL_MODEL_H_
#define TESSARY_TESTING_REAL_MODEL_H_

#include <gmpxx.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tessary/cover.h"

namespace tessary::model {

using Rational = mpq_class;  // in lowest terms

// A point in grid units: row i, column j.
struct RationalPoint {
  Rational i;
  Rational j;
};
using RealRing = std::vector<RationalPoint>;
using RealRings = std::vector<RealRing>;  // one outline

// Whether a ring encloses anything: three vertices or more, not all on one
// line. Every mode leaves out the rings that do not, as the library does.
bool RingEncloses(const RealRing& ring);

// The area of the square from (row, column) to (row + 1, column + 1) that
// the region covers.
Rational CoveredArea(const std::vector<RealRings>& outlines, int64_t row, int64_t column);

// Whether the centre (row + 1/2, column + 1/2) lies in the region, tested at
// (row + 1/2 + d^2, column + 1/2 + d) for an infinitesimal d > 0: a centre on
// an edge that is not horizontal goes with the side of larger columns (spans
// [left, right)), one on a horizontal edge with the side of larger rows.
bool CentreCovered(const std::vector<RealRings>& outlines, int64_t row, int64_t column);

// Whether the scan rule gives the cell: on the row line `row`, every edge
// that is not horizontal and has min row < row <= max row crosses at its
// exact column rounded up; an outline's crossings (all its rings together),
// sorted and paired first with second, third with fourth..., give the cells
// l .. r - 1 of a pair (l, r), or l - 1 and l when l == r.
bool ScanCovered(const std::vector<RealRings>& outlines, int64_t row, int64_t column);

using UnitCells = std::set<std::pair<int64_t, int64_t>>;  // (row, column)

// The cells of the grid of ndiv x ndiv that each mode takes: every cell is
// looked at.
struct ModeCells {
  UnitCells overlap;  // covered area > 0
  UnitCells centre;   // CentreCovered
  UnitCells inside;   // covered area == 1
  UnitCells scan;     // ScanCovered

  friend bool operator==(const ModeCells&, const ModeCells&) = default;
};
ModeCells RealModeCellsOf(const std::vector<RealRings>& outlines, int64_t ndiv);

// Outlines in the data's plane: (x, y) positions.
using PositionRing = std::vector<Position>;
using PositionRings = std::vector<PositionRing>;  // one outline

// The outlines in grid units of the grid of ndiv divisions over `extent`,
// each double taken exactly: column (x - x0) N / (x1 - x0), row
// (y - y0) N / (y1 - y0). Positions and extent must be finite.
std::vector<RealRings> GridPoints(const std::vector<PositionRings>& outlines, const Extent& extent,
                                  int64_t ndiv);

// The library's outlines of the rings, positions as they are.
std::vector<Outline> OutlinesOfPositions(const std::vector<PositionRings>& outlines);

}  // namespace tessary::model

#endif  // TESSARY_TESTING_REAL_MODEL_H_
