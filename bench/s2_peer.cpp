#include "s2_peer.h"

#ifdef TESSARY_BENCH_WITH_S2

#include <s2/s2cell_id.h>
#include <s2/s2cell_union.h>
#include <s2/s2coords.h>
#include <s2/s2loop.h>
#include <s2/s2point.h>
#include <s2/s2polygon.h>
#include <s2/s2region_coverer.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tessary/grid.h"

namespace tessary::bench {
namespace {

constexpr int kFace = 0;

// The grid point (column x, row y) of the placed grid on the sphere.
S2Point SpherePointOf(double x, double y, const S2Placement& placement, int32_t ndiv) {
  const double cell = std::ldexp(1.0, -placement.level);
  const double s = (placement.i + x / ndiv) * cell;
  const double t = (placement.j + y / ndiv) * cell;
  return S2::FaceUVtoXYZ(kFace, S2::STtoUV(s), S2::STtoUV(t)).Normalize();
}

struct GridPosition {
  double x, y;
};

// A point of face 0 in the placed grid's units.
GridPosition GridPositionOf(const S2Point& point, const S2Placement& placement, int32_t ndiv) {
  double u = 0, v = 0;
  S2::FaceXYZtoUV(kFace, point, &u, &v);
  const double cells = std::ldexp(1.0, placement.level);
  return {(S2::UVtoST(u) * cells - placement.i) * ndiv,
          (S2::UVtoST(v) * cells - placement.j) * ndiv};
}

std::vector<S2Point> SpherePointsOf(const Shape& shape, const S2Placement& placement) {
  std::vector<S2Point> points;
  for (const Point& p : shape.points) {
    points.push_back(SpherePointOf(p.j, p.i, placement, shape.ndiv));
  }
  return points;
}

}  // namespace

bool S2Available() { return true; }

S2Placement DeepPlacement(int32_t ndiv) {
  const int level = S2CellId::kMaxLevel - Grid(ndiv).Quits();
  // Three tenths of the way along either axis: off the middle lines.
  const auto index = static_cast<uint32_t>((uint64_t{3} << level) / 10);
  return {level, index, index};
}

double MidpointDeviation(const Shape& shape, const S2Placement& placement) {
  const std::vector<S2Point> points = SpherePointsOf(shape, placement);
  double deviation = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::size_t next = (k + 1) % points.size();
    const GridPosition geodesic =
        GridPositionOf((points[k] + points[next]).Normalize(), placement, shape.ndiv);
    const double x = (static_cast<double>(shape.points[k].j) + shape.points[next].j) / 2;
    const double y = (static_cast<double>(shape.points[k].i) + shape.points[next].i) / 2;
    deviation = std::max(deviation, std::hypot(geodesic.x - x, geodesic.y - y));
  }
  return deviation;
}

std::optional<S2Covering> S2Cover(const Shape& shape, const S2Placement& placement, int max_cells) {
  auto loop = std::make_unique<S2Loop>(SpherePointsOf(shape, placement), S2Debug::DISABLE);
  if (!loop->IsValid()) return std::nullopt;
  loop->Normalize();  // the side of the smaller area, whichever way the ring runs
  const S2Polygon polygon(std::move(loop), S2Debug::DISABLE);
  const int nquits = Grid(shape.ndiv).Quits();
  S2RegionCoverer::Options options;
  options.set_max_cells(max_cells);
  options.set_min_level(placement.level);
  options.set_max_level(placement.level + nquits);
  S2RegionCoverer coverer(options);
  const S2CellUnion covering = coverer.GetCovering(polygon);
  S2Covering result;
  result.cells = covering.size();
  for (const S2CellId id : covering) {
    int leaf_i = 0, leaf_j = 0;
    const int face = id.ToFaceIJOrientation(&leaf_i, &leaf_j, nullptr);
    const int depth = id.level() - placement.level;  // levels below the grid's cell
    const auto i = static_cast<uint32_t>(leaf_i) >> (S2CellId::kMaxLevel - id.level());
    const auto j = static_cast<uint32_t>(leaf_j) >> (S2CellId::kMaxLevel - id.level());
    if (face != kFace || i >> depth != placement.i || j >> depth != placement.j) {
      result.outside_area += uint64_t{1} << (2 * (nquits - depth));
      continue;
    }
    // S2's i runs along s, the grid's columns; j along t, its rows.
    result.codes.push_back(
        CellCode::FromCell(j - (placement.j << depth), i - (placement.i << depth), depth));
  }
  return result;
}

}  // namespace tessary::bench

#else  // without S2

namespace tessary::bench {

bool S2Available() { return false; }
S2Placement DeepPlacement(int32_t) { return {}; }
double MidpointDeviation(const Shape&, const S2Placement&) { return 0; }
std::optional<S2Covering> S2Cover(const Shape&, const S2Placement&, int) { return std::nullopt; }

}  // namespace tessary::bench

#endif
