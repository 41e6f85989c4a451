/*
 * Times GDAL rasterizing features one at a time, for comparison with the library's per-feature
 * covers. RasterizeFeatures first builds each feature's grid window and OGR geometries off the
 * clock, then times RasterizeOne and the counting of pixels by value. One pixel buffer, sized for
 * the largest window, serves the features in turn, so each must be counted before the next is
 * burnt. The rule picks which geometries exist and the order they are burnt in. Built without
 * GDAL, the function returns nothing.
 */
#include "gdal_feature_peer.h"

#ifdef TESSARY_BENCH_WITH_GDAL

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tessary::bench {
namespace {

// Both differ from 0, the cleared background, so one pass over the pixels can tell inside, line
// and untouched cells apart.
constexpr uint8_t kInsideValue = 2;
constexpr uint8_t kLineValue = 1;

// A feature's raster: columns and rows of the grid, [first, end).
struct Window {
  int64_t column = 0, column_end = 0, row = 0, row_end = 0;
  int64_t Width() const { return column_end - column; }
  int64_t Height() const { return row_end - row; }
};

// Dividing by the signed extent makes rows grow from y0 to y1 even where y1 is below y0.
Window WindowOf(const Outline& feature, int64_t ndiv, const Extent& extent) {
  double low_column = INFINITY, high_column = -INFINITY, low_row = INFINITY, high_row = -INFINITY;
  const double n = static_cast<double>(ndiv);
  for (uint64_t r = 0; r < feature.RingCount(); ++r) {
    for (const Position& p : feature.PositionRing(r)) {
      const double column = (p.x - extent.x0) / (extent.x1 - extent.x0) * n;
      const double row = (p.y - extent.y0) / (extent.y1 - extent.y0) * n;
      low_column = std::min(low_column, column), high_column = std::max(high_column, column);
      low_row = std::min(low_row, row), high_row = std::max(high_row, row);
    }
  }
  const auto clamp = [&](double cell) {
    return std::clamp<int64_t>(static_cast<int64_t>(cell), 0, ndiv);
  };
  // One spare cell on each side: columns 3.2 to 5.7 give [2, 7), cells 2 to 6. A feature wholly
  // off the grid clamps to an empty window, which the timed loop skips.
  return {clamp(std::floor(low_column) - 1), clamp(std::floor(high_column) + 2),
          clamp(std::floor(low_row) - 1), clamp(std::floor(high_row) + 2)};
}

// Repeats the first position at the end, without which the line form would lack its last edge. The
// ring must not be empty.
OGRGeometryH ClosedRing(std::span<const Position> ring, OGRwkbGeometryType type) {
  OGRGeometryH geometry = OGR_G_CreateGeometry(type);
  for (const Position& p : ring) OGR_G_AddPoint_2D(geometry, p.x, p.y);
  OGR_G_AddPoint_2D(geometry, ring.front().x, ring.front().y);
  return geometry;
}

// The feature as a polygon, or its rings as lines.
OGRGeometryH GeometryOf(const Outline& feature, bool lines) {
  OGRGeometryH geometry = OGR_G_CreateGeometry(lines ? wkbMultiLineString : wkbPolygon);
  for (uint64_t r = 0; r < feature.RingCount(); ++r) {
    // The parent takes ownership of the ring, so destroying the parent later frees it too.
    OGR_G_AddGeometryDirectly(
        geometry, ClosedRing(feature.PositionRing(r), lines ? wkbLineString : wkbLinearRing));
  }
  return geometry;
}

void Burn(GDALDatasetH dataset, OGRGeometryH geometry, uint8_t value) {
  int band = 1;
  double burn = value;
  char all_touched[] = "ALL_TOUCHED=TRUE";
  char* options[] = {all_touched, nullptr};
  GDALRasterizeGeometries(dataset, 1, &band, 1, &geometry, nullptr, nullptr, &burn, options,
                          nullptr, nullptr);
}

// With no options GDAL burns only the pixels whose centre lies in the polygon.
void BurnCentres(GDALDatasetH dataset, OGRGeometryH geometry) {
  int band = 1;
  double burn = kInsideValue;
  GDALRasterizeGeometries(dataset, 1, &band, 1, &geometry, nullptr, nullptr, &burn, nullptr,
                          nullptr, nullptr);
}

struct Prepared {
  Window window;
  OGRGeometryH polygon = nullptr;
  OGRGeometryH lines = nullptr;
};

bool UsesPolygon(PeerRule rule) { return rule != PeerRule::kLines; }
bool UsesLines(PeerRule rule) {
  return rule == PeerRule::kLines || rule == PeerRule::kTouchedLessLines ||
         rule == PeerRule::kTouchedAndLines;
}

// Burns one feature into `pixels` (its window's) by the rule.
void RasterizeOne(const Prepared& feature, PeerRule rule, int64_t ndiv, const Extent& extent,
                  std::vector<uint8_t>& pixels) {
  const Window& w = feature.window;
  // Clears what the previous feature left, which would otherwise be counted again.
  std::fill_n(pixels.begin(), w.Width() * w.Height(), 0);
  char open[256];
  // The dataset draws straight into the caller's buffer, which outlives it and is read after the
  // close.
  std::snprintf(open, sizeof open,
                "MEM:::DATAPOINTER=%p,PIXELS=%lld,LINES=%lld,BANDS=1,DATATYPE=Byte",
                static_cast<void*>(pixels.data()), static_cast<long long>(w.Width()),
                static_cast<long long>(w.Height()));
  GDALDatasetH dataset = GDALOpen(open, GA_Update);
  const double dx = (extent.x1 - extent.x0) / static_cast<double>(ndiv);
  const double dy = (extent.y1 - extent.y0) / static_cast<double>(ndiv);
  // Half a cell back puts pixel centres on the cells' low corners: column 10 is tested at 10.0,
  // not 10.5.
  const double shift = rule == PeerRule::kCorner ? 0.5 : 0;
  double transform[6] = {extent.x0 + (static_cast<double>(w.column) - shift) * dx, dx, 0,
                         extent.y0 + (static_cast<double>(w.row) - shift) * dy,    0,  dy};
  GDALSetGeoTransform(dataset, transform);
  if (rule == PeerRule::kCorner || rule == PeerRule::kCentre) {
    BurnCentres(dataset, feature.polygon);
  } else {
    if (UsesPolygon(rule)) Burn(dataset, feature.polygon, kInsideValue);
    if (UsesLines(rule)) {
      // Lines go second to overwrite the polygon's 2s: with 0 only cells off the outline stay
      // counted, with 1 the outline's cells are counted apart.
      Burn(dataset, feature.lines, rule == PeerRule::kTouchedLessLines ? 0 : kLineValue);
    }
  }
  GDALClose(dataset);
}

}  // namespace

std::optional<FeaturePeerResult> RasterizeFeatures(int64_t ndiv, const Extent& extent,
                                                   std::span<const Outline> features,
                                                   PeerRule rule) {
  GDALAllRegister();
  std::vector<Prepared> prepared;
  int64_t largest = 0;
  FeaturePeerResult result;
  for (const Outline& feature : features) {
    Prepared& p = prepared.emplace_back();
    p.window = WindowOf(feature, ndiv, extent);
    if (UsesPolygon(rule)) p.polygon = GeometryOf(feature, false);
    if (UsesLines(rule)) p.lines = GeometryOf(feature, true);
    largest = std::max(largest, p.window.Width() * p.window.Height());
    result.raster_pixels += p.window.Width() * p.window.Height();
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(largest));
  const auto start = std::chrono::steady_clock::now();
  for (const Prepared& feature : prepared) {
    if (feature.window.Width() == 0 || feature.window.Height() == 0) continue;
    RasterizeOne(feature, rule, ndiv, extent, pixels);
    const auto end = pixels.begin() + feature.window.Width() * feature.window.Height();
    result.burnt += std::count(pixels.begin(), end, kInsideValue);
    result.boundary += std::count(pixels.begin(), end, kLineValue);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Lines alone burn no inside value, so the line pixels stand as the result.
  if (rule == PeerRule::kLines) result.burnt = result.boundary;
  for (const Prepared& feature : prepared) {
    if (feature.polygon != nullptr) OGR_G_DestroyGeometry(feature.polygon);
    if (feature.lines != nullptr) OGR_G_DestroyGeometry(feature.lines);
  }
  return result;
}

}  // namespace tessary::bench

#else

namespace tessary::bench {

// The empty result makes RunGdal return without printing or checking a peer.
std::optional<FeaturePeerResult> RasterizeFeatures(int64_t, const Extent&, std::span<const Outline>,
                                                   PeerRule) {
  return std::nullopt;
}

}  // namespace tessary::bench

#endif
