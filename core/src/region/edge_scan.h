// EdgeScan: the scan conversion of a polygon outline row by row, from the
// largest vertex row down, with a global edge table (GET: edges not reached
// yet) and an active edge table (AET: the edges crossing the current row,
// by ascending column).
//
// Each row's crossings are the columns of the active edges in order: an
// edge from (start_i, start_j) down to (end_i, end_j) takes part in the rows
// start_i .. end_i + 1, at the exact position rounded up to a whole column.
// Their number is even; paired first with second, third with fourth, they
// are the row's spans (even-odd rule).
//
// Cost: BuildGET sorts the edges once, O(E log E); a row costs O(active
// edges) to step, one merge when edges join it, and the order changes since
// the last row (edges that cross each other), never a pass over the whole
// table per exchange. Everything lives in one caller-supplied buffer of
// BufferBytes(length) bytes; nothing is allocated per edge or per row.
//
// Use, as the row loop of a region build:
//   scan.BuildGET(points, length, buffer, min_i, max_i);
//   for (int32_t row = max_i; !scan.Finished(); --row) {
//     scan.MoveJSortedToAET(row);
//     ... read scan.Active() ...
//     scan.AdvanceAET();
//     scan.JSortAET();
//   }
// or, taking the rows whose crossings do not change at once:
//   for (int32_t row = max_i; !scan.Finished();) {
//     scan.MoveJSortedToAET(row);
//     const int64_t rows = scan.SteadyRows(row);
//     ... rows row .. row - rows + 1 all cross at scan.Active() ...
//     scan.AdvanceRows(rows);
//     row -= rows;
//   }
#ifndef TESSARY_CORE_EDGE_SCAN_H_
#define TESSARY_CORE_EDGE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "tessary/qcreg.h"

namespace tessary {

class EdgeScan {
 public:
  // Bytes of the buffer for an outline of `length` vertices (the edge
  // records, then the AET's order, then its columns); aligned as operator
  // new aligns.
  static std::size_t BufferBytes(int32_t length);

  // Builds the GET of the outline's non-horizontal edges in `buffer` and
  // empties the AET. GET order: descending start row, then ascending start
  // column, then the edge built later (for a later vertex) first. min_i and
  // max_i become the smallest and largest vertex rows (INT32_MAX and
  // INT32_MIN without vertices). Any 32-bit vertices step without overflow.
  void BuildGET(const Point* points, int32_t length, void* buffer, int32_t& min_i, int32_t& max_i);

  // True when both tables are empty: no row is left.
  bool Finished() const { return get_ == nullptr && active_count_ == 0; }

  // Moves the GET edges that start at row i_to_move into the AET, each
  // before the active edges at or right of its column. Rows must be visited
  // one by one downward from max_i.
  void MoveJSortedToAET(int32_t i_to_move);

  // Counts every active edge down, drops the finished ones and steps the
  // others to the next row down.
  void AdvanceAET();

  // Restores the AET's order by ascending column after AdvanceAET; stable
  // (equal columns keep their order). O(active edges + exchanges).
  void JSortAET();

  // The rows from row i_scanned down (at least 1) whose crossings are those
  // of row i_scanned: while every active edge is vertical and no GET edge
  // joins. Call after MoveJSortedToAET(i_scanned).
  int64_t SteadyRows(int32_t i_scanned) const;

  // Moves on by `rows` rows, as many rounds of AdvanceAET and JSortAET do;
  // `rows` at most SteadyRows() of the current row.
  void AdvanceRows(int64_t rows);

  // The active edges of the current row, by ascending column.
  std::span<EdgeState* const> Active() const { return {active_, active_count_}; }

  // Their columns (each edge's j), kept beside them so that ordering and
  // reading a row never visit the edge records.
  std::span<const int32_t> ActiveColumns() const { return {columns_, active_count_}; }

 private:
  EdgeState* get_ = nullptr;
  EdgeState** active_ = nullptr;
  std::size_t active_capacity_ = 0;
  std::size_t active_count_ = 0;
  int32_t* columns_ = nullptr;
};

}  // namespace tessary

#endif  // TESSARY_CORE_EDGE_SCAN_H_
