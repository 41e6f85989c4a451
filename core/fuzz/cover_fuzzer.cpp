// Covers of arbitrary outlines against the plain model.
//
// Input: a mode byte, ndiv (u8, then 1 .. 256), the number of outlines (u8,
// then 1 .. 3), and per outline the number of rings (u8, then 1 .. 4), per
// ring the number of vertices (u8, then 0 .. 15) and per vertex a row and a
// column (u32 each). The mode's low two bits map those to coordinates:
//   0  near the grid: -8 .. side + 8 (many equal crossings and edges on
//      the grid's border)
//   1  anywhere in 32 bits
//   2  on a coarse lattice of 32 cells round the grid (vertices and edges on
//      the borders of blocks)
//   3  rows near the grid, columns anywhere (long flat edges)
// and its next bit builds on three threads instead of one. A build on
// threads takes paths that depend on the scheduler (who waits for whom, how
// often, which thread counts a line of code), and the fuzzer would steer by
// them; so a run that must repeat (scripts/fuzz sets
// TESSARY_FUZZ_REPEATABLE) builds every input on one thread, while replays
// of the seeds and regressions and long campaigns use the threads.
//
// The cover must equal the plain model's, and so every code lies in the
// grid, in ascending order, with no four siblings left.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "plain_cover.h"
#include "tessary/cover.h"

namespace {

constexpr int64_t kNear = 8;
constexpr int64_t kLattice = 32;
constexpr int kMaxOutlines = 3;
constexpr int kMaxRings = 4;
constexpr int kMaxVertices = 16;
constexpr int kMaxNdiv = 256;
constexpr int kThreadsBit = 4;

int64_t Side(int64_t ndiv) {
  int64_t side = 1;
  while (side < ndiv) side *= 2;
  return side;
}

int64_t Near(uint32_t raw, int64_t side) {
  return static_cast<int64_t>(raw % static_cast<uint32_t>(side + 2 * kNear + 1)) - kNear;
}

int64_t Coordinate(int mode, bool is_row, uint32_t raw, int64_t side) {
  switch (mode) {
    case 0:
      return Near(raw, side);
    case 1:
      return static_cast<int32_t>(raw);
    case 2:
      return kLattice * Near(raw, side / kLattice + 1) + (raw >> 24) % 3 - 1;
    default:
      return is_row ? Near(raw, side) : static_cast<int32_t>(raw);
  }
}

bool repeatable = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  repeatable = std::getenv("TESSARY_FUZZ_REPEATABLE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t mode_byte = input.U8();
  const int mode = mode_byte & 3;
  const int64_t ndiv = 1 + input.U8() % kMaxNdiv;
  const int64_t side = Side(ndiv);
  std::vector<tessary::Outline> outlines(1 + input.U8() % kMaxOutlines);
  for (tessary::Outline& outline : outlines) {
    const int rings = 1 + input.U8() % kMaxRings;
    for (int r = 0; r < rings; ++r) {
      std::vector<tessary::Vertex> ring(input.U8() % kMaxVertices);
      for (tessary::Vertex& v : ring) {
        v.i = Coordinate(mode, true, input.U32(), side);
        v.j = Coordinate(mode, false, input.U32(), side);
      }
      outline.AddRing(ring);
    }
  }
  tessary::CoverOptions options;
  options.grid = tessary::Grid(ndiv);
  options.threads = (mode_byte & kThreadsBit) != 0 && !repeatable ? 3 : 1;
  tessary::Cover cover;
  const tessary::CoverReport report = tessary::MakeCover(outlines, options, cover);
  FUZZ_CHECK(report.status == tessary::CoverStatus::kComplete);
  FUZZ_CHECK(report.codes == cover.codes.size());
  FUZZ_CHECK(cover.codes == tessary::plain::PlainCover(outlines, ndiv));
  return 0;
}
