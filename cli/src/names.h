// The names the command line gives the modes, formats and set operations,
// each kept once with what it means: the option parser checks values
// against these tables, the commands look the values up in them, and the
// help text and usage lines list them from them.
#ifndef TESSARY_CLI_NAMES_H_
#define TESSARY_CLI_NAMES_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cover_formats.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary {

template <typename Value>
struct NamedValue {
  std::string_view name;
  Value value;
  std::string_view meaning;  // one sentence, for the help text
};

// The first entry of each table is the program's default.
inline constexpr std::array<NamedValue<ContainmentMode>, 5> kModeNames = {{
    {"centre", ContainmentMode::kCentre,
     "the cell's centre lies in the region (as common rasterizers do); a centre on an edge goes "
     "with the side of larger columns (the default)"},
    {"scan", ContainmentMode::kScan,
     "the region engine's rule: the outline's crossings of row i, each rounded up to a column, "
     "pair up around column j; it samples a cell at its corner (i, j), so it is not within "
     "overlap"},
    {"overlap", ContainmentMode::kOverlap,
     "the cell shares some area with the region: a cover containing it"},
    {"inside", ContainmentMode::kInside, "the cell lies wholly in the region: a cover it contains"},
    {"boundary", ContainmentMode::kBoundary,
     "the cell is in overlap but not in inside: an edge of the region crosses it"},
}};

inline constexpr std::array<NamedValue<CoverFormat>, 13> kFormatNames = {{
    {"list", CoverFormat::kList,
     "the form of the region listing: \"(empty)\", or every code followed by one blank, with no "
     "line end (with --mode scan, the Region's own)"},
    {"codes", CoverFormat::kCodes, "one code per line: one digit 0-3 per level, top level first"},
    {"ranges", CoverFormat::kRanges,
     "\"FIRST LAST\" per line: inclusive ranges of unit-cell numbers (a unit cell's digits read "
     "in base four), adjacent ranges joined"},
    {"svg", CoverFormat::kSvg,
     "a picture, one square per code shaded by its level, outline on top"},
    {"geojson-cells", CoverFormat::kGeoJsonCells,
     "a GeoJSON FeatureCollection, one Feature per code: its square as a Polygon, properties "
     "\"code\" and \"level\" (with --per-feature or --flags \"feature\", \"code\", \"level\" "
     "and \"flag\", as the tables' columns); [column, row] in grid units, or with --extent or "
     "--bounds in the data's coordinates"},
    {"geojson-outline", CoverFormat::kGeoJsonOutline,
     "one GeoJSON Feature, the union of the cells as a MultiPolygon: exteriors counter-clockwise, "
     "holes clockwise, cells that meet only at a corner in polygons apart; coordinates as for "
     "geojson-cells; holds the codes in memory until the end (with --per-feature or --flags a "
     "FeatureCollection of one such Feature per feature and flag, properties \"feature\" and "
     "\"flag\", each feature's codes held until it is done)"},
    {"tiles", CoverFormat::kTiles,
     "\"X Y Z\" per line: each code as a tile, its column, row and level (with --grid "
     "webmercator, the Web Mercator tile)"},
    {"tiles-json", CoverFormat::kTilesJson, "the tiles as a JSON array of [X, Y, Z] arrays"},
    {"quadkeys", CoverFormat::kQuadkeys,
     "one quadkey per line: the codes' digits, 2 * (bit of Y) + (bit of X) a level (the whole "
     "grid, at zoom 0, is an empty line)"},
    {"csv", CoverFormat::kCsv,
     "a table with the header feature,code,level,flag: one row per code, with its feature's id "
     "and its flag"},
    {"tsv", CoverFormat::kTsv, "the same table, its fields apart by tabs"},
    {"csv-ranges", CoverFormat::kCsvRanges,
     "a table with the header feature,first,last,flag: one row per range of the ranges format, "
     "ranges of one feature and one flag joined"},
    {"tsv-ranges", CoverFormat::kTsvRanges, "the same table, its fields apart by tabs"},
}};

inline constexpr std::array<NamedValue<SetOperation>, 4> kOperationNames = {{
    {"union", SetOperation::kUnion, "cells in A or in B"},
    {"intersection", SetOperation::kIntersection, "cells in A and in B"},
    {"difference", SetOperation::kDifference, "cells in A and not in B"},
    {"xor", SetOperation::kSymmetricDifference, "cells in exactly one of A and B"},
}};

// The value of `name` in `table`, if it is one of its names.
template <typename Value, std::size_t kSize>
std::optional<Value> ValueNamed(const std::array<NamedValue<Value>, kSize>& table,
                                std::string_view name) {
  for (const NamedValue<Value>& entry : table) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

// The name of `value` in `table`.
template <typename Value, std::size_t kSize>
std::string_view NameOf(const std::array<NamedValue<Value>, kSize>& table, Value value) {
  for (const NamedValue<Value>& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return {};
}

// The names of `table`, in its order.
template <typename Value, std::size_t kSize>
std::vector<std::string> NamesOf(const std::array<NamedValue<Value>, kSize>& table) {
  std::vector<std::string> names;
  for (const NamedValue<Value>& entry : table) names.emplace_back(entry.name);
  return names;
}

// `lead` followed by the names as usage lines write choices, "a|b|c",
// wrapped after a "|" to 80 columns, later lines after `indent` blanks.
std::string ChoiceLine(std::string lead, std::span<const std::string> names, std::size_t indent);

// The lines of the help text that list (name, meaning) entries: each name
// indented by two, its meaning after it in a column wide enough for the
// longest name, wrapped to 80 columns.
std::string HelpList(std::span<const std::pair<std::string_view, std::string_view>> entries);

// The same for the entries of `table`.
template <typename Value, std::size_t kSize>
std::string HelpList(const std::array<NamedValue<Value>, kSize>& table) {
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  for (const NamedValue<Value>& entry : table) entries.emplace_back(entry.name, entry.meaning);
  return HelpList(entries);
}

}  // namespace tessary

#endif  // TESSARY_CLI_NAMES_H_
