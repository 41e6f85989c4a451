// What the tests of the exact containment modes share: the library's cover
// of outlines given as the area model's rings, in one mode, and the unit
// cells of a cover. For GoogleTest programs (a failed build is a failure of
// the calling test).
#ifndef TESSARY_TESTING_MODE_COVER_CASES_H_
#define TESSARY_TESTING_MODE_COVER_CASES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "area_model.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary::model {

using UnitCells = std::set<std::pair<int64_t, int64_t>>;  // (row, column)

inline std::vector<Outline> OutlinesOf(const std::vector<Rings>& outlines) {
  std::vector<Outline> result(outlines.size());
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const Ring& ring : outlines[o]) result[o].AddRing(ring);
  }
  return result;
}

inline Cover BuildCover(const std::vector<Rings>& outlines, ContainmentMode mode, int64_t ndiv) {
  const std::vector<Outline> built = OutlinesOf(outlines);
  CoverOptions options;
  options.ndiv = ndiv;
  options.mode = mode;
  Cover cover;
  const CoverReport report = MakeCover(built, options, cover.codes);
  EXPECT_EQ(report.status, CoverStatus::kComplete) << report.error;
  EXPECT_EQ(report.codes, cover.codes.size());
  cover.nquits = report.nquits;
  return cover;
}

inline UnitCells UnitsOf(const Cover& cover) {
  UnitCells units;
  for (const CellCode code : cover.codes) {
    const int shift = cover.nquits - code.Level();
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

#endif  // TESSARY_TESTING_MODE_COVER_CASES_H_
