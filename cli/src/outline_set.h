// The outlines read from one input, with the counts that --stats reports.
#ifndef TESSARY_CLI_OUTLINE_SET_H_
#define TESSARY_CLI_OUTLINE_SET_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tessary/cover.h"

namespace tessary {

struct OutlineSet {
  std::vector<Outline> outlines;  // combined by union
  uint64_t vertices = 0;
  uint64_t rings = 0;
  // The largest row or column of any vertex; nothing without vertices.
  std::optional<int64_t> max_coordinate;

  // Adds a ring to `outline`, keeping the counts.
  void AddRing(Outline& outline, std::span<const Vertex> ring);
};

// The smallest power-of-two grid that holds every vertex (all rows and
// columns in 0 .. ndiv - 1), 1 without vertices, and nothing when that grid
// would pass kMaxDivisions.
std::optional<int64_t> SmallestGridHolding(const OutlineSet& set);

// SmallestGridHolding of the outlines read from `source_name`; throws
// InputError, which tells to give --ndiv, when there is none.
int64_t SmallestGridOrRefuse(const OutlineSet& set, std::string_view source_name);

}  // namespace tessary

#endif  // TESSARY_CLI_OUTLINE_SET_H_
