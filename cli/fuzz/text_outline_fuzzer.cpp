// The text outline reader on any bytes, without and with a grid known before
// reading, and with and without --strict: it either refuses with
// "NAME:LINE:" or gives a consistent outline set, --strict refuses exactly
// what would be repaired, and writing the set back as text and reading it
// again gives the same rings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outline_checks.h"
#include "text_outline.h"

namespace tessary {
namespace {

constexpr const char* kName = "fuzz.txt";
constexpr int64_t kNdiv = 1024;

std::string TextOf(const OutlineSet& set) {
  std::string text;
  for (const auto& ring : RingsOf(set)) {
    for (const auto& [i, j] : ring) {
      text += std::to_string(static_cast<int64_t>(i)) + " " +
              std::to_string(static_cast<int64_t>(j)) + "\n";  // grid points, in doubles exactly
    }
    text += "\n";
  }
  return text;
}

}  // namespace
}  // namespace tessary

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = [&](const ReadChecks& checks) { return ParseTextOutline(kName, text, checks); };
  CheckReadings(read, ReadChecks{kNdiv, false}, kName);
  const std::optional<OutlineSet> set = CheckReadings(read, ReadChecks{}, kName);
  if (!set) return 0;
  FUZZ_CHECK(set->outlines.size() == 1);
  const OutlineSet again = ParseTextOutline(kName, TextOf(*set));
  FUZZ_CHECK(RingsOf(again) == RingsOf(*set));
  return 0;
}
