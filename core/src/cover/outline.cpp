/*
 * Keeps the rings of an outline end to end in one array, of grid vertices or of positions, with
 * ring_ends_ holding the running count at which each ring ends. The first non-empty ring of
 * positions turns the vertices stored so far into positions, and vertex rings added later are
 * converted on the way in.
 */
#include <stdexcept>
#include <string>

#include "tessary/cover.h"

namespace tessary {
namespace {

// The column j comes first and the row i second.
Position PositionOf(const Vertex& v) {
  return {static_cast<double>(v.j), static_cast<double>(v.i)};
}

void CheckRingIndex(uint64_t r, uint64_t rings) {
  if (r >= rings) {
    throw std::out_of_range("Outline: ring " + std::to_string(r) + " of an outline of " +
                            std::to_string(rings) + " rings");
  }
}

}  // namespace

void Outline::AddRing(std::span<const Vertex> ring) {
  if (HoldsPositions()) {
    for (const Vertex& v : ring) positions_.push_back(PositionOf(v));
    ring_ends_.push_back(positions_.size());
    return;
  }
  vertices_.insert(vertices_.end(), ring.begin(), ring.end());
  ring_ends_.push_back(vertices_.size());
}

void Outline::AddRing(std::span<const Position> ring) {
  // An empty ring repeats the last end and converts nothing.
  if (ring.empty()) {
    ring_ends_.push_back(VertexCount());
    return;
  }
  if (!HoldsPositions()) {
    positions_.reserve(vertices_.size() + ring.size());
    // One position for each vertex, in order, so the ends in ring_ends_ stay valid.
    for (const Vertex& v : vertices_) positions_.push_back(PositionOf(v));
    vertices_ = {};
  }
  positions_.insert(positions_.end(), ring.begin(), ring.end());
  ring_ends_.push_back(positions_.size());
}

std::span<const Vertex> Outline::Ring(uint64_t r) const {
  CheckRingIndex(r, RingCount());
  if (HoldsPositions()) throw std::logic_error("Outline::Ring: the outline holds positions");
  // Rings of 4 and 3 vertices have ends 4 and 7, so ring 1 begins at 4 and has 3.
  const uint64_t begin = r == 0 ? 0 : ring_ends_[r - 1];
  return std::span<const Vertex>(vertices_).subspan(begin, ring_ends_[r] - begin);
}

std::span<const Position> Outline::PositionRing(uint64_t r) const {
  CheckRingIndex(r, RingCount());
  // Without vertices every ring is empty, and reads as such here too.
  if (!HoldsPositions() && VertexCount() > 0) {
    throw std::logic_error("Outline::PositionRing: the outline holds grid points");
  }
  const uint64_t begin = r == 0 ? 0 : ring_ends_[r - 1];
  return std::span<const Position>(positions_).subspan(begin, ring_ends_[r] - begin);
}

}  // namespace tessary
