/*
 * Generates random outlines in floating-point positions that favour awkward spots: on grid lines,
 * at cell centres, one double beside a line, and slightly outside the extent. An extent is picked
 * first, and its step per grid unit then places every coordinate. All choices come from the
 * caller's generator, in a fixed order, so the same generator state gives the same case.
 */
#include "position_cases.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace tessary::model {
namespace {

// Some extents run backwards on one or both axes, which makes the step negative; others are tiny
// or huge, to strain the scaling. The first has a step of 1, so positions equal grid coordinates.
Extent RandomExtent(std::mt19937_64& random, int64_t ndiv) {
  const double n = static_cast<double>(ndiv);
  const Extent extents[] = {
      {0, 0, n, n},
      {-180, -90, 180, 90},
      {180, -90, -180, 90},
      {-180, 90, 180, -90},
      {-2e-300, 1e-300, 3e-300, 7e-300},
      {-1e300, 1e300, 1e300, -1e300},
      {0.1, 0.2, 0.7, 1.3},
  };
  return extents[random() % std::size(extents)];
}

// One coordinate in the data's plane, from its origin and its step per grid
// unit.
double RandomCoordinate(std::mt19937_64& random, int64_t ndiv, double origin, double step) {
  // Ranges from -1 to ndiv + 1, so for ndiv 8 from -1 to 9: one line beyond the grid on either
  // side.
  const int64_t line = static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv + 3)) - 1;
  // Keeps the top 53 bits, as many as a double holds exactly, so the product can't round up to 1.
  const double fraction = static_cast<double>(random() >> 11) * 0x1p-53;  // [0, 1)
  const double beside = random() % 2 == 0 ? std::numeric_limits<double>::infinity()
                                          : -std::numeric_limits<double>::infinity();
  const double at_line = origin + static_cast<double>(line) * step;
  switch (random() % 4) {
    case 0:
      return at_line;
    case 1:
      return origin + (static_cast<double>(line) + 0.5) * step;
    case 2:
      return origin + (static_cast<double>(line) + fraction) * step;
    default:
      // The closest double above or below the line, where a rounding slip would change the cell.
      return std::nextafter(at_line, beside);
  }
}

PositionRing RandomRing(std::mt19937_64& random, int64_t ndiv, const Extent& extent) {
  const double n = static_cast<double>(ndiv);
  const double x_step = (extent.x1 - extent.x0) / n;
  const double y_step = (extent.y1 - extent.y0) / n;
  const size_t vertices = 3 + random() % 6;
  PositionRing ring;
  for (size_t v = 0; v < vertices; ++v) {
    Position p{RandomCoordinate(random, ndiv, extent.x0, x_step),
               RandomCoordinate(random, ndiv, extent.y0, y_step)};
    // The first vertex has no predecessor to copy from. Later ones have a chance of 1 in 8 each
    // for a spike, a shared x or a shared y; the last two give edges parallel to an axis.
    switch (v == 0 ? 0 : random() % 8) {
      case 1:
        if (v > 1) p = ring[v - 2];  // back along the last edge: a spike
        break;
      case 2:
        p.x = ring[v - 1].x;
        break;
      case 3:
        p.y = ring[v - 1].y;
        break;
      default:
        break;
    }
    ring.push_back(p);
  }
  return ring;
}

}  // namespace

PositionCase RandomRealOutlines(std::mt19937_64& random, int64_t ndiv) {
  PositionCase c;
  c.extent = RandomExtent(random, ndiv);
  c.outlines.resize(1 + random() % 3);
  for (PositionRings& rings : c.outlines) {
    const size_t ring_count = 1 + random() % 3;
    for (size_t r = 0; r < ring_count; ++r) rings.push_back(RandomRing(random, ndiv, c.extent));
  }
  return c;
}

std::string Describe(const PositionCase& c, int64_t ndiv) {
  char text[128];
  // %a prints doubles exactly in hexadecimal, so a failing case can be rebuilt bit for bit, even
  // where positions differ only in the last bit.
  std::snprintf(text, sizeof text, "ndiv %lld extent %a %a %a %a:", static_cast<long long>(ndiv),
                c.extent.x0, c.extent.y0, c.extent.x1, c.extent.y1);
  std::string description = text;
  for (const PositionRings& rings : c.outlines) {
    description += " {";
    for (const PositionRing& ring : rings) {
      description += " [";
      for (const Position& p : ring) {
        std::snprintf(text, sizeof text, " %a,%a", p.x, p.y);
        description += text;
      }
      description += " ]";
    }
    description += " }";
  }
  return description;
}

}  // namespace tessary::model
