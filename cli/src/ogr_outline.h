// Outlines from any vector data that GDAL's OGR opens: a Shapefile, a
// GeoPackage, FlatGeobuf, CSV with WKT, GeoJSONSeq, GML, KML, a path inside
// an archive (/vsizip/...) and the rest. One layer is read, the first unless
// OgrReading::layer names one, and each of its features is one Feature as the
// GeoJSON reader takes it: the rings of a polygon are one Outline (even-odd),
// every polygon of a multipolygon, collection or polyhedral surface one of its
// own, so that polygons and features combine by union; curves are made lines
// by OGR first; points, lines and null geometries add nothing.
//
// Positions are x and y in the data's own units (so that --extent keeps
// working in them), or, with OgrReading::to_lon_lat (--lonlat), transformed
// by OGR and PROJ to longitude and latitude (EPSG:4326, x the longitude, y
// the latitude). They become the outline as GeoJSON positions do: exactly
// through an extent, snapped to grid points, or as integer grid units
// without one. The same repairs are counted, or refused with --strict, as by
// the GeoJSON reader: an unclosed ring closed, a ring of fewer than four
// positions once closed left out, a vertex outside the grid kept.
//
// The reading itself is done by a module of its own, loaded on the first
// read (see ogr_module.h), so that only a run that reads through OGR maps
// GDAL. The module lies at TESSARY_OGR_MODULE_PATH, relative to the
// program's folder (/proc/self/exe's): where it is installed, and in the
// build tree alike.
#ifndef TESSARY_CLI_OGR_OUTLINE_H_
#define TESSARY_CLI_OGR_OUTLINE_H_

#include <optional>
#include <string>
#include <string_view>

#include "geojson_outline.h"
#include "outline_set.h"

namespace tessary {

// What OGR is asked to read of an input, and whether it reads it at all.
struct OgrReading {
  // Read through OGR whatever the content (--ogr): GeoJSON, too.
  bool force = false;
  // The layer (--layer); nothing for the first.
  std::optional<std::string> layer;
  // An attribute filter in OGR's SQL dialect (--where): only the features it
  // selects are read.
  std::optional<std::string> where;
  // --lonlat: positions transformed from the layer's coordinate system to
  // longitude and latitude (EPSG:4326, x the longitude), as a grid of the
  // globe needs them; kept exactly when they are that already.
  bool to_lon_lat = false;
};

// Whether the input must go through OGR, whatever its content: --ogr, or an
// option that only OGR answers (--layer, --where).
inline bool NeedsOgr(const OgrReading& reading) {
  return reading.force || reading.layer || reading.where;
}

// Whether GDAL takes `path` as a name of its own, not a file of the system
// (/vsizip/..., /vsicurl/... and the like).
inline bool IsGdalVirtualPath(std::string_view path) { return path.starts_with("/vsi"); }

// Reads the layer of `gdal_name` (a path, or a /vsimem/ file holding what
// was read from standard input) that `reading` names; messages call it
// `source_name`. With features.per_feature each feature's id is its FID, or
// with features.id_property that field of it (the FID again when the name
// is the layer's FID column; empty when the field is null); with no FID,
// its position among the features read. Throws InputError, one line
// "NAME: ...", when OGR cannot open it, it has no such layer, the filter or
// the field is not the layer's, the coordinate system cannot be transformed,
// a position does not fit, or, with checks.strict, a ring would be repaired.
// Warns on standard error when the first of several layers is read without
// --layer. Throws std::runtime_error, one line naming the module's path and
// the loader's reason, when the module cannot be loaded. O(size of the layer
// read).
OutlineSet ReadOgrOutlines(const std::string& source_name, const std::string& gdal_name,
                           const std::optional<GridExtent>& extent, const ReadChecks& checks,
                           const FeatureReading& features, const OgrReading& reading);

// Reads `content` (what standard input or a pipe held) through OGR as a
// file in memory; otherwise as ReadOgrOutlines. Only formats that GDAL knows
// by content, not by a file name's extension, open this way.
OutlineSet ReadOgrOutlinesInMemory(const std::string& source_name, std::string_view content,
                                   const std::optional<GridExtent>& extent,
                                   const ReadChecks& checks, const FeatureReading& features,
                                   const OgrReading& reading);

}  // namespace tessary

#endif  // TESSARY_CLI_OGR_OUTLINE_H_
