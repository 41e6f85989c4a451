/*
 * Builds GEOS geometries from plain point lists, all through one context handle. Raw pointers pass
 * upwards, from rings to polygons to a MultiPolygon, each taking over its parts, until Own wraps
 * the result.
 */
#include "geos_geometry.h"

namespace tessary::model {

GeosContext::GeosContext() : context_(GEOS_init_r()) {}

// Each Geometry's deleter uses this handle, so geometries must be destroyed before their context.
GeosContext::~GeosContext() { GEOS_finish_r(context_); }

GEOSGeometry* GeosContext::LinearRing(const std::vector<Point>& points) const {
  const bool closed = points.size() > 1 && points.front() == points.back();
  const std::size_t size = points.size() + (closed ? 0 : 1);
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(size), 2);
  for (std::size_t k = 0; k < size; ++k) {
    // The modulo supplies the closing point: three open points give size 4, and k = 3 wraps to
    // point 0. `points` must not be empty.
    const auto& [x, y] = points[k % points.size()];
    GEOSCoordSeq_setXY_r(context_, sequence, static_cast<unsigned>(k), x, y);
  }
  return GEOSGeom_createLinearRing_r(context_, sequence);
}

GEOSGeometry* GeosContext::Polygon(const std::vector<Point>& shell,
                                   const std::vector<std::vector<Point>>& holes) const {
  std::vector<GEOSGeometry*> hole_rings;
  for (const std::vector<Point>& hole : holes) hole_rings.push_back(LinearRing(hole));
  // GEOS takes over the rings but not the array of pointers, which the vector frees.
  return GEOSGeom_createPolygon_r(context_, LinearRing(shell), hole_rings.data(),
                                  static_cast<unsigned>(hole_rings.size()));
}

GeosContext::Geometry GeosContext::MultiPolygon(std::vector<GEOSGeometry*> polygons) const {
  return Own(GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, polygons.data(),
                                         static_cast<unsigned>(polygons.size())));
}

GeosContext::Geometry GeosContext::MultiPolygonOf(const std::vector<PolygonRings>& polygons) const {
  std::vector<GEOSGeometry*> parts;
  for (const PolygonRings& rings : polygons) {
    // The first ring is the shell, so each entry needs at least one ring.
    parts.push_back(Polygon(rings[0], {rings.begin() + 1, rings.end()}));
  }
  return MultiPolygon(parts);
}

std::vector<GeosContext::Point> GeosContext::PointsOf(std::span<const Position> ring) {
  std::vector<Point> points;
  for (const Position& p : ring) points.push_back({p.x, p.y});
  return points;
}

double GeosContext::Area(const GEOSGeometry* geometry) const {
  // Stays -1, which no real area equals, if GEOS fails to compute one.
  double area = -1;
  GEOSArea_r(context_, geometry, &area);
  return area;
}

}  // namespace tessary::model
