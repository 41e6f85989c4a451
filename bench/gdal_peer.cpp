#include "gdal_peer.h"

#ifdef TESSARY_BENCH_WITH_GDAL

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace tessary::bench {
namespace {

constexpr int64_t kStripBytes = int64_t{64} << 20;  // raster rows rasterized at once
constexpr uint8_t kBurnt = 1;

// A map of full flags at one level of the pyramid: rows x columns cells of
// side 2^level, the first of them at row first_row of that level.
struct FlagMap {
  int level = 0;
  int64_t first_row = 0;
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<uint8_t> flags;
  uint8_t At(int64_t r, int64_t c) const { return flags[static_cast<size_t>(r * columns + c)]; }
};

FlagMap Coarser(const FlagMap& fine) {
  FlagMap coarse{fine.level + 1, fine.first_row / 2, fine.rows / 2, fine.columns / 2, {}};
  coarse.flags.resize(static_cast<size_t>(coarse.rows * coarse.columns));
  for (int64_t r = 0; r < coarse.rows; ++r) {
    for (int64_t c = 0; c < coarse.columns; ++c) {
      coarse.flags[static_cast<size_t>(r * coarse.columns + c)] =
          fine.At(2 * r, 2 * c) & fine.At(2 * r, 2 * c + 1) & fine.At(2 * r + 1, 2 * c) &
          fine.At(2 * r + 1, 2 * c + 1);
    }
  }
  return coarse;
}

// One block of the output: its level, row and column in one number.
uint64_t BlockCode(int level, int64_t row, int64_t column) {
  constexpr int kLevelShift = 58, kRowShift = 29;
  return uint64_t(level) << kLevelShift | uint64_t(row) << kRowShift | uint64_t(column);
}

// Where the blocks go: all counted, and kept in a vector unless streamed.
struct BlockOutput {
  PeerOutput kind;
  std::vector<uint64_t> kept;
  int64_t count = 0;

  void Put(uint64_t block) {
    ++count;
    if (kind == PeerOutput::kVector) kept.push_back(block);
  }
};

// Emits the full cells of `fine` whose parent in `coarse` is not full.
void EmitUnmerged(const FlagMap& fine, const FlagMap* coarse, BlockOutput& blocks) {
  for (int64_t r = 0; r < fine.rows; ++r) {
    for (int64_t c = 0; c < fine.columns; ++c) {
      if (fine.At(r, c) && (coarse == nullptr || !coarse->At(r / 2, c / 2))) {
        blocks.Put(BlockCode(fine.level, fine.first_row + r, c));
      }
    }
  }
}

// Walks the pyramid from `level0` up `levels` levels, emitting the blocks
// that stay; returns the top map (not emitted) for the stage above.
FlagMap CompressLevels(const FlagMap& level0, int levels, BlockOutput& blocks) {
  if (levels == 0) return level0;
  FlagMap fine = Coarser(level0);
  EmitUnmerged(level0, &fine, blocks);
  for (int l = 1; l < levels; ++l) {
    FlagMap coarse = Coarser(fine);
    EmitUnmerged(fine, &coarse, blocks);
    fine = std::move(coarse);
  }
  return fine;
}

OGRGeometryH Polygon(const PeerPolygon& rings) {
  OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
  for (const PeerRing& points : rings) {
    OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
    for (const Point& p : points) OGR_G_AddPoint_2D(ring, p.j, p.i);
    OGR_G_AddPoint_2D(ring, points.front().j, points.front().i);
    OGR_G_AddGeometryDirectly(polygon, ring);
  }
  return polygon;
}

// Rasterizes rows first_row .. first_row + rows - 1 into `pixels`.
void RasterizeStrip(std::vector<OGRGeometryH>& geometries, std::vector<uint8_t>& pixels,
                    int64_t side, int64_t first_row, int64_t rows) {
  std::fill(pixels.begin(), pixels.end(), 0);
  char open[256];
  std::snprintf(open, sizeof open,
                "MEM:::DATAPOINTER=%p,PIXELS=%lld,LINES=%lld,BANDS=1,DATATYPE=Byte",
                static_cast<void*>(pixels.data()), static_cast<long long>(side),
                static_cast<long long>(rows));
  GDALDatasetH dataset = GDALOpen(open, GA_Update);
  // Pixel centres on the integer points: pixel (r, c) is centred on (r, c).
  double transform[6] = {-0.5, 1, 0, static_cast<double>(first_row) - 0.5, 0, 1};
  GDALSetGeoTransform(dataset, transform);
  int band = 1;
  std::vector<double> burn(geometries.size(), kBurnt);
  GDALRasterizeGeometries(dataset, 1, &band, static_cast<int>(geometries.size()), geometries.data(),
                          nullptr, nullptr, burn.data(), nullptr, nullptr, nullptr);
  GDALClose(dataset);
}

}  // namespace

bool GdalAvailable() { return true; }

std::optional<PeerResult> RasterizeAndCompress(int32_t ndiv,
                                               const std::vector<PeerPolygon>& polygons,
                                               PeerOutput output) {
  if (ndiv > kMaxPeerNdiv) return std::nullopt;
  GDALAllRegister();
  const auto start = std::chrono::steady_clock::now();
  const int nquits = std::bit_width(static_cast<uint32_t>(ndiv - 1));
  const int64_t side = int64_t{1} << nquits;
  const int64_t strip_rows = std::min(
      side, static_cast<int64_t>(std::bit_floor(static_cast<uint64_t>(kStripBytes / side))));
  const int strip_levels = std::countr_zero(static_cast<uint64_t>(strip_rows));
  std::vector<OGRGeometryH> geometries;
  for (const PeerPolygon& polygon : polygons) geometries.push_back(Polygon(polygon));
  PeerResult result;
  BlockOutput blocks{output, {}};
  FlagMap strips{strip_levels, 0, side / strip_rows, side / strip_rows, {}};
  strips.flags.resize(static_cast<size_t>(strips.rows * strips.columns));
  FlagMap pixels{0, 0, strip_rows, side,
                 std::vector<uint8_t>(static_cast<size_t>(strip_rows * side))};
  result.raster_bytes = strip_rows * side;
  for (int64_t strip = 0; strip < strips.rows; ++strip) {
    pixels.first_row = strip * strip_rows;
    RasterizeStrip(geometries, pixels.flags, side, pixels.first_row, strip_rows);
    // Blocks up to the strip's height are decided inside it.
    const int levels = std::min(strip_levels, nquits - 1);
    const FlagMap top = CompressLevels(pixels, levels, blocks);
    if (levels == nquits - 1) {
      EmitUnmerged(top, nullptr, blocks);  // one-quit blocks never merge
    } else {
      std::copy(top.flags.begin(), top.flags.end(),
                strips.flags.begin() + static_cast<std::ptrdiff_t>(strip * strips.columns));
    }
  }
  if (strip_levels < nquits - 1) {
    const FlagMap top = CompressLevels(strips, nquits - 1 - strip_levels, blocks);
    EmitUnmerged(top, nullptr, blocks);
  }
  result.blocks = blocks.count;
  for (OGRGeometryH geometry : geometries) OGR_G_DestroyGeometry(geometry);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

std::optional<PeerResult> RasterizeAndCompress(const Shape& shape) {
  if (shape.points.size() < 3) return std::nullopt;
  return RasterizeAndCompress(shape.ndiv, {PeerPolygon{shape.points}}, PeerOutput::kVector);
}

}  // namespace tessary::bench

#else

namespace tessary::bench {

bool GdalAvailable() { return false; }

std::optional<PeerResult> RasterizeAndCompress(int32_t, const std::vector<PeerPolygon>&,
                                               PeerOutput) {
  return std::nullopt;
}

std::optional<PeerResult> RasterizeAndCompress(const Shape&) { return std::nullopt; }

}  // namespace tessary::bench

#endif
