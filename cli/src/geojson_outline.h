// Outlines from GeoJSON: a Polygon, MultiPolygon, GeometryCollection of them,
// Feature or FeatureCollection. A position [x, y] is the vertex at column
// j = x, row i = y. The rings of one polygon are one Outline (even-odd: the
// outer ring less its holes); every polygon is an Outline of its own, so
// polygons and features combine by union. Points and lines have no area and
// add nothing; a Feature whose geometry is null adds nothing either.
//
// Positions are grid units and must be integers in the 32-bit range, unless
// an extent maps a rectangle of the data's coordinates onto the grid; then
// the outlines hold the positions as the doubles they are, x and y in the
// data's units, for a cover through the extent (CoverExtentOf) to take them
// exactly, or, when the extent snaps, every vertex rounds to the nearest grid
// point (halves upward) and the outlines hold those grid points.
//
// Repairs (see InputRepairs), each counted, or refused with --strict at the
// ring or position: a ring whose last position is not its first is closed; a
// ring of fewer than four positions once closed is left out; a vertex
// outside the grid is kept, and the cover clipped to the grid.
#ifndef TESSARY_CLI_GEOJSON_OUTLINE_H_
#define TESSARY_CLI_GEOJSON_OUTLINE_H_

#include <simdjson.h>

#include <optional>
#include <string_view>

#include "input_source.h"
#include "outline_set.h"

namespace tessary {

// How deep GeometryCollections may nest (one in another is two deep). The
// JSON that the reader descends into then nests a few levels more than twice
// that, far within the parser's own limit of 1024 levels, and the reader's
// recursion stays shallow.
inline constexpr int kMaxCollectionDepth = 64;

// The rectangle of data coordinates that becomes the grid: (x0, y0) at
// column 0, row 0 and (x1, y1) at column ndiv, row ndiv. x1 may be below x0
// and y1 below y0 (a map with north at row 0, say); neither may equal.
struct GridExtent {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int64_t ndiv = 0;
  // Every position rounded to the nearest grid point (--snap), the outline
  // then one of grid points, instead of kept exactly.
  bool snap = false;
  // The Web Mercator grid (--grid webmercator): the rectangle is the
  // projected world's (web_mercator::WorldExtent), ndiv 2^zoom; positions
  // are read as longitudes and latitudes and projected, and written back as
  // them.
  bool web_mercator = false;
};

// The extent through which the core covers the outlines read with `extent`:
// its rectangle when positions are kept exactly, nothing for grid units or
// snapped grid points.
std::optional<Extent> CoverExtentOf(const std::optional<GridExtent>& extent);

// Parses `json`; throws InputError "NAME:LINE:COLUMN: ..." at the first
// place that is not valid JSON or not GeoJSON of the kinds above (an array or
// a text sequence of objects at the top, say), nests collections too deep,
// holds a position that does not fit, or, with checks.strict, would be
// repaired; with features.per_feature, also at an id that is neither a
// string, a number nor null. O(length of the text).
OutlineSet ParseGeoJsonOutlines(std::string_view source_name, simdjson::padded_string_view json,
                                const std::optional<GridExtent>& extent,
                                const ReadChecks& checks = {}, const FeatureReading& features = {});

// How much of a GeoJSON input ReadGeoJsonOutlines holds at once, a longer
// feature aside.
inline constexpr std::size_t kGeoJsonWindow = std::size_t{16} << 20;

// Reads the GeoJSON of `input` (as much as it has read already, and on): as
// ParseGeoJsonOutlines when it ends within `window` bytes, or when it is
// not a FeatureCollection; else piece by piece, each feature parsed on its
// own, holding about `window` bytes of the input at once, more only for a
// longer feature. Throws as ParseGeoJsonOutlines does, the messages of a
// feature the same either way (but for bytes that are not UTF-8, told at the
// feature's start instead of the input's); the root object of a streamed input is
// scanned, not parsed (its members other than "features" skipped), and
// refused in messages of the reader's own.
OutlineSet ReadGeoJsonOutlines(InputWindow& input, std::size_t window,
                               const std::optional<GridExtent>& extent, const ReadChecks& checks,
                               const FeatureReading& features);

}  // namespace tessary

#endif  // TESSARY_CLI_GEOJSON_OUTLINE_H_
