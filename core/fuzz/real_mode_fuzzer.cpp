// The covers of outlines of positions, in every mode, against the plain
// rational model.
//
// Input: an extent byte, ndiv (u8, then 1 .. 24), the number of outlines
// (u8, then 1 .. 3), and per outline the number of rings (u8, then 1 .. 3),
// per ring the number of vertices (u8, then 0 .. 9) and per vertex an x and
// a y, each two bytes: a place in grid units (-1 .. N + 1, in halves) and a
// kind: on that place, one double step below or above it, or a fraction of
// a cell beyond it. The extent byte picks one of the extents below; a place
// becomes x0 + place (x1 - x0) / N in doubles, so that on the grid's own
// extent places are exact and on the others a step or two beside the line.
//
// Each mode's cover must give exactly the model's unit cells, boundary must
// be overlap less inside, and inside lie within centre within overlap.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "area_model.h"
#include "fuzz_input.h"
#include "real_model.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace {

using tessary::Extent;
using tessary::Position;
using tessary::model::PositionRing;
using tessary::model::PositionRings;

constexpr int kMaxNdiv = 24;
constexpr int kMaxOutlines = 3;
constexpr int kMaxRings = 3;
constexpr int kMaxVertices = 10;
constexpr int kKinds = 4;

Extent ExtentOf(uint8_t choice, int64_t ndiv) {
  const double n = static_cast<double>(ndiv);
  const std::array<Extent, 5> extents = {{{0, 0, n, n},
                                          {-180, -90, 180, 90},
                                          {180, 90, -180, -90},
                                          {0.1, 0.2, 0.7, 1.3},
                                          {-1e300, 1e-300, 1e300, 3e-300}}};
  return extents[choice % extents.size()];
}

double Coordinate(uint8_t place, uint8_t kind, double from, double to, int64_t ndiv) {
  const double n = static_cast<double>(ndiv);
  const double halves = static_cast<double>(place % (2 * ndiv + 5)) - 2;
  double value = from + halves / 2 * ((to - from) / n);
  switch (kind % kKinds) {
    case 1:
      value = std::nextafter(value, -INFINITY);
      break;
    case 2:
      value = std::nextafter(value, INFINITY);
      break;
    case 3:
      value += static_cast<double>(kind / kKinds) / 64 * ((to - from) / n);
      break;
    default:
      break;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t extent_choice = input.U8();
  const int64_t ndiv = 1 + input.U8() % kMaxNdiv;
  const Extent extent = ExtentOf(extent_choice, ndiv);
  std::vector<PositionRings> outlines(1 + input.U8() % kMaxOutlines);
  for (PositionRings& rings : outlines) {
    rings.resize(1 + input.U8() % kMaxRings);
    for (PositionRing& ring : rings) {
      const int vertices = input.U8() % kMaxVertices;
      for (int v = 0; v < vertices; ++v) {
        const uint8_t x_place = input.U8();
        const uint8_t x_kind = input.U8();
        const uint8_t y_place = input.U8();
        const uint8_t y_kind = input.U8();
        ring.push_back({Coordinate(x_place, x_kind, extent.x0, extent.x1, ndiv),
                        Coordinate(y_place, y_kind, extent.y0, extent.y1, ndiv)});
      }
    }
  }

  const tessary::model::ModeCells expected =
      tessary::model::RealModeCellsOf(tessary::model::GridPoints(outlines, extent, ndiv), ndiv);
  const std::vector<tessary::Outline> built = tessary::model::OutlinesOfPositions(outlines);
  const auto cover_of = [&](tessary::ContainmentMode mode) {
    tessary::CoverOptions options;
    options.grid = tessary::Grid(ndiv);
    options.mode = mode;
    options.extent = extent;
    tessary::Cover cover;
    tessary::MakeCover(built, options, cover);
    FUZZ_CHECK(tessary::IsNormalized(cover));
    return cover;
  };
  const tessary::Cover inside = cover_of(tessary::ContainmentMode::kInside);
  const tessary::Cover centre = cover_of(tessary::ContainmentMode::kCentre);
  const tessary::Cover overlap = cover_of(tessary::ContainmentMode::kOverlap);
  FUZZ_CHECK(tessary::model::UnitsOf(inside) == expected.inside);
  FUZZ_CHECK(tessary::model::UnitsOf(centre) == expected.centre);
  FUZZ_CHECK(tessary::model::UnitsOf(overlap) == expected.overlap);
  FUZZ_CHECK(tessary::model::UnitsOf(cover_of(tessary::ContainmentMode::kScan)) == expected.scan);
  FUZZ_CHECK(cover_of(tessary::ContainmentMode::kBoundary) ==
             tessary::Combine(tessary::SetOperation::kDifference, overlap, inside));
  FUZZ_CHECK(tessary::Combine(tessary::SetOperation::kDifference, inside, centre).codes.empty());
  FUZZ_CHECK(tessary::Combine(tessary::SetOperation::kDifference, centre, overlap).codes.empty());
  return 0;
}
