// GDAL's in-memory rasterizer, feature by feature, for the per-feature
// benchmark: each feature (an Outline of positions) burnt on its own into a
// raster of its bounding box's cells (one cell wider on each side) of the
// grid that `extent` divides, and the burnt pixels counted. The raster is
// the peer's whole answer: it is not merged into quadtree cells (that would
// only add to its time). The geometries are built before the clock starts;
// the time is clearing, opening, rasterizing and counting.
//
// Rules, each the nearest GDAL has to a cover mode:
//  - kCorner: pixel centres moved onto the cells' corners (i, j), the point
//    the scan samples;
//  - kCentre: GDAL's default, the pixels whose centre lies inside;
//  - kTouched: ALL_TOUCHED, every pixel the polygon touches (overlap);
//  - kLines: the rings burnt as lines with ALL_TOUCHED (boundary);
//  - kTouchedLessLines: kTouched, then the lines burnt out (inside);
//  - kTouchedAndLines: kTouched burning 2, then the lines burning 1: inside
//    and boundary pixels told apart (flags), two rasterizations.
#ifndef TESSARY_BENCH_GDAL_FEATURE_PEER_H_
#define TESSARY_BENCH_GDAL_FEATURE_PEER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "tessary/cover.h"

namespace tessary::bench {

enum class PeerRule { kCorner, kCentre, kTouched, kLines, kTouchedLessLines, kTouchedAndLines };

struct FeaturePeerResult {
  double seconds = 0;
  int64_t burnt = 0;          // pixels of the rule's cells (for kTouchedAndLines, the inside ones)
  int64_t boundary = 0;       // kTouchedAndLines: the pixels the lines burnt
  int64_t raster_pixels = 0;  // of all the features' rasters
};

// Nothing when the benchmark was built without GDAL.
std::optional<FeaturePeerResult> RasterizeFeatures(int64_t ndiv, const Extent& extent,
                                                   std::span<const Outline> features,
                                                   PeerRule rule);

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_GDAL_FEATURE_PEER_H_
