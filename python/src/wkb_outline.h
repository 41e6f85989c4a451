// Outlines from well-known binary (WKB): Polygon, MultiPolygon and
// GeometryCollection, in either byte order, ISO (type + 1000 per extra
// dimension) or extended (flag bits for Z, M and an SRID) type codes. Points
// and lines have no area and add nothing; a Z or M value is read past.
#ifndef TESSARY_PYTHON_WKB_OUTLINE_H_
#define TESSARY_PYTHON_WKB_OUTLINE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cover.h"

namespace tessary::python {

// Adds the ring to `outline` as GeoJSON's reader does: a closing position
// equal to the first is dropped (the outline closes itself), and a ring of
// fewer than four positions once closed (no area) is left out.
void AddPolygonRing(Outline& outline, std::vector<Position>& ring);

// Appends one Outline for every polygon of the geometry to `outlines`.
// Throws CoverError with the reason and the byte offset for WKB that ends
// early, carries an unknown type or byte order, or nests collections more
// than 64 deep.
void ReadWkbOutlines(std::span<const uint8_t> wkb, std::vector<Outline>& outlines);

}  // namespace tessary::python

#endif  // TESSARY_PYTHON_WKB_OUTLINE_H_
