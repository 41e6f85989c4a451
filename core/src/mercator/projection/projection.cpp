// The spherical Web Mercator projection and its world square.
#include <algorithm>
#include <cmath>
#include <string>

#include "tessary/cover_error.h"
#include "tessary/web_mercator.h"

namespace tessary::web_mercator {
namespace {

constexpr double kDegreesToRadians = kPi / 180;
constexpr double kRadiansToDegrees = 180 / kPi;

}  // namespace

Position Project(Position lonlat) {
  const double x = (kEarthRadius * lonlat.x) * kDegreesToRadians;
  // Beyond the limit the formula leaves the square (and at the poles and past
  // them it has no value at all): such latitudes are the limit.
  if (lonlat.y >= kMaxLatitude) return {x, kHalfWorld};
  if (lonlat.y <= -kMaxLatitude) return {x, -kHalfWorld};
  const double y = kEarthRadius * std::atanh(std::sin(lonlat.y * kDegreesToRadians));
  return {x, std::clamp(y, -kHalfWorld, kHalfWorld)};
}

Position Unproject(Position xy) {
  return {(xy.x / kEarthRadius) * kRadiansToDegrees,
          (kPi / 2 - 2 * std::atan(std::exp(-xy.y / kEarthRadius))) * kRadiansToDegrees};
}

Extent WorldExtent() { return Extent{-kHalfWorld, kHalfWorld, kHalfWorld, -kHalfWorld}; }

Grid GridOfZoom(int zoom) {
  if (zoom < 0 || zoom > kMaxZoom) {
    throw CoverError("zoom " + std::to_string(zoom) + " is not in 0 .. " +
                     std::to_string(kMaxZoom));
  }
  return Grid::OfQuits(zoom);
}

Position LonLatOfGridPoint(int64_t x, int64_t y, int zoom) {
  const double longitude = std::ldexp(static_cast<double>(x), -zoom) * 360 - 180;
  const double latitude =
      std::atan(std::sinh(kPi * (1 - std::ldexp(static_cast<double>(y), 1 - zoom)))) *
      kRadiansToDegrees;
  return {longitude, latitude};
}

}  // namespace tessary::web_mercator
