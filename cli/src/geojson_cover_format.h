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
#ifndef TESSARY_CLI_GEOJSON_COVER_FORMAT_H_
#define TESSARY_CLI_GEOJSON_COVER_FORMAT_H_

#include <memory>
#include <optional>

#include "geojson_outline.h"
#include "output_target.h"
#include "tessary/cover.h"

namespace tessary {

std::unique_ptr<CoverSink> MakeGeoJsonCellsWriter(int nquits, OutputBuffer& out,
                                                  const std::optional<GridExtent>& extent);

std::unique_ptr<CoverSink> MakeGeoJsonOutlineWriter(int nquits, OutputBuffer& out,
                                                    const std::optional<GridExtent>& extent);

}  // namespace tessary

#endif  // TESSARY_CLI_GEOJSON_COVER_FORMAT_H_
