/*
 * Lets the area model be asked about outlines with integer grid vertices. The questions about
 * area, centres and modes convert the outlines to rational points on each call and pass them to
 * the overloads that work on those. The other two functions translate to and from the library's
 * own types, so that its covers can be compared with the model's cells.
 */
#include "area_model.h"

namespace tessary::model {

std::vector<RealRings> RealOutlines(const std::vector<Rings>& outlines) {
  std::vector<RealRings> result(outlines.size());
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const Ring& ring : outlines[o]) {
      RealRing& points = result[o].emplace_back();
      for (const Vertex& v : ring) points.push_back({v.i, v.j});
    }
  }
  return result;
}

Rational CoveredArea(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  return CoveredArea(RealOutlines(outlines), row, column);
}

bool CentreCovered(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  return CentreCovered(RealOutlines(outlines), row, column);
}

ModeCells ModeCellsOf(const std::vector<Rings>& outlines, int64_t ndiv) {
  return RealModeCellsOf(RealOutlines(outlines), ndiv);
}

std::vector<Outline> OutlinesOf(const std::vector<Rings>& outlines) {
  std::vector<Outline> result(outlines.size());
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const Ring& ring : outlines[o]) result[o].AddRing(ring);
  }
  return result;
}

UnitCells UnitsOf(const Cover& cover) {
  UnitCells units;
  for (const CellCode code : cover.codes) {
    // A code at level L stands for a square block of 2^(Quits - L) unit cells a side. With 5 quits
    // and level 3 the shift is 2, so row 3 becomes unit rows 12 to 15.
    const int shift = cover.grid.Quits() - code.Level();
    const int64_t side = int64_t{1} << shift;
    for (int64_t di = 0; di < side; ++di) {
      for (int64_t dj = 0; dj < side; ++dj) {
        units.insert({(int64_t{code.Row()} << shift) + di, (int64_t{code.Column()} << shift) + dj});
      }
    }
  }
  return units;
}

}  // namespace tessary::model
