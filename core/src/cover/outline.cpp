#include <stdexcept>
#include <string>

#include "tessary/cover.h"

namespace tessary {

void Outline::AddRing(std::span<const Vertex> ring) {
  vertices_.insert(vertices_.end(), ring.begin(), ring.end());
  ring_ends_.push_back(vertices_.size());
}

std::span<const Vertex> Outline::Ring(uint64_t r) const {
  if (r >= RingCount()) {
    throw std::out_of_range("Outline::Ring: ring " + std::to_string(r) + " of an outline of " +
                            std::to_string(RingCount()) + " rings");
  }
  const uint64_t begin = r == 0 ? 0 : ring_ends_[r - 1];
  return std::span<const Vertex>(vertices_).subspan(begin, ring_ends_[r] - begin);
}

}  // namespace tessary
