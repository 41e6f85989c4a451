// Polygons of longitudes and latitudes in the projected plane: each ring
// unwrapped across the antimeridian, cut there, closed around a pole when it
// winds round one, and every copy of the world it reaches shifted into the
// world's square (web_mercator.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "tessary/cover_error.h"
#include "tessary/web_mercator.h"

namespace tessary::web_mercator {
namespace {

constexpr double kWorld = 2 * kHalfWorld;  // exact: twice a double

// A vertex of an unwrapped ring: its position in the frame of its own copy
// of the world (x within [-pi R, pi R] for longitudes within ±180), and that
// copy's number, 0 for the ring's first vertex, one more for each eastward
// crossing of the antimeridian.
struct WorldVertex {
  double x;
  double y;
  int64_t world;
};

// -1, 0 or 1: the copy of the world that the edge from longitude `from` to
// `to` moves into, the short way round.
int64_t WorldStep(double from, double to) {
  const double step = to - from;
  return step > 180 ? -1 : step < -180 ? 1 : 0;
}

// Where the edge from `a` into the next copy east (`east` true) or west meets
// the antimeridian: x exactly on the border of a's copy, y interpolated in
// doubles between the two ends' distances from it.
WorldVertex SeamVertex(const Position& a, const Position& b, int64_t world, bool east) {
  const double border = east ? kHalfWorld : -kHalfWorld;
  const double before = std::abs(border - a.x);
  const double after = std::abs(-border - b.x);
  const double t = before + after > 0 ? std::clamp(before / (before + after), 0.0, 1.0) : 0.0;
  return {border, a.y + t * (b.y - a.y), world};
}

// The ring's projected vertices without a closing repeat of the first.
std::vector<Position> ProjectedRing(std::span<const Position> ring) {
  std::vector<Position> projected;
  projected.reserve(ring.size());
  for (const Position& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      throw CoverError("a longitude or latitude is not finite");
    }
    projected.push_back(Project(p));
  }
  if (projected.size() > 1 && ring.front() == ring.back()) projected.pop_back();
  return projected;
}

// The pole's y for a ring that winds round one: that of the hemisphere of
// its mean latitude, north on a tie.
double PoleOf(std::span<const Position> ring) {
  double sum = 0;
  for (const Position& p : ring) sum += p.y;
  return sum >= 0 ? kHalfWorld : -kHalfWorld;
}

// The ring unwrapped, with a vertex on the antimeridian wherever an edge
// crosses it, and, when it winds round a pole, the way back to its start
// along the latitude limit.
std::vector<WorldVertex> UnwrappedRing(std::span<const Position> ring) {
  const std::vector<Position> projected = ProjectedRing(ring);
  const std::size_t n = projected.size();
  std::vector<WorldVertex> out;
  if (n < 3) return out;
  out.reserve(n + 8);
  int64_t world = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t next = k + 1 == n ? 0 : k + 1;
    out.push_back({projected[k].x, projected[k].y, world});
    const int64_t step = WorldStep(ring[k].x, ring[next].x);
    if (step != 0) out.push_back(SeamVertex(projected[k], projected[next], world, step > 0));
    world += step;
  }
  // `world` is now the copy in which the ring comes back to its start.
  if (world != 0) {
    const double pole = PoleOf(ring);
    const double start_x = projected[0].x;
    out.push_back({start_x, projected[0].y, world});
    out.push_back({start_x, pole, world});
    for (int64_t w = world; w != 0; w += world > 0 ? -1 : 1) {
      out.push_back({world > 0 ? -kHalfWorld : kHalfWorld, pole, w});
    }
    out.push_back({start_x, pole, 0});
  }
  return out;
}

// Appends the copy of the unwrapped ring shifted so that copy `world` lies in
// the world's square. Vertices of the other copies land outside it, on the
// same side whatever the rounding of the shift (the border is a double), so
// the cells inside see only this copy's part of the ring.
void AddWorldCopy(std::span<const WorldVertex> ring, int64_t world, std::vector<Position>& ring_out,
                  Outline& outline) {
  ring_out.clear();
  for (const WorldVertex& v : ring) {
    const int64_t shift = v.world - world;
    ring_out.push_back({shift == 0 ? v.x : v.x + static_cast<double>(shift) * kWorld, v.y});
  }
  outline.AddRing(ring_out);
}

}  // namespace

void AddPolygon(std::span<const std::span<const Position>> rings, Outline& outline) {
  std::vector<Position> ring_out;
  for (const std::span<const Position> ring : rings) {
    const std::vector<WorldVertex> unwrapped = UnwrappedRing(ring);
    if (unwrapped.empty()) continue;
    const auto [least, greatest] = std::minmax_element(
        unwrapped.begin(), unwrapped.end(),
        [](const WorldVertex& a, const WorldVertex& b) { return a.world < b.world; });
    for (int64_t world = least->world; world <= greatest->world; ++world) {
      AddWorldCopy(unwrapped, world, ring_out, outline);
    }
  }
}

Outline ProjectOutline(const Outline& lonlat) {
  std::vector<std::vector<Position>> copies;  // rings of grid points, as positions
  std::vector<std::span<const Position>> rings;
  for (uint64_t r = 0; r < lonlat.RingCount(); ++r) {
    if (lonlat.HoldsPositions()) {
      rings.push_back(lonlat.PositionRing(r));
      continue;
    }
    std::vector<Position>& copy = copies.emplace_back();
    for (const Vertex& v : lonlat.Ring(r)) {
      copy.push_back({static_cast<double>(v.j), static_cast<double>(v.i)});
    }
  }
  for (const std::vector<Position>& copy : copies) rings.emplace_back(copy);
  Outline projected;
  AddPolygon(rings, projected);
  return projected;
}

}  // namespace tessary::web_mercator
