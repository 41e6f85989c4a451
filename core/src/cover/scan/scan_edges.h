// The edges of a cover build and their exact columns.
//
// An edge joins two vertices of one ring; it is stored with its top end (the
// larger row) first. At a row h between its ends the edge's column is its
// exact position rounded up, as in the Region's scan. All arithmetic is in
// 64-bit integers: the row and column extents of an edge between 32-bit
// vertices are below 2^32, so (rows from the top) * (column extent) stays
// below 2^64.
#ifndef TESSARY_CORE_SCAN_EDGES_H_
#define TESSARY_CORE_SCAN_EDGES_H_

#include <algorithm>
#include <cstdint>

namespace tessary {

// 28 bytes an edge.
struct CoverEdge {
  int32_t top_row;
  int32_t top_column;
  int32_t bottom_row;
  int32_t bottom_column;
  uint32_t step_whole;  // Width() / Height(): whole columns per row
  uint32_t step_rest;   // Width() % Height()
  uint32_t outline;     // the outline the edge belongs to

  // Rows and columns spanned: below 2^32 between 32-bit vertices.
  uint32_t Height() const { return static_cast<uint32_t>(int64_t{top_row} - bottom_row); }
  uint32_t Width() const { return static_cast<uint32_t>(RightColumn() - LeftColumn()); }
  // The column shrinks from the top end to the bottom end.
  bool Leftward() const { return bottom_column < top_column; }
  bool Horizontal() const { return top_row == bottom_row; }
  int64_t LeftColumn() const { return std::min(top_column, bottom_column); }
  int64_t RightColumn() const { return std::max(top_column, bottom_column); }

  // Rows at which the scan reads the edge: bottom_row < h <= top_row.
  bool ActiveAt(int64_t h) const { return bottom_row < h && h <= top_row; }
};

// The edge from (i1, j1) to (i2, j2) of `outline`; the two must differ.
CoverEdge MakeCoverEdge(int64_t i1, int64_t j1, int64_t i2, int64_t j2, uint32_t outline);

// Steps an edge's rounded-up column row by row upward, from a row between
// its ends: two additions and a comparison per row.
class EdgeStepper {
 public:
  // At row h (bottom_row .. top_row) of a non-horizontal edge.
  EdgeStepper(const CoverEdge& edge, int64_t h) : edge_(&edge), height_(edge.Height()) {
    const uint64_t product = static_cast<uint64_t>(edge.top_row - h) * edge.Width();
    whole_ = static_cast<int64_t>(product / height_);
    rest_ = static_cast<int64_t>(product % height_);
  }

  int64_t Column() const { return edge_->Leftward() ? Column<true>() : Column<false>(); }

  // The same, for a caller that knows the edge's direction.
  template <bool kLeftward>
  int64_t Column() const {
    if constexpr (kLeftward) {
      return edge_->top_column - whole_;
    } else {
      return edge_->top_column + whole_ + (rest_ != 0 ? 1 : 0);
    }
  }

  // To the row above; the edge's top row must not be passed. Without a
  // branch: the borrow of the remainder comes with the slope's irregular
  // beat, which no predictor follows.
  void Up() {
    whole_ -= edge_->step_whole;
    rest_ -= edge_->step_rest;
    const int64_t borrow = rest_ < 0 ? 1 : 0;
    rest_ += height_ & -borrow;
    whole_ -= borrow;
  }

 private:
  const CoverEdge* edge_;
  int64_t height_;
  int64_t whole_;  // floor(distance from the top row * width / height)
  int64_t rest_;   // its remainder
};

// The edge's rounded-up column at row h (bottom_row .. top_row). O(1), one
// division.
inline int64_t ColumnAt(const CoverEdge& edge, int64_t h) { return EdgeStepper(edge, h).Column(); }

}  // namespace tessary

#endif  // TESSARY_CORE_SCAN_EDGES_H_
