#include "s2_peer.h"

#ifdef TESSARY_BENCH_WITH_S2

#include <s2/s2cell_id.h>
#include <s2/s2cell_union.h>
#include <s2/s2coords.h>
#include <s2/s2error.h>
#include <s2/s2loop.h>
#include <s2/s2point.h>
#include <s2/s2polygon.h>
#include <s2/s2region_coverer.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// A point of face 0 in the placed grid's units.
GridPosition GridPositionOf(const S2Point& point, const S2Placement& placement, int32_t ndiv) {
  double u = 0, v = 0;
  S2::FaceXYZtoUV(kFace, point, &u, &v);
  const double cells = std::ldexp(1.0, placement.level);
  return {(S2::UVtoST(u) * cells - placement.i) * ndiv,
          (S2::UVtoST(v) * cells - placement.j) * ndiv};
}

S2Point SpherePointOf(const GridPosition& p, const S2Placement& placement, int32_t ndiv) {
  return SpherePointOf(p.x, p.y, placement, ndiv);
}

GridPosition Between(const GridPosition& a, const GridPosition& b, double fraction) {
  return {a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction};
}

// The stray of the geodesic from a to b: the distance of its midpoint from
// the middle of the straight edge, in grid units.
double StrayOf(const GridPosition& a, const GridPosition& b, const S2Placement& placement,
               int32_t ndiv) {
  const S2Point middle =
      (SpherePointOf(a, placement, ndiv) + SpherePointOf(b, placement, ndiv)).Normalize();
  const GridPosition geodesic = GridPositionOf(middle, placement, ndiv);
  const GridPosition straight = Between(a, b, 0.5);
  return std::hypot(geodesic.x - straight.x, geodesic.y - straight.y);
}

// The largest stray of the edge from a to b cut into `pieces` equal pieces.
double StrayOfPieces(const GridPosition& a, const GridPosition& b, int64_t pieces,
                     const S2Placement& placement, int32_t ndiv) {
  double stray = 0;
  for (int64_t k = 0; k < pieces; ++k) {
    const double from = static_cast<double>(k) / static_cast<double>(pieces);
    const double to = static_cast<double>(k + 1) / static_cast<double>(pieces);
    stray = std::max(stray, StrayOf(Between(a, b, from), Between(a, b, to), placement, ndiv));
  }
  return stray;
}

// The ring's loop on the sphere, unchecked.
std::unique_ptr<S2Loop> LoopOf(const S2Ring& ring, int32_t ndiv, const S2Placement& placement) {
  std::vector<S2Point> points;
  for (const GridPosition& p : ring.points) points.push_back(SpherePointOf(p, placement, ndiv));
  return std::make_unique<S2Loop>(points, S2Debug::DISABLE);
}

}  // namespace

bool S2Available() { return true; }

S2Placement DeepPlacement(int32_t ndiv) {
  const int level = S2CellId::kMaxLevel - Grid(ndiv).Quits();
  // Three tenths of the way along either axis: off the middle lines.
  const auto index = static_cast<uint32_t>((uint64_t{3} << level) / 10);
  return {level, index, index};
}

S2Ring S2RingOf(const std::vector<Point>& points, int32_t ndiv, const S2Placement& placement,
                double max_stray) {
  S2Ring ring;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Point& from = points[k];
    const Point& to = points[(k + 1) % points.size()];
    const GridPosition a{static_cast<double>(from.j), static_cast<double>(from.i)};
    const GridPosition b{static_cast<double>(to.j), static_cast<double>(to.i)};
    if (a.x == b.x && a.y == b.y) continue;  // a repeated vertex: no edge
    // A piece's stray goes with the square of its length: a first guess,
    // raised by a quarter until it holds.
    int64_t pieces = 1;
    if (max_stray > 0) {
      pieces = std::max<int64_t>(
          1,
          static_cast<int64_t>(std::ceil(std::sqrt(StrayOf(a, b, placement, ndiv) / max_stray))));
      while (StrayOfPieces(a, b, pieces, placement, ndiv) > max_stray) {
        pieces += pieces / 4 + 1;
      }
    }
    ring.stray = std::max(ring.stray, StrayOfPieces(a, b, pieces, placement, ndiv));
    for (int64_t p = 0; p < pieces; ++p) {
      ring.points.push_back(Between(a, b, static_cast<double>(p) / static_cast<double>(pieces)));
    }
  }
  return ring;
}

std::optional<S2Covering> S2Cover(const S2Ring& ring, int32_t ndiv, const S2Placement& placement,
                                  int max_cells) {
  std::unique_ptr<S2Loop> loop = LoopOf(ring, ndiv, placement);
  S2Covering result;
  S2Error error;
  if (loop->FindValidationError(&error)) {
    result.invalid = error.text();
    return result;
  }
  loop->Normalize();  // the side of the smaller area, whichever way the ring runs
  const S2Polygon polygon(std::move(loop), S2Debug::DISABLE);
  const int nquits = Grid(ndiv).Quits();
  S2RegionCoverer::Options options;
  options.set_max_cells(max_cells);
  options.set_min_level(placement.level);
  options.set_max_level(placement.level + nquits);
  S2RegionCoverer coverer(options);
  const S2CellUnion covering = coverer.GetCovering(polygon);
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

std::optional<S2LevelCells> S2LevelCover(const std::vector<S2Ring>& rings, int32_t ndiv,
                                         const S2Placement& placement) {
  S2LevelCells result;
  S2Error error;
  std::vector<std::unique_ptr<S2Loop>> loops;
  for (const S2Ring& ring : rings) {
    loops.push_back(LoopOf(ring, ndiv, placement));
    if (loops.back()->FindValidationError(&error)) {
      result.invalid = error.text();
      return result;
    }
    loops.back()->Normalize();  // each loop the side of its smaller area, shell or hole
  }
  const S2Polygon polygon(std::move(loops), S2Debug::DISABLE);
  if (polygon.FindValidationError(&error)) {
    result.invalid = error.text();
    return result;
  }
  const int level = placement.level + Grid(ndiv).Quits();
  S2RegionCoverer::Options options;
  options.set_max_cells(std::numeric_limits<int>::max());
  options.set_min_level(level);
  options.set_max_level(level);
  S2RegionCoverer coverer(options);
  result.cells = coverer.GetCovering(polygon).size();
  return result;
}

}  // namespace tessary::bench

#else  // without S2

namespace tessary::bench {

bool S2Available() { return false; }
S2Placement DeepPlacement(int32_t) { return {}; }
S2Ring S2RingOf(const std::vector<Point>&, int32_t, const S2Placement&, double) { return {}; }
std::optional<S2Covering> S2Cover(const S2Ring&, int32_t, const S2Placement&, int) {
  return std::nullopt;
}
std::optional<S2LevelCells> S2LevelCover(const std::vector<S2Ring>&, int32_t, const S2Placement&) {
  return std::nullopt;
}
}  // namespace tessary::bench

#endif
