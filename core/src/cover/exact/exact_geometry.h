// Exact predicates on the edges of integer outlines, for the containment
// modes that are defined by the geometry itself rather than by the scan.
//
// Coordinates are rows i (the y axis) and columns j (the x axis) of vertices
// in the 32-bit range; every predicate works in 128-bit integers, and the
// few products that need more in 256 bits, so no answer depends on rounding.
#ifndef TESSARY_CORE_EXACT_GEOMETRY_H_
#define TESSARY_CORE_EXACT_GEOMETRY_H_

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

namespace tessary {

using Wide = __int128;

// sign(a * b - c * d): -1, 0 or 1, exact for any operands below 2^126 in
// magnitude.
int CompareProducts(Wide a, Wide b, Wide c, Wide d);

// One edge of a ring, ordered so that (i0, j0) comes first by row, then by
// column. Edges of no length are never made.
struct ExactEdge {
  int64_t i0;
  int64_t j0;
  int64_t i1;
  int64_t j1;
  uint32_t outline;
};

ExactEdge MakeExactEdge(int64_t ia, int64_t ja, int64_t ib, int64_t jb, uint32_t outline);

// A closed box of grid units, rows top .. bottom and columns left ..
// right; empty when top > bottom. The builds keep one around each edge and
// around the edges of each outline in a block, so that what lies apart from
// it, or holds it whole, needs no predicate. 32 bits hold every vertex and
// every grid line; a box of positions far beyond the grid is cut short at
// kFar, no nearer than a cell beyond the largest grid.
struct GridBox {
  static constexpr int32_t kFar = std::numeric_limits<int32_t>::max();

  int32_t top;
  int32_t left;
  int32_t bottom;
  int32_t right;

  static constexpr GridBox Empty() { return {kFar, kFar, -kFar, -kFar}; }
  // The box of grid lines `top` .. `bottom` and `left` .. `right` of a block.
  static GridBox Lines(int64_t top, int64_t left, int64_t bottom, int64_t right) {
    return {static_cast<int32_t>(top), static_cast<int32_t>(left), static_cast<int32_t>(bottom),
            static_cast<int32_t>(right)};
  }
  GridBox Union(const GridBox& b) const {
    return {std::min(top, b.top), std::min(left, b.left), std::max(bottom, b.bottom),
            std::max(right, b.right)};
  }
  // A common point (none with an empty box).
  bool Meets(const GridBox& b) const {
    return top <= b.bottom && b.top <= bottom && left <= b.right && b.left <= right;
  }
  // Within the open interior of `square`.
  bool WithinOpen(const GridBox& square) const {
    return top > square.top && bottom < square.bottom && left > square.left && right < square.right;
  }
};

// The box of the edge's two ends.
inline GridBox BoxOf(const ExactEdge& e) {
  return GridBox::Lines(e.i0, std::min(e.j0, e.j1), e.i1, std::max(e.j0, e.j1));
}

// True when the edge meets the open square of side `size` whose first
// corner is (row, column).
bool CrossesOpenSquare(const ExactEdge& edge, int64_t row, int64_t column, int64_t size);

// Reference points. The point of a cell (i, j) lies just right of the
// cell's centre: (i + 1/2, j + 1/2 + d) for an infinitely small d > 0. No
// vertex and no horizontal edge lies on a half-integer row, so a point of
// that kind is never on an edge, and the edges that pass through the centre
// itself count as lying to its left.

// True when the edge crosses the row i + 1/2 at a column of at most
// j + 1/2: it lies left of the reference point of (i, j).
bool CrossesRowLeftOf(const ExactEdge& edge, int64_t i, int64_t j);

// The edges that separate the reference points of (i, ja) and (i, jb),
// ja < jb, on their row: those that cross it between the two.
bool CrossesRowBetween(const ExactEdge& edge, int64_t i, int64_t ja, int64_t jb);

// The edges that separate the reference points of (ia, j) and (ib, j),
// ia < ib, on the line just right of column j + 1/2: those that cross it
// strictly between the two rows.
bool CrossesColumnBetween(const ExactEdge& edge, int64_t j, int64_t ia, int64_t ib);

// For an edge that spans the band of rows i .. i + 1 (i0 <= i < i1): the
// columns of the unit cells of the band whose open squares it meets, first
// .. last (none when last < first), and the first column whose reference
// point lies right of the edge (the edges to the left of a reference point
// decide its parity).
struct BandCrossing {
  int64_t first;
  int64_t last;
  int64_t right_of;
};

// Steps band after band, from a band that the edge spans: a few additions a
// band.
class BandStepper {
 public:
  BandStepper(const ExactEdge& edge, int64_t band);
  BandCrossing Crossing() const {
    const int64_t top_ceil = top_q_ + (top_r_ != 0 ? 1 : 0);
    return {std::min(top_q_, bottom_.q), std::max(top_ceil, bottom_.Ceil()) - 1, middle_.Ceil()};
  }

  // To the band below, which the edge must span.
  void Next() {
    top_q_ = bottom_.q;
    top_r_ = bottom_.r;
    bottom_.Step();
    middle_.Step();
  }

 private:
  // q + r / d, 0 <= r < d, and what each band adds.
  struct Quotient {
    int64_t q;
    int64_t r;
    int64_t d;
    int64_t step_q;
    int64_t step_r;
    int64_t Ceil() const { return q + (r != 0 ? 1 : 0); }
    void Step() {
      r += step_r;
      const bool carry = r >= d;
      q += step_q + (carry ? 1 : 0);
      r -= carry ? d : 0;
    }
  };
  static Quotient Divide(Wide n, int64_t d, Wide step);

  // The column at the band's top row, top_q_ + top_r_ / bottom_.d: the
  // bottom row's of the band above.
  int64_t top_q_;
  int64_t top_r_;
  Quotient bottom_;  // the column at the band's bottom row
  Quotient middle_;  // at its middle, less 1/2
};

// For an edge that crosses column j + 1/2: the row r such that the edge
// separates the reference points of (r - 1, j) and (r, j); nothing for an
// edge that does not cross it.
std::optional<int64_t> ColumnCrossingRow(const ExactEdge& edge, int64_t j);

// The chords of a unit cell: edges that meet its open square, with the
// parity of the cell's reference point for each outline among them.
// Outlines without chords in the cell are taken to cover none of it.
template <typename Edge>
struct CellChordsOf {
  std::span<const Edge* const> edges;
  std::span<const uint32_t> outline_of;  // per edge: 0 .. outlines - 1
  std::span<const uint8_t> parities;     // per outline: 1 inside at the reference point
};
using CellChords = CellChordsOf<ExactEdge>;

// What is asked of a cell: that the region covers a positive area of it,
// or all of it but an area of zero.
enum class CellRule { kSomeArea, kAllArea };

// Decides cells, keeping its scratch space from one cell to the next.
class CellJudge {
 public:
  CellJudge();
  ~CellJudge();

  // Whether the region, the union over the chords' outlines of each
  // outline's even-odd set, covers the unit cell (row, column) by the rule.
  // Stops as soon as the answer is known; at worst O(k^3 log k) for k chords.
  bool Covered(int64_t row, int64_t column, const CellChords& chords, CellRule rule);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace tessary

#endif  // TESSARY_CORE_EXACT_GEOMETRY_H_
