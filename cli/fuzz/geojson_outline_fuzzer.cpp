// The GeoJSON outline reader on any bytes, with and without an extent and a
// grid known before reading, and with and without --strict: it either refuses
// with "NAME:LINE:COLUMN:" or gives a consistent outline set, and --strict
// refuses exactly what would be repaired. The first byte picks the extent
// and the grid, the rest is the JSON.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "geojson_outline.h"
#include "outline_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessary;
  constexpr const char* kName = "fuzz.json";
  constexpr int64_t kNdiv = 1024;
  constexpr uint8_t kExtentBit = 1, kGridBit = 2;
  if (size == 0) return 0;
  std::optional<GridExtent> extent;
  ReadChecks checks;
  if (data[0] & kExtentBit) extent = GridExtent{-180, 90, 180, -90, kNdiv};
  if (extent || (data[0] & kGridBit)) checks.ndiv = kNdiv;  // an extent comes with its grid
  const simdjson::padded_string json(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckReadings(
      [&](const ReadChecks& with) { return ParseGeoJsonOutlines(kName, json, extent, with); },
      checks, kName);
  return 0;
}
