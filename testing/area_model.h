// The plain model of the exact containment modes (real_model.h) for outlines
// of grid points: for one unit cell, the exact area of its square that the
// region covers, and whether the cell's centre lies in the region. The region
// is the union over the outlines of each outline's even-odd set. Exact
// rational arithmetic of unbounded size: the pieces of one cell, summed, need
// more than 128 bits even for coordinates of a few dozen.
#ifndef TESSARY_TESTING_AREA_MODEL_H_
#define TESSARY_TESTING_AREA_MODEL_H_

#include <cstdint>
#include <vector>

#include "real_model.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary::model {

using Ring = std::vector<Vertex>;
using Rings = std::vector<Ring>;  // one outline

// The same outlines with rational points.
std::vector<RealRings> RealOutlines(const std::vector<Rings>& outlines);

// The area of the square from (row, column) to (row + 1, column + 1) that
// the region covers.
Rational CoveredArea(const std::vector<Rings>& outlines, int64_t row, int64_t column);

// Whether the centre (row + 1/2, column + 1/2) lies in the region; a centre
// on an edge goes with the side of larger columns (spans [left, right)).
bool CentreCovered(const std::vector<Rings>& outlines, int64_t row, int64_t column);

// The cells of the grid of ndiv x ndiv that each mode takes, by the
// functions above and the scan rule: every cell is looked at.
ModeCells ModeCellsOf(const std::vector<Rings>& outlines, int64_t ndiv);

// Bridges to the library: its outlines of the model's rings, and the unit
// cells of a cover's codes.
std::vector<Outline> OutlinesOf(const std::vector<Rings>& outlines);
UnitCells UnitsOf(const Cover& cover);

}  // namespace tessary::model

#endif  // TESSARY_TESTING_AREA_MODEL_H_
