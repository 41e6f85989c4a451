// The square grid that covers are made on, and the quadtree above it.
//
//   const tessary::Grid grid(100);  // 100 x 100 unit cells
//   grid.Quits();                   // 7: a unit cell's code has 7 quits
//   grid.Side();                    // 128: the quadtree's cells per side
//
// Layout. A grid of `divisions` (1 .. kMaxDivisions) has the unit cells at
// rows and columns 0 .. divisions - 1. The quadtree above it has
// Side() = 2^Quits() cells per side, Quits() the smallest n with
// 2^n >= divisions: the root (the code of 0 quits) is the square of Side()
// cells, each quit halves it, and a unit cell is a code of Quits() quits.
// Cells of the quadtree at rows or columns from `divisions` on lie outside
// the grid; no cover holds them. Two grids are the same when their
// divisions are.
//
// Grid is a plain value: any divisions can be held, IsValid() tells whether
// the library takes them, and the covers and the algebra refuse an invalid
// grid with a CoverError. Every operation is O(1).
#ifndef TESSARY_CORE_GRID_H_
#define TESSARY_CORE_GRID_H_

#include <bit>
#include <cstdint>

#include "tessary/cell_code.h"

namespace tessary {

// Largest grid: 2^30 divisions per side, codes of at most 30 quits.
inline constexpr int64_t kMaxDivisions = int64_t{1} << CellCode::kMaxLevel;

class Grid {
 public:
  // Quits of a unit cell of a grid of `divisions`: the smallest n with
  // 2^n >= divisions, 0 for divisions of 1 or less.
  static constexpr int QuitsFor(int64_t divisions) {
    return divisions <= 1 ? 0 : std::bit_width(static_cast<uint64_t>(divisions - 1));
  }

  // The grid of 2^quits divisions, quits 0 .. CellCode::kMaxLevel: the whole
  // quadtree of that many quits.
  static constexpr Grid OfQuits(int quits) { return Grid(int64_t{1} << quits); }

  // No divisions: not valid; set one before use.
  constexpr Grid() = default;
  constexpr explicit Grid(int64_t divisions) : divisions_(divisions) {}

  constexpr int64_t Divisions() const { return divisions_; }
  constexpr int Quits() const { return QuitsFor(divisions_); }
  // The quadtree's cells per side: 2^Quits(), for a valid grid.
  constexpr int64_t Side() const { return int64_t{1} << Quits(); }
  // Divisions 1 .. kMaxDivisions.
  constexpr bool IsValid() const { return divisions_ >= 1 && divisions_ <= kMaxDivisions; }

  friend constexpr bool operator==(Grid, Grid) = default;

 private:
  int64_t divisions_ = 0;
};

}  // namespace tessary

#endif  // TESSARY_CORE_GRID_H_
