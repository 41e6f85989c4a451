#include "cover/cover_input.h"

#include <limits>
#include <string>

#include "tessary/cover_error.h"

namespace tessary {
namespace {

constexpr size_t kMinRingVertices = 3;

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// True when every vertex of the ring lies on the line through its first
// vertex and the first vertex apart from it.
bool AllOnOneLine(std::span<const Vertex> ring) {
  const Vertex& a = ring[0];
  const Vertex* b = nullptr;
  for (const Vertex& v : ring) {
    if (v.i == a.i && v.j == a.j) continue;
    if (b == nullptr) {
      b = &v;
      continue;
    }
    const __int128 cross = static_cast<__int128>(b->i - a.i) * (v.j - a.j) -
                           static_cast<__int128>(b->j - a.j) * (v.i - a.i);
    if (cross != 0) return false;
  }
  return true;
}

void CheckVertices(std::span<const Outline> outlines) {
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      for (const Vertex& v : outlines[o].Ring(r)) {
        if (!FitsInt32(v.i) || !FitsInt32(v.j)) {
          throw CoverError("outline " + std::to_string(o) + ", ring " + std::to_string(r) +
                           ": vertex (" + std::to_string(v.i) + ", " + std::to_string(v.j) +
                           ") lies outside the 32-bit range");
        }
      }
    }
  }
}

}  // namespace

void CheckCoverInput(std::span<const Outline> outlines, const CoverOptions& options) {
  cover_internal::CheckGrid(options.grid);
  if (options.threads < 0) {
    throw CoverError("threads " + std::to_string(options.threads) + " is negative");
  }
  if (outlines.size() > std::numeric_limits<uint32_t>::max()) {
    throw CoverError("more than 2^32 - 1 outlines");
  }
  CheckVertices(outlines);
}

bool RingEncloses(std::span<const Vertex> ring) {
  return ring.size() >= kMinRingVertices && !AllOnOneLine(ring);
}

uint64_t VertexCount(std::span<const Outline> outlines) {
  uint64_t vertices = 0;
  for (const Outline& outline : outlines) vertices += outline.VertexCount();
  return vertices;
}

}  // namespace tessary
