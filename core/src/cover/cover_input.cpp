/*
 * Refuses input that the builds cannot work on, by throwing a CoverError whose text names the
 * offending value, and answers small questions about input that has passed. CheckCoverInput has to
 * run first, since the arithmetic in RingEncloses counts on the 32-bit range it enforces. The
 * tests go from the options to the outlines, so the walk over every vertex comes last and the
 * first failure is the one reported. Nothing here keeps state or changes the input.
 */
#include "cover/cover_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "tessary/cover_error.h"

namespace tessary {
namespace {

constexpr size_t kMinRingVertices = 3;

// A double as the shortest text that reads back as the same value.
std::string NumberText(double value) {
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // the conversion cannot run out of room and its error code needs no look.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), written.ptr);
}

std::string ExtentText(const Extent& e) {
  return NumberText(e.x0) + "," + NumberText(e.y0) + "," + NumberText(e.x1) + "," +
         NumberText(e.y1);
}

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// True when every vertex of the ring lies on the line through its first
// vertex and the first vertex apart from it.
bool AllOnOneLine(std::span<const Vertex> ring) {
  // Needs a ring of at least one vertex; RingEncloses tests the size first.
  const Vertex& a = ring[0];
  const Vertex* b = nullptr;
  for (const Vertex& v : ring) {
    // Repeats of the first vertex give no direction; if all are repeats, b stays null and the ring
    // counts as one line.
    if (v.i == a.i && v.j == a.j) continue;
    if (b == nullptr) {
      b = &v;
      continue;
    }
    // With 32-bit coordinates each difference fits in 64 bits, but a product can reach about 2^64,
    // hence the wider type. For a = (0, 0) and b = (2, 2), vertex (5, 5) gives 10 - 10 = 0, while
    // (5, 6) gives 12 - 10 = 2 and ends the search.
    const __int128 cross = static_cast<__int128>(b->i - a.i) * (v.j - a.j) -
                           static_cast<__int128>(b->j - a.j) * (v.i - a.i);
    if (cross != 0) return false;
  }
  return true;
}

std::string RingName(size_t o, uint64_t r) {
  return "outline " + std::to_string(o) + ", ring " + std::to_string(r);
}

void CheckPositions(const Outline& outline, size_t o) {
  for (uint64_t r = 0; r < outline.RingCount(); ++r) {
    for (const Position& p : outline.PositionRing(r)) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        throw CoverError(RingName(o, r) + ": position (" + NumberText(p.x) + ", " +
                         NumberText(p.y) + ") is not a finite number");
      }
    }
  }
}

void CheckExtent(const Extent& e) {
  // This comes before the equality tests because a NaN equals nothing and would pass them. An
  // extent with x0 > x1 or y0 > y1 is accepted.
  for (const double value : {e.x0, e.y0, e.x1, e.y1}) {
    if (!std::isfinite(value)) {
      throw CoverError("extent " + ExtentText(e) + " holds a value that is not a finite number");
    }
  }
  if (e.x0 == e.x1) throw CoverError("extent " + ExtentText(e) + " has zero width (x0 == x1)");
  if (e.y0 == e.y1) throw CoverError("extent " + ExtentText(e) + " has zero height (y0 == y1)");
}

void CheckVertices(std::span<const Outline> outlines) {
  for (size_t o = 0; o < outlines.size(); ++o) {
    // Positions need only be finite; the 32-bit range binds integer vertices alone.
    if (outlines[o].HoldsPositions()) {
      CheckPositions(outlines[o], o);
      continue;
    }
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      for (const Vertex& v : outlines[o].Ring(r)) {
        if (!FitsInt32(v.i) || !FitsInt32(v.j)) {
          throw CoverError(RingName(o, r) + ": vertex (" + std::to_string(v.i) + ", " +
                           std::to_string(v.j) + ") lies outside the 32-bit range");
        }
      }
    }
  }
}

}  // namespace

void CheckCoverInput(std::span<const Outline> outlines, const CoverOptions& options) {
  cover_internal::CheckGrid(options.grid);
  if (options.threads < 0) {
    throw CoverError("threads " + std::to_string(options.threads) + " is negative");
  }
  // ForEachEdge hands on outline indices as uint32_t, so a larger count would wrap.
  if (outlines.size() > std::numeric_limits<uint32_t>::max()) {
    throw CoverError("more than 2^32 - 1 outlines");
  }
  if (options.extent) CheckExtent(*options.extent);
  CheckVertices(outlines);
}

bool NeedsRealBuild(std::span<const Outline> outlines, const CoverOptions& options) {
  if (options.extent) return true;
  return std::any_of(outlines.begin(), outlines.end(),
                     [](const Outline& outline) { return outline.HoldsPositions(); });
}

Extent ExtentOrGrid(const CoverOptions& options) {
  if (options.extent) return *options.extent;
  const auto n = static_cast<double>(options.grid.Divisions());
  return {0, 0, n, n};
}

bool RingEncloses(std::span<const Vertex> ring) {
  return ring.size() >= kMinRingVertices && !AllOnOneLine(ring);
}

uint64_t VertexCount(std::span<const Outline> outlines) {
  // Rings that enclose nothing count too, which makes this an upper bound on the edges that
  // CollectEdges reserves for.
  uint64_t vertices = 0;
  for (const Outline& outline : outlines) vertices += outline.VertexCount();
  return vertices;
}

}  // namespace tessary
