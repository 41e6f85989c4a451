// The benchmark's peer: GDAL rasterizes the outline into a byte raster of
// the quadtree's grid, strip by strip, and the raster is compressed into
// the largest quadtree blocks of one or more quits (the cells a region
// lists), each put out as one 64-bit code in a vector (or only counted). A raster pixel is burnt
// when its centre lies inside the polygon; the pixel of row i, column j is centred on the vertex
// point (i, j), which is the cell the region's scan takes, so the two lists agree but for GDAL's
// own rule for points on the boundary.
#ifndef TESSARY_BENCH_GDAL_PEER_H_
#define TESSARY_BENCH_GDAL_PEER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "shape_suite.h"

namespace tessary::bench {

struct PeerResult {
  int64_t blocks = 0;
  double seconds = 0;
  int64_t raster_bytes = 0;  // the strip buffer
};

// False when the benchmark was built without GDAL.
bool GdalAvailable();

// The largest grid the peer rasterizes; above it the raster would not fit.
constexpr int32_t kMaxPeerNdiv = 65536;

// Polygons for GDAL: each one a list of rings, filled by the even-odd rule;
// several polygons are burnt into one raster (their union).
using PeerRing = std::vector<Point>;
using PeerPolygon = std::vector<PeerRing>;

// What becomes of the blocks: one vector of them all, or each counted and
// dropped as it comes (to set beside a streamed cover, whose blocks may not
// fit in memory).
enum class PeerOutput { kVector, kCount };

// Nothing when GDAL is missing or the grid is above kMaxPeerNdiv.
std::optional<PeerResult> RasterizeAndCompress(int32_t ndiv,
                                               const std::vector<PeerPolygon>& polygons,
                                               PeerOutput output);

// The shape's single ring as one polygon, its blocks in a vector.
std::optional<PeerResult> RasterizeAndCompress(const Shape& shape);

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_GDAL_PEER_H_
