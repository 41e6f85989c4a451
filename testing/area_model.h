// A plain model of the exact containment modes, written from the geometry
// alone: for one unit cell, the exact area of its square that the region
// covers, and whether the cell's centre lies in the region. The region is the
// union over the outlines of each outline's even-odd set. Exact rational
// arithmetic of unbounded size: the pieces of one cell, summed, need more
// than 128 bits even for coordinates of a few dozen.
#ifndef TESSARY_TESTING_AREA_MODEL_H_
#define TESSARY_TESTING_AREA_MODEL_H_

#include <gmpxx.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary::model {

using Ring = std::vector<Vertex>;
using Rings = std::vector<Ring>;  // one outline

using Rational = mpq_class;  // in lowest terms

// The area of the square from (row, column) to (row + 1, column + 1) that
// the region covers.
Rational CoveredArea(const std::vector<Rings>& outlines, int64_t row, int64_t column);

// Whether the centre (row + 1/2, column + 1/2) lies in the region; a centre
// on an edge goes with the side of larger columns (spans [left, right)).
bool CentreCovered(const std::vector<Rings>& outlines, int64_t row, int64_t column);

using UnitCells = std::set<std::pair<int64_t, int64_t>>;  // (row, column)

// The cells of the grid of ndiv x ndiv that each exact mode takes, by the
// two functions above: every cell is looked at.
struct ModeCells {
  UnitCells overlap;
  UnitCells centre;
  UnitCells inside;
};
ModeCells ModeCellsOf(const std::vector<Rings>& outlines, int64_t ndiv);

// Bridges to the library: its outlines of the model's rings, and the unit
// cells of a cover's codes.
std::vector<Outline> OutlinesOf(const std::vector<Rings>& outlines);
UnitCells UnitsOf(const Cover& cover);

}  // namespace tessary::model

#endif  // TESSARY_TESTING_AREA_MODEL_H_
