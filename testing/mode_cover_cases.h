// For the GoogleTest programs of the exact containment modes: the library's
// cover of outlines given as the area model's rings or as positions under an
// extent, in one mode (a failed build is a failure of the calling test).
#ifndef TESSARY_TESTING_MODE_COVER_CASES_H_
#define TESSARY_TESTING_MODE_COVER_CASES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "area_model.h"
#include "position_cases.h"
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

// The same for outlines of positions under the case's extent.
inline Cover BuildCover(const PositionCase& c, ContainmentMode mode, int64_t ndiv) {
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = mode;
  options.extent = c.extent;
  Cover cover;
  const CoverReport report = MakeCover(OutlinesOfPositions(c.outlines), options, cover);
  EXPECT_EQ(report.status, CoverStatus::kComplete);
  EXPECT_EQ(report.codes, cover.codes.size());
  return cover;
}

// Random outlines: rings of random vertices (self-crossing, with holes where
// one ring lies in another), on a lattice of step 1, 2 or 4 so that edges run
// along cell borders and through corners, a repeated vertex now and then to
// make spikes, and vertices a little outside the grid.
inline std::vector<Rings> RandomOutlines(std::mt19937_64& random, int64_t ndiv) {
  const int64_t steps[] = {1, 1, 2, 4};
  const int64_t step = steps[random() % 4];
  const auto coordinate = [&] {
    return (static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv + 5)) - 2) / step * step;
  };
  std::vector<Rings> outlines(1 + random() % 3);
  for (Rings& rings : outlines) {
    rings.resize(1 + random() % 3);
    for (Ring& ring : rings) {
      const size_t vertices = 3 + random() % 6;
      for (size_t v = 0; v < vertices; ++v) {
        if (v > 1 && random() % 8 == 0) {
          ring.push_back(ring[v - 2]);  // back along the last edge: a spike
          continue;
        }
        ring.push_back({coordinate(), coordinate()});
      }
    }
  }
  return outlines;
}

// The outlines as text, for failure messages.
inline std::string Describe(const std::vector<Rings>& outlines, int64_t ndiv) {
  std::string text = "ndiv " + std::to_string(ndiv) + ":";
  for (const Rings& rings : outlines) {
    text += " {";
    for (const Ring& ring : rings) {
      text += " [";
      for (const Vertex& v : ring) text += " " + std::to_string(v.i) + "," + std::to_string(v.j);
      text += " ]";
    }
    text += " }";
  }
  return text;
}

}  // namespace tessary::model

#endif  // TESSARY_TESTING_MODE_COVER_CASES_H_
