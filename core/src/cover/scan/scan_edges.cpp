/*
 * Builds an edge with its larger row on top and its per-row column step precomputed, sparing
 * EdgeStepper::Up a division.
 */
#include "cover/scan/scan_edges.h"

#include <utility>

namespace tessary {

CoverEdge MakeCoverEdge(int64_t i1, int64_t j1, int64_t i2, int64_t j2, uint32_t outline) {
  if (i2 > i1) {
    std::swap(i1, i2);
    std::swap(j1, j2);
  }
  CoverEdge edge{};
  edge.top_row = static_cast<int32_t>(i1);
  edge.top_column = static_cast<int32_t>(j1);
  edge.bottom_row = static_cast<int32_t>(i2);
  edge.bottom_column = static_cast<int32_t>(j2);
  edge.outline = outline;
  // Height 0 would divide by zero; width 7 over height 3 gives 2 and 1.
  if (!edge.Horizontal()) {
    edge.step_whole = edge.Width() / edge.Height();
    edge.step_rest = edge.Width() % edge.Height();
  }
  return edge;
}

}  // namespace tessary
