// A second opinion on the exact containment modes from GEOS: for valid
// polygons (GEOS refuses self-crossing rings and spikes, which the plain
// area model covers), the area of each cell's square inside the region
// from GEOS's overlay, and the place of each cell's reference point, which
// lies just right of the centre, from GEOS's point-in-polygon test. Every
// positive piece of a cell here is far larger than GEOS's rounding.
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
#include "tessary/cover.h"

namespace tessary {
namespace {

using model::BuildCover;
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
  // The union of the outlines; every polygon must be valid.
  Geometry Region(const std::vector<Rings>& outlines) const {
    std::vector<GEOSGeometry*> polygons;
    for (const Rings& rings : outlines) {
      std::vector<std::vector<Point>> holes;
      for (size_t r = 1; r < rings.size(); ++r) holes.push_back(Points(rings[r]));
      polygons.push_back(Polygon(Points(rings[0]), holes));
      EXPECT_EQ(GEOSisValid_r(Context(), polygons.back()), 1);
    }
    return Own(GEOSUnaryUnion_r(Context(), MultiPolygon(polygons).get()));
  }

  double CoveredArea(const GEOSGeometry* region, int64_t i, int64_t j) const {
    const double x = static_cast<double>(j);
    const double y = static_cast<double>(i);
    const Geometry cell = Own(GEOSGeom_createRectangle_r(Context(), x, y, x + 1, y + 1));
    return Area(Own(GEOSIntersection_r(Context(), region, cell.get())).get());
  }

  bool Holds(const GEOSGeometry* region, double x, double y) const {
    const Geometry point = Own(GEOSGeom_createPointFromXY_r(Context(), x, y));
    return GEOSIntersects_r(Context(), region, point.get()) == 1;
  }

 private:
  // The ring's (x, y) = (column, row) points.
  static std::vector<Point> Points(const Ring& ring) {
    std::vector<Point> points;
    for (const Vertex& v : ring)
      points.push_back({static_cast<double>(v.j), static_cast<double>(v.i)});
    return points;
  }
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
      const double area = geos.CoveredArea(region.get(), i, j);
      if (area > kAreaTolerance) overlap.insert({i, j});
      if (area > 1 - kAreaTolerance) inside.insert({i, j});
      const double half = 0.5;
      if (geos.Holds(region.get(), static_cast<double>(j) + half + kReferenceShift,
                     static_cast<double>(i) + half)) {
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

}  // namespace
}  // namespace tessary
