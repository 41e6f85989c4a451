#include "outline_set.h"

#include <algorithm>
#include <bit>

namespace tessary {

void OutlineSet::AddRing(Outline& outline, std::span<const Vertex> ring) {
  outline.AddRing(ring);
  vertices += ring.size();
  ++rings;
  for (const Vertex& v : ring) {
    const int64_t larger = std::max(v.i, v.j);
    if (!max_coordinate || larger > *max_coordinate) max_coordinate = larger;
  }
}

std::optional<int64_t> SmallestGridHolding(const OutlineSet& set) {
  if (!set.max_coordinate || *set.max_coordinate < 0) return 1;
  if (*set.max_coordinate >= kMaxDivisions) return std::nullopt;
  return static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(*set.max_coordinate) + 1));
}

}  // namespace tessary
