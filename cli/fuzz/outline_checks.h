// What every outline set that a reader returns must satisfy, and how its
// --strict reading must agree, for the fuzz targets of both readers.
#ifndef TESSARY_CLI_FUZZ_OUTLINE_CHECKS_H_
#define TESSARY_CLI_FUZZ_OUTLINE_CHECKS_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "input_source.h"
#include "outline_set.h"

namespace tessary {

// The counts match the rings, every grid point's coordinate lies in the
// 32-bit range and every position's is finite, the largest coordinate is the
// largest of the grid points', and the vertices counted outside the grid are
// those of the rings outside it (outside `exact`, the extent that positions
// are read through, for positions).
inline void CheckOutlineSet(const OutlineSet& set, const std::optional<int64_t>& ndiv,
                            const std::optional<Extent>& exact) {
  uint64_t vertices = 0;
  uint64_t rings = 0;
  uint64_t outside = 0;
  std::optional<int64_t> largest;
  for (const Outline& outline : set.outlines) {
    rings += outline.RingCount();
    FUZZ_CHECK(outline.HoldsPositions() == (exact && outline.RingCount() > 0));
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      if (outline.HoldsPositions()) {
        for (const Position& p : outline.PositionRing(r)) {
          ++vertices;
          if (OutsideTheGrid(p, *exact)) ++outside;
          FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
        }
        continue;
      }
      for (const Vertex& v : outline.Ring(r)) {
        ++vertices;
        if (OutsideTheGrid(v, ndiv)) ++outside;
        for (const int64_t c : {v.i, v.j}) {
          FUZZ_CHECK(c >= std::numeric_limits<int32_t>::min());
          FUZZ_CHECK(c <= std::numeric_limits<int32_t>::max());
          if (!largest || c > *largest) largest = c;
        }
      }
    }
  }
  FUZZ_CHECK(vertices == set.vertices);
  FUZZ_CHECK(rings == set.rings);
  FUZZ_CHECK(largest == set.max_coordinate);
  FUZZ_CHECK(outside == set.repairs.outside_vertices);
}

// Every ring of the set as (i, j) pairs of grid points or (y, x) pairs of
// positions, outline after outline.
inline std::vector<std::vector<std::pair<double, double>>> RingsOf(const OutlineSet& set) {
  std::vector<std::vector<std::pair<double, double>>> rings;
  for (const Outline& outline : set.outlines) {
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      auto& ring = rings.emplace_back();
      if (outline.HoldsPositions()) {
        for (const Position& p : outline.PositionRing(r)) ring.emplace_back(p.y, p.x);
      } else {
        for (const Vertex& v : outline.Ring(r)) ring.emplace_back(v.i, v.j);
      }
    }
  }
  return rings;
}

// Longer than any message of the readers, whatever the input: what they
// quote from it is cut short.
inline constexpr std::size_t kLongestRefusal = 512;

// A refusal names the input and where in it, on one line of bounded length
// that holds no control character from the input.
inline void CheckRefusal(const InputError& error, const std::string& source_name) {
  const std::string message = error.what();
  FUZZ_CHECK(message.starts_with(source_name + ":"));
  FUZZ_CHECK(message.size() <= kLongestRefusal);
  FUZZ_CHECK(std::none_of(message.begin(), message.end(), [](char c) {
    constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7f;
    const auto byte = static_cast<unsigned char>(c);
    return byte < kFirstPrintable || byte == kDelete;
  }));
}

// Reads with `read` (a function of the ReadChecks) as `checks` say and
// again with --strict: a refusal comes with both or with the strict reading
// alone, which refuses exactly when the other one repaired something and
// otherwise gives the same rings. `exact`: the extent that positions are
// read through, if any. Returns the set of the first reading, if it gave one.
template <typename Read>
std::optional<OutlineSet> CheckReadings(Read read, ReadChecks checks,
                                        const std::string& source_name,
                                        const std::optional<Extent>& exact = std::nullopt) {
  std::optional<OutlineSet> set;
  try {
    set = read(checks);
    CheckOutlineSet(*set, checks.ndiv, exact);
  } catch (const InputError& error) {
    CheckRefusal(error, source_name);
  }
  checks.strict = true;
  try {
    const OutlineSet strict = read(checks);
    FUZZ_CHECK(set && set->repairs == InputRepairs{});
    FUZZ_CHECK(RingsOf(strict) == RingsOf(*set));
  } catch (const InputError& error) {
    CheckRefusal(error, source_name);
    FUZZ_CHECK(!set || set->repairs != InputRepairs{});
  }
  return set;
}

}  // namespace tessary

#endif  // TESSARY_CLI_FUZZ_OUTLINE_CHECKS_H_
