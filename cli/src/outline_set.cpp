/*
 * Keeps the running totals of an outline set as rings are added, decides whether a ring is kept,
 * and turns the totals into messages and a grid size. The AddRing overloads feed the counts and,
 * for grid vertices, max_coordinate, from which SmallestGridHolding later derives the grid.
 * RepairRing counts repairs in the InputRepairs it is given, and WarnOfRepairs prints those of the
 * set through RepairSummary.
 */
#include "outline_set.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <string>

#include "input_source.h"

namespace tessary {

void OutlineSet::AddRing(Outline& outline, std::span<const Vertex> ring) {
  outline.AddRing(ring);
  vertices += ring.size();
  ++rings;
  for (const Vertex& v : ring) {
    // One bound serves rows and columns alike, as the grid has the same number of both. It may be
    // negative when every vertex has a negative row and column.
    const int64_t larger = std::max(v.i, v.j);
    if (!max_coordinate || larger > *max_coordinate) max_coordinate = larger;
  }
}

// Leaves max_coordinate alone, so a set holding only positions gets 1 from SmallestGridHolding.
void OutlineSet::AddRing(Outline& outline, std::span<const Position> ring) {
  outline.AddRing(ring);
  vertices += ring.size();
  ++rings;
}

RingRepair RepairRing(std::size_t count, bool closed, bool strict, InputRepairs& repairs) {
  constexpr std::size_t kLeastRingPositions = 4;  // a triangle and its closing position
  // Three positions pass when unclosed (3 + 1 = 4) but not when closed. Tested before closure, so
  // a short unclosed ring counts once, as short.
  if (count + (closed ? 0 : 1) < kLeastRingPositions) {
    if (strict) {
      return {false,
              "a ring of at least four positions, not " + std::to_string(count) + " (--strict)"};
    }
    ++repairs.short_rings;
    return {false, std::nullopt};
  }
  if (!closed) {
    if (strict) return {false, "a closed ring, whose last position is its first (--strict)"};
    ++repairs.unclosed_rings;
  }
  return {true, std::nullopt};
}

namespace {

// A double in the shortest form that reads back the same.
std::string ShortestForm(double value) {
  char text[32];
  // to_chars writes no terminating null, so the string is built from the end pointer it returns.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::string OutsideTheGridRefusal(const Vertex& v, const std::optional<int64_t>& ndiv) {
  const std::string grid = ndiv ? "the grid of " + std::to_string(*ndiv) +
                                      ", rows and columns 0 to " + std::to_string(*ndiv)
                                : "the grid, which starts at row and column 0";
  return "row " + std::to_string(v.i) + ", column " + std::to_string(v.j) + " lies outside " +
         grid + " (--strict)";
}

std::string OutsideTheGridRefusal(const Position& p, const Extent& extent) {
  return "x " + ShortestForm(p.x) + ", y " + ShortestForm(p.y) +
         " lies outside the grid's extent, x " + ShortestForm(extent.x0) + " to " +
         ShortestForm(extent.x1) + " and y " + ShortestForm(extent.y0) + " to " +
         ShortestForm(extent.y1) + " (--strict)";
}

namespace {

// "1 ring" or "3 rings" and so on.
std::string Counted(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string RepairSummary(const InputRepairs& repairs, int64_t ndiv) {
  std::string summary;
  const auto add = [&summary](uint64_t count, const std::string& text) {
    // Skipping zero counts keeps the summary empty when nothing was repaired, which WarnOfRepairs
    // tests for.
    if (count == 0) return;
    if (!summary.empty()) summary += ", ";
    summary += text;
  };
  add(repairs.short_rings,
      Counted(repairs.short_rings, "ring", "rings") + " of fewer than four positions left out");
  add(repairs.unclosed_rings,
      Counted(repairs.unclosed_rings, "unclosed ring", "unclosed rings") + " closed");
  add(repairs.outside_vertices, Counted(repairs.outside_vertices, "vertex", "vertices") +
                                    " outside the grid of " + std::to_string(ndiv) + " clipped");
  return summary;
}

void WarnOfRepairs(const OutlineSet& set, std::string_view source_name, int64_t ndiv) {
  const std::string summary = RepairSummary(set.repairs, ndiv);
  if (summary.empty()) return;
  // The precision bounds the name, since a string_view need not end in a null.
  std::fprintf(stderr, "tessary: warning: %.*s: %s\n", static_cast<int>(source_name.size()),
               source_name.data(), summary.c_str());
}

std::optional<int64_t> SmallestGridHolding(const OutlineSet& set) {
  // Handling negatives here also keeps them from the unsigned cast below.
  if (!set.max_coordinate || *set.max_coordinate < 0) return 1;
  if (*set.max_coordinate >= kMaxDivisions) return std::nullopt;
  // Rows count from 0, hence the + 1: a largest coordinate of 63 gives 64, while 64 gives
  // bit_ceil(65) = 128.
  return static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(*set.max_coordinate) + 1));
}

int64_t SmallestGridOrRefuse(const OutlineSet& set, std::string_view source_name) {
  const std::optional<int64_t> smallest = SmallestGridHolding(set);
  if (!smallest) {
    // max_coordinate has a value here, because SmallestGridHolding returns 1 without one.
    throw InputError(std::string(source_name) + ": the vertices reach row or column " +
                     std::to_string(*set.max_coordinate) + ", beyond the largest grid of " +
                     std::to_string(kMaxDivisions) + "; give --ndiv to clip to a smaller grid");
  }
  return *smallest;
}

}  // namespace tessary
