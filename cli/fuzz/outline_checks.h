// What every outline set that a reader returns must satisfy, for the fuzz
// targets of both readers.
#ifndef TESSARY_CLI_FUZZ_OUTLINE_CHECKS_H_
#define TESSARY_CLI_FUZZ_OUTLINE_CHECKS_H_

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

#include "fuzz_check.h"
#include "input_source.h"
#include "outline_set.h"

namespace tessary {

// The counts match the rings, every coordinate lies in the 32-bit range,
// and the largest coordinate is the largest of them.
inline void CheckOutlineSet(const OutlineSet& set) {
  uint64_t vertices = 0;
  uint64_t rings = 0;
  std::optional<int64_t> largest;
  for (const Outline& outline : set.outlines) {
    rings += outline.RingCount();
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      for (const Vertex& v : outline.Ring(r)) {
        ++vertices;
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

}  // namespace tessary

#endif  // TESSARY_CLI_FUZZ_OUTLINE_CHECKS_H_
