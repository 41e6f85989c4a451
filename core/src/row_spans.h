// RowSpans: the column spans of each row a region build has scanned, wrapped
// to the grid, with the number of merging passes the build had made before
// each row. It is what the build keeps instead of a growing cell list; the
// list is made from it when the build ends (block_cover.h).
//
// Rows are scanned from top_row downward, one BeginRow .. EndRow each. A
// row's spans are kept sorted and joined, so a query costs O(log spans).
#ifndef TESSARY_CORE_ROW_SPANS_H_
#define TESSARY_CORE_ROW_SPANS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

class RowSpans {
 public:
  // Rows below top_row, columns wrapped to 0 .. 2^nquits - 1 (nquits 1-31).
  RowSpans(int32_t top_row, int16_t nquits);

  // Starts the next row down; passes_before is the number of merging passes
  // made before its cells were added.
  void BeginRow(int64_t passes_before);

  // Adds the columns j1 .. j2 (either order, both included) to the row,
  // keeping their low nquits bits as cell codes do.
  void AddSpan(int64_t j1, int64_t j2);

  // Sorts and joins the row's spans.
  void EndRow();

  int64_t Side() const { return side_; }

  // True when the row was scanned and the columns first .. last all belong
  // to it.
  bool Covers(int64_t row, int64_t first, int64_t last) const;

  // True when some column of first .. last belongs to the row.
  bool Touches(int64_t row, int64_t first, int64_t last) const;

  // True when the row was scanned.
  bool Scanned(int64_t row) const;

  // Passes made before the row's cells were added; the row must be scanned.
  int64_t PassesBefore(int64_t row) const;

  // The lowest and highest scanned rows; lowest > highest when none.
  int64_t LowestRow() const { return int64_t{top_row_} - static_cast<int64_t>(row_begin_.size()) + 1; }
  int64_t HighestRow() const { return top_row_; }

 private:
  struct Span {
    int64_t first;
    int64_t last;
  };

  // Position of the row in the per-row arrays, top row first.
  std::size_t RowIndex(int64_t row) const { return static_cast<std::size_t>(top_row_ - row); }
  // The row's spans as [begin, end) of spans_.
  const Span* RowBegin(std::size_t index) const;
  const Span* RowEnd(std::size_t index) const;
  // The first span of the row that ends at or after column.
  const Span* FirstEndingAtOrAfter(std::size_t index, int64_t column) const;

  int32_t top_row_;
  int64_t side_;
  std::vector<Span> spans_;
  std::vector<std::size_t> row_begin_;
  std::vector<int64_t> passes_before_;
};

#endif  // TESSARY_CORE_ROW_SPANS_H_
