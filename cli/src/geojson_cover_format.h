// The cover as GeoJSON (RFC 7946). A position is [column, row] in grid
// units, or, with an extent, the data's coordinates that the extent maps
// onto the grid, x = x0 + column * (x1 - x0) / ndiv and y = y0 + row *
// (y1 - y0) / ndiv, each in the shortest form that reads back the same; on
// the Web Mercator grid the longitude and latitude of the grid point
// (web_mercator::LonLatOfGridPoint).
// Exterior rings are counter-clockwise and holes clockwise in the
// coordinates written (an extent that flips one axis reverses the rings).
//
//   geojson-cells    a FeatureCollection with one Feature per code, written as
//                    the codes arrive: the cell's square as a Polygon, and
//                    properties "code" (its digits, as the codes format
//                    writes them) and "level".
//   geojson-outline  one Feature whose MultiPolygon is the union of the
//                    cells: the boundary traced into rings without collinear
//                    vertices, one polygon for each set of cells joined by
//                    shared edges, each with the holes it encloses. Cells
//                    that meet only at a corner are apart, so polygons may
//                    touch at a point, and where a polygon meets itself at a
//                    corner the ring is cut there into its exterior and a
//                    hole touching it: every ring is simple, as valid
//                    geometry asks. It holds the codes until the cover is
//                    complete (O(codes): 8 bytes a code), and while it traces
//                    the rings their pieces as well, at most about 300 bytes
//                    a code where every cell is a ring of its own.
//
// Covers of features (per feature, or flagged) are labelled as the tables
// label them (feature_formats.h): each Feature's properties "feature", its
// feature's id as a JSON value (JsonIdOf), and "flag".
//   geojson-cells    the same FeatureCollection, properties "feature",
//                    "code", "level" and "flag", in the tables' order.
//   geojson-outline  a FeatureCollection of one Feature per feature and flag
//                    that has codes, features in input order and a feature's
//                    flags in the order inside, boundary (the unflagged
//                    codes first): the outline of those codes, traced as
//                    each feature is finished, so that only one feature's
//                    codes are held. A feature without codes has no Feature,
//                    as it has no row in the tables.
#ifndef TESSARY_CLI_GEOJSON_COVER_FORMAT_H_
#define TESSARY_CLI_GEOJSON_COVER_FORMAT_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "geojson_outline.h"
#include "output_target.h"
#include "tessary/cover.h"
#include "tessary/feature_cover.h"

namespace tessary {

// A JSON string of `text`: quotes and backslashes escaped, control characters
// (below 0x20) as \u00XX, the rest (UTF-8 as the input holds it) as it is.
std::string JsonString(std::string_view text);

// The JSON value of a feature's id: a string for a string, a number as the
// input wrote it for a number or a position, null for no id.
std::string JsonIdOf(const InputFeature& feature);

// The labels of covers of features: feature f's id as a JSON value, ids[f]
// (JsonIdOf), and the flag of codes of no flag, `unflagged`. The ids must
// outlive the writer.
struct FeatureLabels {
  std::span<const std::string> ids;
  std::string_view unflagged;
};

std::unique_ptr<CoverSink> MakeGeoJsonCellsWriter(int nquits, OutputBuffer& out,
                                                  const std::optional<GridExtent>& extent);

std::unique_ptr<CoverSink> MakeGeoJsonOutlineWriter(int nquits, OutputBuffer& out,
                                                    const std::optional<GridExtent>& extent);

// The labelled formats, for covers of features.
std::unique_ptr<FeatureCoverSink> MakeGeoJsonFeatureCellsWriter(
    int nquits, OutputBuffer& out, const std::optional<GridExtent>& extent,
    const FeatureLabels& labels);

std::unique_ptr<FeatureCoverSink> MakeGeoJsonFeatureOutlineWriter(
    int nquits, OutputBuffer& out, const std::optional<GridExtent>& extent,
    const FeatureLabels& labels);

}  // namespace tessary

#endif  // TESSARY_CLI_GEOJSON_COVER_FORMAT_H_
