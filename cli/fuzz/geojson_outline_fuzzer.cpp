// The GeoJSON outline reader on any bytes, with and without an extent and a
// grid known before reading, and with and without --strict: it either refuses
// with "NAME:LINE:COLUMN:" or gives a consistent outline set, and --strict
// refuses exactly what would be repaired. Read once more keeping the features
// (ids from "id" or from a property), it gives the same rings, each feature's
// outlines following the last one's. The first byte picks the extent (its
// positions kept exactly or snapped onto the grid), the grid and the id
// property, the rest is the JSON.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "geojson_outline.h"
#include "outline_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessary;
  constexpr const char* kName = "fuzz.json";
  constexpr int64_t kNdiv = 1024;
  constexpr uint8_t kExtentBit = 1, kGridBit = 2, kPropertyBit = 4, kSnapBit = 8;
  if (size == 0) return 0;
  std::optional<GridExtent> extent;
  ReadChecks checks;
  if (data[0] & kExtentBit) {
    extent = GridExtent{-180, 90, 180, -90, kNdiv, (data[0] & kSnapBit) != 0};
  }
  if (extent || (data[0] & kGridBit)) checks.ndiv = kNdiv;  // an extent comes with its grid
  const simdjson::padded_string json(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::optional<OutlineSet> set = CheckReadings(
      [&](const ReadChecks& with) { return ParseGeoJsonOutlines(kName, json, extent, with); },
      checks, kName, CoverExtentOf(extent));
  FeatureReading features{true, std::nullopt};
  if (data[0] & kPropertyBit) features.id_property = "name";
  try {
    const OutlineSet kept = ParseGeoJsonOutlines(kName, json, extent, checks, features);
    FUZZ_CHECK(set && RingsOf(kept) == RingsOf(*set));
    std::size_t next_outline = 0;
    for (const InputFeature& feature : kept.features) {
      FUZZ_CHECK(feature.first_outline == next_outline);
      next_outline += feature.outline_count;
    }
    FUZZ_CHECK(kept.features.empty() || next_outline == kept.outlines.size());
  } catch (const InputError& error) {
    CheckRefusal(error, kName);  // a refused id, besides what the first reading refused
  }
  return 0;
}
