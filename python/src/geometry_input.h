// Outlines from the geometries Python hands over: WKB bytes, shapely
// geometries (through their WKB), objects with __geo_interface__, GeoJSON
// mappings (Polygon, MultiPolygon, GeometryCollection, Feature,
// FeatureCollection) and coordinate arrays (one (n, 2) array as one ring, or
// a sequence of rings). As the tessary program reads GeoJSON: the rings of a
// polygon are one Outline (even-odd), polygons and features combine by union,
// and points, lines and None add nothing. Every position is kept as the
// doubles it is (Position).
#ifndef TESSARY_PYTHON_GEOMETRY_INPUT_H_
#define TESSARY_PYTHON_GEOMETRY_INPUT_H_

#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "tessary/cover.h"
#include "tessary/feature_cover.h"

namespace tessary::python {

// What the reader uses of shapely, when it is installed.
struct ShapelyAccess {
  pybind11::object geometry;   // the class of its geometries
  pybind11::object write_wkb;  // a function of a geometry to its WKB, if it has one
};

// The outlines of many features, one after another, and where each
// feature's begin.
class FeatureSet {
 public:
  FeatureSet();

  // Reads one geometry as the next feature. Throws TypeError for an object
  // that is no geometry, ValueError (CoverError) for one that is malformed.
  void Add(pybind11::handle geometry);

  // One span of outlines a feature; valid until the next Add.
  std::vector<FeatureOutlines> Features() const;

 private:
  ShapelyAccess shapely_;
  std::vector<Outline> outlines_;
  std::vector<std::size_t> feature_ends_;  // one past each feature's last outline
};

}  // namespace tessary::python

#endif  // TESSARY_PYTHON_GEOMETRY_INPUT_H_
