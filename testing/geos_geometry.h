// GEOS, through its reentrant C interface, for the tests that take its
// geometry as a second opinion: one context, geometries that destroy
// themselves, and the rings, polygons and unions the tests build.
#ifndef TESSARY_TESTING_GEOS_GEOMETRY_H_
#define TESSARY_TESTING_GEOS_GEOMETRY_H_

#include <geos_c.h>

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "tessary/cover.h"

namespace tessary::model {

class GeosContext {
 public:
  using Point = std::pair<double, double>;               // x, y
  using PolygonRings = std::vector<std::vector<Point>>;  // the shell first, then its holes

  GeosContext();
  ~GeosContext();
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;

  struct Deleter {
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
  };
  using Geometry = std::unique_ptr<GEOSGeometry, Deleter>;

  Geometry Own(GEOSGeometry* geometry) const { return Geometry(geometry, Deleter{context_}); }

  // A ring through `points`, closed by the first point again unless it is
  // the last already; ownership passes to the polygon made from it.
  GEOSGeometry* LinearRing(const std::vector<Point>& points) const;

  // The polygon of a shell and its holes; ownership passes to the caller.
  GEOSGeometry* Polygon(const std::vector<Point>& shell,
                        const std::vector<std::vector<Point>>& holes) const;

  // The polygons, whose ownership it takes, as one MultiPolygon.
  Geometry MultiPolygon(std::vector<GEOSGeometry*> polygons) const;

  // The polygons of the rings as one MultiPolygon.
  Geometry MultiPolygonOf(const std::vector<PolygonRings>& polygons) const;

  // A ring of the data's positions as points, each x and y as it is.
  static std::vector<Point> PointsOf(std::span<const Position> ring);

  double Area(const GEOSGeometry* geometry) const;

  GEOSContextHandle_t Context() const { return context_; }

 private:
  GEOSContextHandle_t context_;
};

}  // namespace tessary::model

#endif  // TESSARY_TESTING_GEOS_GEOMETRY_H_
