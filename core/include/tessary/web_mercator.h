// The Web Mercator tile grid: longitudes and latitudes projected onto the
// spherical Mercator plane, the square of the world divided into 2^zoom
// tiles a side, north at row 0, and the tiles' (x, y, z) names and
// quadkeys.
//
//   const tessary::Position ring[] = {{2.2, 48.8}, {2.5, 48.8}, {2.5, 49.0}};
//   tessary::Outline paris;
//   tessary::web_mercator::AddPolygon({{ring}}, paris);  // projects, splits at ±180
//   tessary::CoverOptions options;
//   options.grid = tessary::web_mercator::GridOfZoom(12);
//   options.extent = tessary::web_mercator::WorldExtent();
//   options.mode = tessary::ContainmentMode::kOverlap;
//   tessary::MakeCover({&paris, 1}, options, cover);  // exact, in the projected plane
//
// Projection. Each vertex is projected once, in binary64 doubles, as
//   x = (R * longitude) * d2r
//   y = R * atanh(sin(latitude * d2r))
// with R = 6378137, d2r the double pi / 180 (pi the double nearest pi) and
// sin and atanh those of the C library (the platform's; glibc's are within
// an ulp of the true values, not always the nearest double). Each step is
// one double operation in that order, without fused multiply-adds (ISO C++
// mode keeps them apart). atanh(sin(phi)) is ln(tan(pi / 4 + phi / 2)), the
// textbook form, as a function; it is taken for its doubles: the equator is
// exactly y = 0 (the tangent's form puts it 7e-10 m south, into the tiles
// below) and a latitude and its opposite give opposite y. y is then clamped
// to [-pi R, pi R]: latitudes at or beyond the Mercator limit
// (85.0511287798066 degrees, where y reaches pi R) become that limit, and so
// do the poles. The cover is then exact for the polygon of the projected
// vertices, its edges straight in the projected plane, as tile tools draw
// them.
//
// The antimeridian (AddPolygon). Two neighbouring vertices of a ring whose
// longitudes differ by more than 180 degrees are joined across ±180, the
// short way round, as RFC 7946 asks of its writers. The ring is unwrapped
// (longitudes made continuous) and a vertex is inserted where each such edge
// meets the antimeridian: its y found in doubles by one linear
// interpolation in the projected plane, the only rounding besides the
// projection; its x exactly ±pi R. Each copy of the world that the
// unwrapped ring reaches is then covered shifted into the world's square,
// every piece ending at the same inserted vertices on both sides, so the
// halves meet exactly. A ring that touches ±180 without jumping is covered
// where it lies: a polygon up to 180 from the east covers nothing west of
// -180, since touching is no overlap.
//
// Poles. A ring that crosses the antimeridian an odd number of times (its
// unwrapped end one world away from its start) encloses a pole: it is closed
// along the clamped latitude limit, y = pi R or -pi R, back to its start.
// The pole is that of the hemisphere of the ring's mean latitude (north on a
// tie): rings are combined by the even-odd rule elsewhere, so their
// orientation says nothing here either. A ring that goes down to the pole
// itself along ±180 (Antarctica's outline, say) reaches the same limit by
// clamping.
#ifndef TESSARY_CORE_WEB_MERCATOR_H_
#define TESSARY_CORE_WEB_MERCATOR_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tessary/cell_code.h"
#include "tessary/cover.h"
#include "tessary/grid.h"

namespace tessary::web_mercator {

inline constexpr double kEarthRadius = 6378137.0;
inline constexpr double kPi = 3.141592653589793;
// pi R, rounded once: half the world's width, and the y of the latitude
// limit. Twice it, the world's width, is exact.
inline constexpr double kHalfWorld = kPi * kEarthRadius;
inline constexpr double kMaxLatitude = 85.0511287798066;
inline constexpr int kMaxZoom = CellCode::kMaxLevel;

// A position of longitude x and latitude y, in degrees, projected as the
// head says. Both must be finite; latitudes beyond ±90 clamp like the rest.
Position Project(Position lonlat);

// The longitude and latitude of a projected position: longitude
// (x / R) * r2d, latitude (pi / 2 - 2 atan(exp(-y / R))) * r2d, r2d the
// double 180 / pi. Not the exact inverse of Project: within a few ulps.
Position Unproject(Position xy);

// The world's square in the projected plane, north at row 0:
// (-pi R, pi R) to (pi R, -pi R).
Extent WorldExtent();

// The grid of 2^zoom tiles a side; throws CoverError unless zoom lies in
// 0 .. kMaxZoom.
Grid GridOfZoom(int zoom);

// A tile: column x and row y (north at row 0) of zoom z, both in
// 0 .. 2^z - 1.
struct Tile {
  uint32_t x = 0;
  uint32_t y = 0;
  int z = 0;

  friend bool operator==(const Tile&, const Tile&) = default;
};

// Whether z lies in 0 .. kMaxZoom and x and y below 2^z.
bool IsValidTile(const Tile& tile);

// The code of the tile's cell, of level z; its quits are the tile's quadkey
// digits. Throws CoverError for an invalid tile.
CellCode CellOfTile(const Tile& tile);

// The tile of a valid code: x its column, y its row, z its level.
Tile TileOfCell(CellCode code);

// The quadkey: one digit 0-3 a zoom level, 2 * (bit of y) + (bit of x), top
// level first; the empty text at zoom 0. Throws CoverError for an invalid
// tile.
std::string QuadkeyOf(const Tile& tile);

// The tile of a quadkey of 0 .. kMaxZoom digits 0-3; nothing otherwise.
std::optional<Tile> TileOfQuadkey(std::string_view quadkey);

// The longitude and latitude of the tile grid's point at column x, row y of
// zoom z (0 .. 2^z each, z in 0 .. kMaxZoom): longitude x / 2^z * 360 - 180,
// exact; latitude atan(sinh(pi (1 - 2 y / 2^z))) in degrees.
Position LonLatOfGridPoint(int64_t x, int64_t y, int zoom);

// Adds the polygon of `rings` (longitude, latitude positions, each ring
// closed by the edge back to its first position; a last position equal to
// the first adds nothing) to `outline` in the projected plane, as the head
// says: every ring projected, split at the antimeridian into the world's
// square, closed along the latitude limit around a pole. The rings combine
// with the outline's others by even-odd. Rings of fewer than three
// positions add nothing. Positions must be finite (CoverError).
void AddPolygon(std::span<const std::span<const Position>> rings, Outline& outline);

// The outline of projected positions of an outline of longitude, latitude
// positions, all its rings one polygon (AddPolygon).
Outline ProjectOutline(const Outline& lonlat);

}  // namespace tessary::web_mercator

#endif  // TESSARY_CORE_WEB_MERCATOR_H_
