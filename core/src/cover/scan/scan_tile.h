// One tile of a cover build: a square block of at most 64 x 64 cells whose
// rows are scanned one by one into bit masks.
//
// Membership of a cell by the Region's rule, per outline: the sorted
// crossings of a row are paired first with second and so on; a pair (l, r)
// gives the cells l .. r - 1, or l - 1 and l when l == r. Equivalently cell
// j belongs when the number of crossings <= j is odd, or when some pair of
// equal crossings c, c gives it as c - 1 or c. With n crossings below c and
// m crossings at c, such a pair exists exactly when m >= 2 + (n mod 2).
//
// The tile needs, per outline, the parity at its first cell (row r0, column
// c0: the number of crossings <= c0 in row r0) and the outline's edges that
// come near; from there each row's parity at c0 follows from the edges that
// pass column c0 + 1/2 between two rows and the horizontal edges across it,
// so edges further away never need to be looked at.
#ifndef TESSARY_CORE_SCAN_TILE_H_
#define TESSARY_CORE_SCAN_TILE_H_

#include <array>
#include <cstdint>

#include "cover/code_output.h"
#include "cover/scan/scan_edges.h"
#include "cover/tile_blocks.h"
#include "tessary/cell_code.h"

namespace tessary {

class TileSweep {
 public:
  // Starts the tile of side `size` (1 .. 64) at row r0, column c0, with no
  // cell set; rows from `row_limit` and columns from `column_limit` on are
  // outside the grid and never set. One sweep takes tile after tile, each
  // outline of one finished before the next tile starts.
  void Start(int64_t r0, int64_t c0, int size, int64_t row_limit, int64_t column_limit);

  // Adds the cells of one outline: AddEdge for every edge of the outline
  // that reaches columns c0 .. c0 + size in the tile's rows or crosses
  // column c0 + 1/2 between two of them (more do no harm), O(size) each;
  // then FinishOutline with the outline's parity at (r0, c0), O(size).
  void AddEdge(const CoverEdge& edge);
  void FinishOutline(bool parity);

  // Sets every cell of the tile that lies in the grid.
  void FillAll();

  using Content = TileBlocks::Content;

  // Whether all of the tile's cells are set, none or some; readies
  // EmitBlocks. O(size).
  Content Summarize() { return blocks_.Summarize(rows_, size_); }

  // Sends the largest blocks of set cells, in ascending order, to `output`
  // (which must hold nothing); first_cell is the code of the tile's first
  // cell (r0, c0) at the grid's finest level. The tile must be mixed, so
  // that no block of its own size or larger is sent. O(size + blocks).
  void EmitBlocks(CellCode first_cell, CodeOutput& output) const {
    static_assert(kMostBlockCodes <= cover_internal::SinkBatcher::kRoomCodes);
    blocks_.Emit(rows_, first_cell, output);
  }

  const TileRows& Rows() const { return rows_; }
  int Size() const { return size_; }
  int ScannedRows() const { return scanned_rows_; }

 private:
  template <bool kLeftward>
  void AddSloped(const CoverEdge& edge, int64_t lo, int64_t hi);
  void AddCrossing(int row, int64_t column);
  void AddVertical(int64_t first_row, int64_t last_row, int64_t column);
  // FinishOutline where some pair of equal crossings may give cells; bit r
  // of `bases`: the parity at c0 in row r.
  void FinishWithPairs(uint64_t bases);

  int64_t r0_ = 0;
  int64_t c0_ = 0;
  int size_ = 0;
  int scanned_rows_ = 0;  // rows inside the grid
  uint64_t columns_ = 0;  // mask of the columns inside the grid

  TileRows rows_{};
  // Per outline, per row: crossings at each column toggled (parity), their
  // parity from c0 + 1 up to each column (bit k: of the crossings at c0 + 1
  // .. c0 + k), and counted to three (once, twice, three times or more).
  struct RowCrossings {
    uint64_t toggles;
    uint64_t odd_after_first;
    uint64_t once;
    uint64_t twice;
    uint64_t thrice;
  };
  std::array<RowCrossings, kTileBits> crossings_{};  // all zero between outlines
  bool repeated_ = false;  // some column of a row inside the tile crossed twice
  // Per outline, one bit per row: crossings at column c0 + size counted to
  // three, and the rows whose parity at c0 differs from the row below's.
  uint64_t right_once_ = 0;
  uint64_t right_twice_ = 0;
  uint64_t right_thrice_ = 0;
  uint64_t parity_flips_ = 0;
  TileBlocks blocks_;
};

}  // namespace tessary

#endif  // TESSARY_CORE_SCAN_TILE_H_
