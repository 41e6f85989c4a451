// The exact containment modes of arbitrary small outlines against the plain
// area model.
//
// Input: a style byte, ndiv (u8, then 1 .. 32), the number of outlines (u8,
// then 1 .. 3), and per outline the number of rings (u8, then 1 .. 3), per
// ring the number of vertices (u8, then 0 .. 11) and per vertex a row and a
// column (u8 each). The style's low two bits put the vertices
//   0  near the grid: -4 .. side + 4
//   1  on a lattice of step 2 near the grid (edges along cell borders and
//      through corners)
//   2  on a lattice of step 4 near the grid
//   3  near the grid, each vertex repeating the one before the last with
//      probability 1/4 (spikes and spurs of no width)
//
// Each mode's cover must give exactly the model's unit cells (overlap:
// positive area, inside: the whole cell, centre: the centre test with its
// tie rule), in normal form, inside within centre within overlap.
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "area_model.h"
#include "fuzz_input.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace {

using tessary::model::Ring;
using tessary::model::Rings;
using tessary::model::UnitCells;

constexpr int64_t kNear = 4;
constexpr int kMaxNdiv = 32;
constexpr int kMaxOutlines = 3;
constexpr int kMaxRings = 3;
constexpr int kMaxVertices = 12;
constexpr int kSpikeStyle = 3;
constexpr uint8_t kSpikeOdds = 4;

int64_t Coordinate(int style, uint8_t raw, int64_t side) {
  const int64_t step = style == 1 ? 2 : (style == 2 ? 4 : 1);
  const int64_t near = static_cast<int64_t>(raw % (side + 2 * kNear + 1)) - kNear;
  return near / step * step;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int style = input.U8() & 3;
  const int64_t ndiv = 1 + input.U8() % kMaxNdiv;
  const int64_t side = static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(ndiv)));
  std::vector<Rings> outlines(1 + input.U8() % kMaxOutlines);
  for (Rings& rings : outlines) {
    rings.resize(1 + input.U8() % kMaxRings);
    for (Ring& ring : rings) {
      const int vertices = input.U8() % kMaxVertices;
      for (int v = 0; v < vertices; ++v) {
        const uint8_t row = input.U8();
        const uint8_t column = input.U8();
        if (style == kSpikeStyle && v > 1 && row % kSpikeOdds == 0) {
          ring.push_back(ring[ring.size() - 2]);
          continue;
        }
        ring.push_back({Coordinate(style, row, side), Coordinate(style, column, side)});
      }
    }
  }

  const tessary::model::ModeCells expected = tessary::model::ModeCellsOf(outlines, ndiv);

  const std::vector<tessary::Outline> built = tessary::model::OutlinesOf(outlines);
  const std::array<std::pair<tessary::ContainmentMode, const UnitCells*>, 3> modes = {
      {{tessary::ContainmentMode::kInside, &expected.inside},
       {tessary::ContainmentMode::kCentre, &expected.centre},
       {tessary::ContainmentMode::kOverlap, &expected.overlap}}};
  tessary::Cover previous;
  for (size_t m = 0; m < modes.size(); ++m) {
    tessary::CoverOptions options;
    options.grid = tessary::Grid(ndiv);
    options.mode = modes[m].first;
    tessary::Cover cover;
    const tessary::CoverReport report = tessary::MakeCover(built, options, cover);
    FUZZ_CHECK(report.status == tessary::CoverStatus::kComplete);
    FUZZ_CHECK(tessary::IsNormalized(cover));
    FUZZ_CHECK(tessary::model::UnitsOf(cover) == *modes[m].second);
    if (m > 0) {
      FUZZ_CHECK(
          tessary::Combine(tessary::SetOperation::kDifference, previous, cover).codes.empty());
    }
    previous = std::move(cover);
  }
  return 0;
}
