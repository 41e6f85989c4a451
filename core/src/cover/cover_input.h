// What every cover build takes from its input: the checks that refuse bad
// input, and the edges of the rings that enclose something.
#ifndef TESSARY_CORE_COVER_INPUT_H_
#define TESSARY_CORE_COVER_INPUT_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cover.h"

namespace tessary {

// Throws a CoverError naming the first thing wrong with the input, if any:
// an invalid grid, a negative thread count, 2^32 outlines or more, an extent
// that is not finite or of zero width or height, a vertex outside the 32-bit
// range, a position that is not finite.
void CheckCoverInput(std::span<const Outline> outlines, const CoverOptions& options);

// Whether the input goes to the build of real coordinates: it has an
// extent, or some outline holds positions.
bool NeedsRealBuild(std::span<const Outline> outlines, const CoverOptions& options);

// The options' extent, or the grid itself, (0, 0) to (N, N), without one.
Extent ExtentOrGrid(const CoverOptions& options);

// False for a ring of fewer than three vertices or whose vertices all lie
// on one line: it encloses nothing, and no build looks at its edges.
bool RingEncloses(std::span<const Vertex> ring);

// The vertices of all outlines.
uint64_t VertexCount(std::span<const Outline> outlines);

// Calls add(a, b, outline) for every edge, from vertex a to the next vertex
// b of its ring, of the rings that enclose something, outline by outline;
// edges of no length are left out.
template <typename Add>
void ForEachEdge(std::span<const Outline> outlines, Add add) {
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      const std::span<const Vertex> ring = outlines[o].Ring(r);
      if (!RingEncloses(ring)) continue;
      for (size_t v = 0; v < ring.size(); ++v) {
        const Vertex& a = ring[v];
        const Vertex& b = ring[v + 1 == ring.size() ? 0 : v + 1];
        if (a == b) continue;
        add(a, b, static_cast<uint32_t>(o));
      }
    }
  }
}

// The edges of ForEachEdge, each made by make_edge(a, b, outline).
template <typename Edge, typename MakeEdge>
std::vector<Edge> CollectEdges(std::span<const Outline> outlines, MakeEdge make_edge) {
  std::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(VertexCount(outlines)));
  ForEachEdge(outlines, [&](const Vertex& a, const Vertex& b, uint32_t outline) {
    edges.push_back(make_edge(a, b, outline));
  });
  return edges;
}

}  // namespace tessary

#endif  // TESSARY_CORE_COVER_INPUT_H_
