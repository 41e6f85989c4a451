/*
 * Keeps running totals while rings are added, then derives from the largest coordinate the
 * smallest power-of-two grid.
 */
#include "outline_set.h"

#include <algorithm>
#include <bit>
#include <string>

#include "input_source.h"

namespace tessary {

void OutlineSet::AddRing(Outline& outline, std::span<const Vertex> ring) {
  outline.AddRing(ring);
  vertices += ring.size();
  ++rings;
  for (const Vertex& v : ring) {
    const int64_t larger = std::max(v.i, v.j);
    // The first vertex sets the value even when negative: (-3, -5) gives -3.
    if (!max_coordinate || larger > *max_coordinate) max_coordinate = larger;
  }
}

// Adding 1 before rounding up makes a largest coordinate of 7 give 8, and 8 give 16. No vertices,
// or only negative ones, give 1.
std::optional<int64_t> SmallestGridHolding(const OutlineSet& set) {
  if (!set.max_coordinate || *set.max_coordinate < 0) return 1;
  if (*set.max_coordinate >= kMaxDivisions) return std::nullopt;
  return static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(*set.max_coordinate) + 1));
}

int64_t SmallestGridOrRefuse(const OutlineSet& set, std::string_view source_name) {
  const std::optional<int64_t> smallest = SmallestGridHolding(set);
  if (!smallest) {
    throw InputError(std::string(source_name) + ": the vertices reach row or column " +
                     std::to_string(*set.max_coordinate) + ", beyond the largest grid of " +
                     std::to_string(kMaxDivisions) + "; give --ndiv to clip to a smaller grid");
  }
  return *smallest;
}

}  // namespace tessary
