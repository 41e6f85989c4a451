// For the GoogleTest programs of the exact containment modes: the library's
// cover of outlines given as the area model's rings, in one mode (a failed
// build is a failure of the calling test).
#ifndef TESSARY_TESTING_MODE_COVER_CASES_H_
#define TESSARY_TESTING_MODE_COVER_CASES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "area_model.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary::model {

inline Cover BuildCover(const std::vector<Rings>& outlines, ContainmentMode mode, int64_t ndiv) {
  const std::vector<Outline> built = OutlinesOf(outlines);
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = mode;
  Cover cover;
  const CoverReport report = MakeCover(built, options, cover);
  EXPECT_EQ(report.status, CoverStatus::kComplete);
  EXPECT_EQ(report.codes, cover.codes.size());
  return cover;
}

}  // namespace tessary::model

#endif  // TESSARY_TESTING_MODE_COVER_CASES_H_
