// The GeoJSON outline reader on any bytes, with and without an extent: it
// either refuses with "NAME:LINE:COLUMN:" or gives a consistent outline set.
// The first byte picks the extent, the rest is the JSON.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "geojson_outline.h"
#include "outline_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessary;
  constexpr const char* kName = "fuzz.json";
  constexpr int64_t kNdiv = 1024;
  if (size == 0) return 0;
  std::optional<GridExtent> extent;
  if (data[0] % 2 == 1) extent = GridExtent{-180, 90, 180, -90, kNdiv};
  const simdjson::padded_string json(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    CheckOutlineSet(ParseGeoJsonOutlines(kName, json, extent));
  } catch (const InputError& error) {
    CheckRefusal(error, kName);
  }
  return 0;
}
