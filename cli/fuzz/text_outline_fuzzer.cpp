// The text outline reader on any bytes: it either refuses with "NAME:LINE:"
// or gives a consistent outline set, and writing that set back as text and
// reading it again gives the same rings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outline_checks.h"
#include "text_outline.h"

namespace tessary {
namespace {

constexpr const char* kName = "fuzz.txt";

std::vector<std::vector<std::pair<int64_t, int64_t>>> RingsOf(const OutlineSet& set) {
  std::vector<std::vector<std::pair<int64_t, int64_t>>> rings;
  for (const Outline& outline : set.outlines) {
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      auto& ring = rings.emplace_back();
      for (const Vertex& v : outline.Ring(r)) ring.emplace_back(v.i, v.j);
    }
  }
  return rings;
}

std::string TextOf(const OutlineSet& set) {
  std::string text;
  for (const auto& ring : RingsOf(set)) {
    for (const auto& [i, j] : ring) text += std::to_string(i) + " " + std::to_string(j) + "\n";
    text += "\n";
  }
  return text;
}

}  // namespace
}  // namespace tessary

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  OutlineSet set;
  try {
    set = ParseTextOutline(kName, text);
  } catch (const InputError& error) {
    CheckRefusal(error, kName);
    return 0;
  }
  CheckOutlineSet(set);
  FUZZ_CHECK(set.outlines.size() == 1);
  const OutlineSet again = ParseTextOutline(kName, TextOf(set));
  FUZZ_CHECK(RingsOf(again) == RingsOf(set));
  return 0;
}
