// The outlines of one input, in any of its forms, told apart by content:
// GeoJSON when the first character other than white space is '{' or '['
// (refused as such); the text form when the first line that is neither blank
// nor a comment starts with a digit or a sign, or there is none; anything
// else through GDAL's OGR (a GeoJSON text sequence, whose records start with
// the byte 0x1E, among it). OGR reads it whatever it holds with --ogr,
// --layer or --where, and a name GDAL gives its own (/vsizip/...) always.
#ifndef TESSARY_CLI_OUTLINE_INPUT_H_
#define TESSARY_CLI_OUTLINE_INPUT_H_

#include <optional>
#include <string>

#include "geojson_outline.h"
#include "input_source.h"
#include "ogr_outline.h"
#include "outline_set.h"

namespace tessary {

// Parses the source: a regular file through OGR by its path (a Shapefile
// finds its other files beside it), anything else from its bytes. An extent
// is for GeoJSON and OGR's data, whose positions are data coordinates, and
// --lonlat too, GeoJSON's being longitudes and latitudes already. Throws
// InputError.
OutlineSet ReadOutlines(const InputSource& source, const std::optional<GridExtent>& extent,
                        const ReadChecks& checks, const FeatureReading& features = {},
                        const OgrReading& ogr = {});

// An input's outlines and the name its messages give it.
struct NamedOutlines {
  std::string name;
  OutlineSet set;
};

// Reads `path` ("-" for standard input) as ReadOutlines does, a regular
// file that OGR reads without being read whole first, only its start looked
// at, and GeoJSON longer than `window` bytes through ReadGeoJsonOutlines.
// Throws InputError, and Interrupted after a signal.
NamedOutlines ReadInputOutlines(const std::string& path, const std::optional<GridExtent>& extent,
                                const ReadChecks& checks, const FeatureReading& features,
                                const OgrReading& ogr, std::size_t window = kGeoJsonWindow);

}  // namespace tessary

#endif  // TESSARY_CLI_OUTLINE_INPUT_H_
