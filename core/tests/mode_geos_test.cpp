// A second opinion on the exact containment modes from GEOS: for valid
// polygons (GEOS refuses self-crossing rings and spikes, which the plain
// area model covers), the area of each cell's square inside the region
// from GEOS's overlay, and the place of each cell's reference point, which
// lies just right of the centre, from GEOS's point-in-polygon test. Every
// positive piece of a cell here is far larger than GEOS's rounding.
// Outlines of grid points are judged on every cell; outlines of positions
// under an extent, whose grid lines reach GEOS as the nearest doubles, on
// every cell and centre that lies clear of that rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geos_geometry.h"
#include "mode_cover_cases.h"
#include "position_cases.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary {
namespace {

using model::BuildCover;
using model::PositionCase;
using model::PositionRing;
using model::PositionRings;
using model::Ring;
using model::Rings;  // here a shell and holes inside it
using model::UnitCells;
using model::UnitsOf;

// Far below the smallest positive area of a piece of a cell cut by edges
// of a few dozen units, far above GEOS's rounding.
constexpr double kAreaTolerance = 1e-9;
// How far right of the centre the reference point lies; an edge that
// misses the centre passes it much further away on grids this small.
constexpr double kReferenceShift = 1e-6;

class Geos : public model::GeosContext {
 public:
  // The union of the outlines, each a shell and holes inside it, of grid
  // points or of positions; every polygon must be valid.
  template <typename OutlineRings>
  Geometry Region(const std::vector<OutlineRings>& outlines) const {
    std::vector<PolygonRings> polygons;
    for (const OutlineRings& rings : outlines) {
      PolygonRings& polygon = polygons.emplace_back();
      for (const auto& ring : rings) polygon.push_back(Points(ring));
    }
    const Geometry parts = MultiPolygonOf(polygons);
    for (int k = 0; k < GEOSGetNumGeometries_r(Context(), parts.get()); ++k) {
      EXPECT_EQ(GEOSisValid_r(Context(), GEOSGetGeometryN_r(Context(), parts.get(), k)), 1);
    }
    return Own(GEOSUnaryUnion_r(Context(), parts.get()));
  }

  // The rectangle between two opposite corners, in either order.
  Geometry Rectangle(Position a, Position b) const {
    return Own(GEOSGeom_createRectangle_r(Context(), std::min(a.x, b.x), std::min(a.y, b.y),
                                          std::max(a.x, b.x), std::max(a.y, b.y)));
  }

  double CoveredArea(const GEOSGeometry* region, const GEOSGeometry* cell) const {
    return Area(Own(GEOSIntersection_r(Context(), region, cell)).get());
  }

  Geometry PointAt(Position p) const {
    return Own(GEOSGeom_createPointFromXY_r(Context(), p.x, p.y));
  }

  bool Holds(const GEOSGeometry* region, const GEOSGeometry* point) const {
    return GEOSIntersects_r(Context(), region, point) == 1;
  }

  double Distance(const GEOSGeometry* a, const GEOSGeometry* b) const {
    double distance = -1;
    GEOSDistance_r(Context(), a, b, &distance);
    return distance;
  }

 private:
  // The ring's (x, y) = (column, row) points.
  static std::vector<Point> Points(const Ring& ring) {
    std::vector<Point> points;
    for (const Vertex& v : ring)
      points.push_back({static_cast<double>(v.j), static_cast<double>(v.i)});
    return points;
  }
  static std::vector<Point> Points(const PositionRing& ring) { return PointsOf(ring); }
};

void CheckAgainstGeos(const Geos& geos, const std::vector<Rings>& outlines, int64_t ndiv,
                      const std::string& what) {
  const Geos::Geometry region = geos.Region(outlines);
  ASSERT_NE(region, nullptr) << what;
  UnitCells overlap;
  UnitCells centre;
  UnitCells inside;
  for (int64_t i = 0; i < ndiv; ++i) {
    for (int64_t j = 0; j < ndiv; ++j) {
      const double x = static_cast<double>(j);
      const double y = static_cast<double>(i);
      const double area =
          geos.CoveredArea(region.get(), geos.Rectangle({x, y}, {x + 1, y + 1}).get());
      if (area > kAreaTolerance) overlap.insert({i, j});
      if (area > 1 - kAreaTolerance) inside.insert({i, j});
      const double half = 0.5;
      if (geos.Holds(region.get(), geos.PointAt({x + half + kReferenceShift, y + half}).get())) {
        centre.insert({i, j});
      }
    }
  }
  EXPECT_EQ(UnitsOf(BuildCover(outlines, ContainmentMode::kOverlap, ndiv)), overlap)
      << "overlap, " << what;
  EXPECT_EQ(UnitsOf(BuildCover(outlines, ContainmentMode::kCentre, ndiv)), centre)
      << "centre, " << what;
  EXPECT_EQ(UnitsOf(BuildCover(outlines, ContainmentMode::kInside, ndiv)), inside)
      << "inside, " << what;
}

struct NamedCase {
  const char* name;
  int64_t ndiv;
  std::vector<Rings> outlines;
};

void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

class ModesAgainstGeos : public testing::TestWithParam<NamedCase> {};

TEST_P(ModesAgainstGeos, GiveGeosAreas) {
  const Geos geos;
  CheckAgainstGeos(geos, GetParam().outlines, GetParam().ndiv, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModesAgainstGeos,
    testing::Values(
        NamedCase{"SquareOnCellBorders", 8, {{{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}}},
        NamedCase{"TriangleThroughCorners", 8, {{{{0, 0}, {4, 4}, {0, 4}}}}},
        NamedCase{"DiamondThroughCentres", 8, {{{{0, 2}, {2, 4}, {4, 2}, {2, 0}}}}},
        NamedCase{"SquareWithHole",
                  8,
                  {{{{0, 0}, {0, 6}, {6, 6}, {6, 0}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}}}}},
        NamedCase{"HoleTouchingTheShell",
                  8,
                  {{{{0, 0}, {0, 6}, {6, 6}, {6, 0}}, {{0, 3}, {3, 5}, {5, 2}}}}},
        NamedCase{"OverlappingOutlines",
                  8,
                  {{{{0, 0}, {0, 5}, {5, 5}, {5, 0}}}, {{{2, 2}, {2, 7}, {7, 7}, {7, 2}}}}},
        NamedCase{"NeighboursSharingASlantedEdge",
                  8,
                  {{{{0, 0}, {0, 3}, {5, 4}, {5, 0}}}, {{{0, 3}, {0, 7}, {5, 7}, {5, 4}}}}},
        NamedCase{"ThinSlantedSliver", 16, {{{{0, 0}, {15, 1}, {15, 2}}}}}),
    [](const testing::TestParamInfo<NamedCase>& info) { return info.param.name; });

// A star-shaped ring around (ci, cj): 8 .. 15 integer vertices at
// distinct angles, in the order of their angles, 4 .. `reach` units out.
// Neighbours lie at most about a quarter turn apart after rounding, so the
// ring is simple and keeps more than 2 units away from its centre.
Ring StarRing(std::mt19937_64& random, int64_t ci, int64_t cj, int64_t reach) {
  constexpr int kMinRadius = 4;
  constexpr double kSpread = 0.8;  // of each vertex's share of the turn
  const int vertices = 8 + static_cast<int>(random() % 8);
  std::uniform_real_distribution<> unit;
  std::vector<std::pair<double, Vertex>> by_angle;
  for (int v = 0; v < vertices; ++v) {
    const double angle = 2 * std::numbers::pi * (v + kSpread * unit(random)) / vertices;
    const double radius =
        kMinRadius + static_cast<double>(random() % static_cast<uint64_t>(reach - kMinRadius + 1));
    const Vertex vertex{ci + std::llround(radius * std::sin(angle)),
                        cj + std::llround(radius * std::cos(angle))};
    by_angle.push_back(
        {std::atan2(static_cast<double>(vertex.i - ci), static_cast<double>(vertex.j - cj)),
         vertex});
  }
  std::sort(by_angle.begin(), by_angle.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  Ring ring;
  for (size_t k = 0; k < by_angle.size(); ++k) {
    if (k > 0 && by_angle[k].first == by_angle[k - 1].first) continue;  // one vertex an angle
    ring.push_back(by_angle[k].second);
  }
  return ring;
}

// One to three star-shaped outlines that may overlap each other and reach
// past the grid, some with a hole: the square of side 2 around the centre.
std::vector<Rings> RandomValidOutlines(std::mt19937_64& random, int64_t ndiv) {
  std::vector<Rings> outlines(1 + random() % 3);
  for (Rings& rings : outlines) {
    const int64_t ci = static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv));
    const int64_t cj = static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv));
    rings.push_back(StarRing(random, ci, cj, 4 + static_cast<int64_t>(random() % 10)));
    if (random() % 2 == 0) {
      rings.push_back({{ci - 1, cj - 1}, {ci - 1, cj + 1}, {ci + 1, cj + 1}, {ci + 1, cj - 1}});
    }
  }
  return outlines;
}

TEST(ModesAgainstGeos, SeededRandomValidOutlines) {
  constexpr int kCases = 150;
  const Geos geos;
  std::mt19937_64 random(1602);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 4 + static_cast<int64_t>(random() % 20);
    CheckAgainstGeos(geos, RandomValidOutlines(random, ndiv), ndiv, "case " + std::to_string(n));
    if (HasFailure()) return;
  }
}

// Outlines of positions, in the data's plane under an extent. GEOS works on
// the cells' squares there, with corners x0 + k (x1 - x0) / N in doubles, a
// few units in the last place from the exact lines, and rounds its areas and
// distances as finely. A cell is judged only where that cannot matter: by an
// area more than a billionth of the cell's from what decides it, or a
// distance more than a billionth of its side (random vertices seldom come
// closer to a line).
constexpr double kCellTolerance = 1e-9;

// The point at (row, column) in grid units, in the data's plane.
Position InPlane(const Extent& extent, int64_t ndiv, double row, double column) {
  const double n = static_cast<double>(ndiv);
  return {extent.x0 + column * (extent.x1 - extent.x0) / n,
          extent.y0 + row * (extent.y1 - extent.y0) / n};
}

// A star-shaped ring around `centre` (grid units), in the data's plane:
// 5 .. 12 vertices, one at a random angle in each equal share of the turn,
// at random distances from `near` to `far`. Neighbours lie less than half a
// turn apart, so the ring is simple and keeps more than 0.4 `near` away from
// its centre.
PositionRing StarRing(std::mt19937_64& random, const Extent& extent, int64_t ndiv, Position centre,
                      double near, double far) {
  constexpr double kSpread = 0.8;  // of each vertex's share of the turn
  const int vertices = 5 + static_cast<int>(random() % 8);
  std::uniform_real_distribution<> unit;
  PositionRing ring;
  for (int v = 0; v < vertices; ++v) {
    const double angle = 2 * std::numbers::pi * (v + kSpread * unit(random)) / vertices;
    const double radius = near + (far - near) * unit(random);
    ring.push_back(InPlane(extent, ndiv, centre.y + radius * std::sin(angle),
                           centre.x + radius * std::cos(angle)));
  }
  return ring;
}

// Valid polygons of positions at arbitrary doubles: one to three star-shaped
// shells that may overlap each other and reach past the grid, some with a
// smaller star around the same centre as a hole, under the grid's own
// extent, the world (whose lines are seldom doubles when N is no power of
// two), the world north at row 0, or a small extent reversed in both axes.
PositionCase RandomValidPositions(std::mt19937_64& random, int64_t ndiv) {
  const double n = static_cast<double>(ndiv);
  const Extent extents[] = {
      {0, 0, n, n}, {-180, -90, 180, 90}, {-180, 90, 180, -90}, {0.7, 1.3, 0.1, 0.2}};
  std::uniform_real_distribution<> unit;
  PositionCase c{extents[random() % std::size(extents)], {}};
  c.outlines.resize(1 + random() % 3);
  for (PositionRings& rings : c.outlines) {
    const Position centre{n * (1.5 * unit(random) - 0.25), n * (1.5 * unit(random) - 0.25)};
    const double near = 0.5 + n / 3 * unit(random);
    rings.push_back(StarRing(random, c.extent, ndiv, centre, near, near * 2.5));
    if (random() % 2 == 0) {
      rings.push_back(StarRing(random, c.extent, ndiv, centre, near * 0.1, near * 0.35));
    }
  }
  return c;
}

// Each mode where GEOS decides the cell: covered area above the tolerance
// puts it in overlap, below full less the tolerance keeps it out of inside;
// a cell clear of the region's boundary is in both or in neither; a centre
// clear of the boundary is in centre exactly when GEOS puts it in the
// region. And inside within centre within overlap.
void CheckPositionsAgainstGeos(const Geos& geos, const PositionCase& c, int64_t ndiv) {
  const std::string what = model::Describe(c, ndiv);
  const Geos::Geometry region = geos.Region(c.outlines);
  ASSERT_NE(region, nullptr) << what;
  const Geos::Geometry boundary = geos.Own(GEOSBoundary_r(geos.Context(), region.get()));
  const Cover overlap = BuildCover(c, ContainmentMode::kOverlap, ndiv);
  const Cover centre = BuildCover(c, ContainmentMode::kCentre, ndiv);
  const Cover inside = BuildCover(c, ContainmentMode::kInside, ndiv);
  const UnitCells overlap_cells = UnitsOf(overlap);
  const UnitCells centre_cells = UnitsOf(centre);
  const UnitCells inside_cells = UnitsOf(inside);
  const double width = std::abs(c.extent.x1 - c.extent.x0) / static_cast<double>(ndiv);
  const double height = std::abs(c.extent.y1 - c.extent.y0) / static_cast<double>(ndiv);
  const double cell_area = width * height;
  const double area_tolerance = kCellTolerance * cell_area;
  const double distance_tolerance = kCellTolerance * std::min(width, height);
  for (int64_t i = 0; i < ndiv; ++i) {
    for (int64_t j = 0; j < ndiv; ++j) {
      const std::pair<int64_t, int64_t> cell{i, j};
      const auto row = static_cast<double>(i);
      const auto column = static_cast<double>(j);
      const Geos::Geometry square = geos.Rectangle(InPlane(c.extent, ndiv, row, column),
                                                   InPlane(c.extent, ndiv, row + 1, column + 1));
      const double area = geos.CoveredArea(region.get(), square.get());
      const auto where = [&] {
        return "cell " + std::to_string(i) + "," + std::to_string(j) + ", area " +
               std::to_string(area / cell_area) + ", " + what;
      };
      if (area > area_tolerance) {
        ASSERT_TRUE(overlap_cells.contains(cell)) << where();
      }
      if (area < cell_area - area_tolerance) {
        ASSERT_FALSE(inside_cells.contains(cell)) << where();
      }
      if (geos.Distance(square.get(), boundary.get()) > distance_tolerance) {
        const bool in_region = area > cell_area / 2;
        ASSERT_EQ(overlap_cells.contains(cell), in_region) << where();
        ASSERT_EQ(inside_cells.contains(cell), in_region) << where();
      }
      const Geos::Geometry middle = geos.PointAt(InPlane(c.extent, ndiv, row + 0.5, column + 0.5));
      if (geos.Distance(middle.get(), boundary.get()) > distance_tolerance) {
        ASSERT_EQ(centre_cells.contains(cell), geos.Holds(region.get(), middle.get())) << where();
      }
    }
  }
  EXPECT_TRUE(Combine(SetOperation::kDifference, inside, centre).codes.empty()) << what;
  EXPECT_TRUE(Combine(SetOperation::kDifference, centre, overlap).codes.empty()) << what;
}

TEST(ModesAgainstGeos, SeededRandomValidPositions) {
  constexpr int kCases = 300;
  const Geos geos;
  std::mt19937_64 random(4211);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 3 + static_cast<int64_t>(random() % 30);
    CheckPositionsAgainstGeos(geos, RandomValidPositions(random, ndiv), ndiv);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tessary
