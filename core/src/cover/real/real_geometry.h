// Exact predicates on the edges of outlines of positions (doubles in the
// data's plane), for the cover builds of real coordinates.
//
// Grid units. An extent maps x to the column u = (x - x0) N / (x1 - x0) and
// y to the row v = (y - y0) N / (y1 - y0), N the grid's divisions; both are
// exact rationals. Every predicate is the sign of a polynomial in the grid
// units of an edge's two ends and in grid lines k / 2 (rows or columns and
// their middles), so it is evaluated twice at most: first on balls (ball.h),
// the grid units of each end rounded and carried with a proven radius; and,
// when the ball holds zero, exactly, on the scaled units U = u |x1 - x0| =
// (x - x0) N sign(x1 - x0), which are dyadic rationals (dyadic.h), with the
// grid line k / 2 at k |x1 - x0| / 2 (the same polynomial, both sides
// multiplied by the cell sizes, which are positive). Neither path rounds a
// decision: the first answers only when its ball proves the sign, and the
// second is exact. A floor or ceiling of a crossing is the integer where a
// monotone sign test changes, found from a rounded estimate and confirmed (or
// corrected) by such tests at that integer and its neighbour.
//
// Reference points. Parity is read at the point (r + a + s d^2, c + b + d)
// of the cell at row r, column c, for infinitely small d > 0: a = b = 1/2,
// s = +1 (just right of and below the centre) for the centre and area rules,
// a = b = 0, s = -1 (just right of and above the cell's first corner) for
// the scan's rule. No edge passes through such a point: an edge through
// (r + a, c + b) itself counts as lying to its left, and a horizontal edge on
// row r + a lies above it for s = +1 and below for s = -1. For the scan
// this reads the parity of the crossings of row line r rounded up to at most
// c, with the edges that span the row line as the scan takes them
// (v_min < r <= v_max).
#ifndef TESSARY_CORE_REAL_GEOMETRY_H_
#define TESSARY_CORE_REAL_GEOMETRY_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cover/exact/exact_geometry.h"
#include "cover/real/ball.h"
#include "cover/real/dyadic.h"
#include "tessary/cover.h"

namespace tessary::real_internal {

// One axis of the extent: the data's values to grid units.
class AxisMap {
 public:
  // The axis from `origin` (grid line 0) to `end` (grid line ndiv); they
  // must differ.
  AxisMap(double origin, double end, int64_t ndiv);

  // The grid units of `value`, as a ball.
  Ball Grid(double value) const;
  // Those units times Cell(), exactly.
  Dyadic Scaled(double value) const;
  // |end - origin|, exactly: grid line k lies at k Cell() in scaled units.
  const Dyadic& Cell() const { return cell_; }
  // The order of two values' grid units: -1, 0 or 1.
  int Order(double a, double b) const;

 private:
  Ball origin_ball_;
  Ball scale_;  // ndiv / (end - origin)
  bool increasing_;
  Dyadic origin_exact_;
  Dyadic factor_;  // ndiv, negated when end < origin
  Dyadic cell_;
};

// One edge, its ends ordered by row, then by column; never of no length.
struct RealEdge {
  Position first;
  Position second;
  Ball u0, v0;  // grid units of `first`: column u, row v
  Ball u1, v1;  // of `second`
  Ball slope;   // (u1 - u0) / (v1 - v0); uncertain for a horizontal edge
  bool horizontal;
  uint32_t outline;
};

// Which rule the reference points serve.
enum class Sampling { kCentre, kScanCorner };

class RealGeometry {
 public:
  using Edge = RealEdge;

  RealGeometry(const Extent& extent, int64_t ndiv, Sampling sampling);

  // Every edge of the rings that enclose something, outline by outline.
  std::vector<RealEdge> CollectEdges(std::span<const Outline> outlines) const;

  // True when the edge meets the open square of side `size` whose first
  // corner is (row, column).
  bool CrossesOpenSquare(const RealEdge& edge, int64_t row, int64_t column, int64_t size) const;

  // A box that holds the edge: its ends' balls rounded out to grid lines
  // (to GridBox::kFar for a ball that is not finite or lies that far out).
  GridBox BoxOf(const RealEdge& edge) const;

  // The edges that may change the parity of a block's reference points: for
  // the centre, those that meet its open square; for the scan corner, those
  // that meet the square one cell larger on every side, which also holds
  // every crossing that could make a pair of equal crossings reach in.
  bool MeetsBlock(const RealEdge& edge, int64_t row, int64_t column, int64_t size) const;

  // The edge crosses the reference row of row i left of the reference point
  // of (i, j).
  bool CrossesRowLeftOf(const RealEdge& edge, int64_t i, int64_t j) const;
  // It separates the reference points of (i, ja) and (i, jb), ja < jb, on
  // their row.
  bool CrossesRowBetween(const RealEdge& edge, int64_t i, int64_t ja, int64_t jb) const;
  // It separates those of (ia, j) and (ib, j), ia < ib, on their column.
  bool CrossesColumnBetween(const RealEdge& edge, int64_t j, int64_t ia, int64_t ib) const;
  // The row r such that it separates the reference points of (r - 1, j) and
  // (r, j), for an edge that crosses their column (clamped to -2 .. the
  // grid's side + 2); nothing for one that does not.
  std::optional<int64_t> ColumnCrossingRow(const RealEdge& edge, int64_t j) const;

  // The tile rows at which a sweep looks at the edge: the bands whose open
  // interior it meets (centre), or the row lines it spans (scan corner).
  struct Bands {
    int64_t first;
    int64_t end;
  };
  Bands BandsOf(const RealEdge& edge) const;
  // The grid column line that a vertical edge from row line to row line
  // lies on exactly, for the centre's sampling (the scan's pairs need every
  // crossing): such an edge meets no open square and lies left of the
  // reference points of every band it spans from its own column on.
  std::optional<int64_t> BorderColumn(const RealEdge& edge) const;

  // Steps band after band from one of BandsOf's rows, as the sweep expects
  // of a stepper: at each, the columns of the unit cells whose open squares
  // the edge meets there (only with `chords`; else none), and the first
  // column whose reference point lies right of the edge (a large value when
  // the edge does not cross the reference row). Within the edge's rows its
  // column is one fused multiply-add from a midpoint and a slope, with one
  // error bound for all of them; a floor that bound cannot settle is found
  // by the exact tests.
  class Stepper {
   public:
    Stepper(const RealGeometry& geometry, const RealEdge& edge, int64_t band, bool chords);
    BandCrossing Crossing();
    void Next() { ++band_; }

   private:
    struct FloorAndCeil {
      int64_t floor;
      int64_t ceil;
    };
    // The edge's column at the row `halves` / 2, as a ball.
    Ball ColumnAt(int64_t halves) const;
    FloorAndCeil AtLine(int64_t k) const;

    const RealGeometry& geometry_;
    const RealEdge& edge_;
    int64_t band_;
    bool chords_;
    Bands bands_;
    bool vertical_;  // the column is u0 at every row, exactly
    double error_;   // of ColumnAt within the edge's rows
    // The floor and ceiling at the row line below the last band looked at,
    // the next band's top.
    std::optional<FloorAndCeil> below_;
    int64_t below_band_ = 0;
  };
  Stepper StepperAt(const RealEdge& edge, int64_t band, bool chords) const {
    return Stepper(*this, edge, band, chords);
  }

  // Whether some chord of one outline lies on a line that no other chord of
  // that outline shares: such an outline covers part of the cell and leaves
  // part of it.
  bool OnOneLine(const RealEdge& x, const RealEdge& y) const;

  // Scratch space of Covered, kept from cell to cell so that judging one
  // allocates nothing once its lists have grown.
  class Judge {
   public:
    Judge();
    ~Judge();

   private:
    friend class RealGeometry;
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
  };

  // Whether the region of the chords covers the unit cell (row, column) by
  // the rule; chords may end inside the cell. Exact; at worst O(k^3 log k)
  // for k chords.
  bool Covered(Judge& judge, int64_t row, int64_t column, const CellChordsOf<RealEdge>& chords,
               CellRule rule) const;

  // Exact scaled coordinates of an edge's ends.
  struct ExactEnds {
    Dyadic u0, v0, u1, v1;
  };
  ExactEnds Exact(const RealEdge& edge) const;
  const Dyadic& ColumnCell() const { return columns_.Cell(); }
  const Dyadic& RowCell() const { return rows_.Cell(); }

 private:
  // Halves of grid units of the reference row of row i, and of the
  // reference column of column j.
  int64_t RowHalves(int64_t i) const { return 2 * i + offset_; }
  int64_t ColumnHalves(int64_t j) const { return 2 * j + offset_; }

  bool SpansReferenceRow(const RealEdge& edge, int64_t i) const;
  bool CrossesReferenceColumn(const RealEdge& edge, int64_t j) const;
  // sign(u(t) - c) for the edge's column u(t) at the row t = row_halves / 2
  // and c = column_halves / 2; the edge must not be horizontal.
  int RowSide(const RealEdge& edge, int64_t row_halves, int64_t column_halves) const;
  // sign(v(c) - t) for the edge's row at the column c, against the row t;
  // the edge must not be vertical.
  int ColumnSide(const RealEdge& edge, int64_t column_halves, int64_t row_halves) const;
  // Where the edge crosses the reference column of j against the reference
  // row of y: -1 above it, 1 below.
  int CompareColumnCrossing(const RealEdge& edge, int64_t j, int64_t y) const;
  // sign(end - k / 2) of an end's column (or row).
  int EndColumnSide(const RealEdge& edge, bool second, int64_t column_halves) const;
  int EndRowSide(const RealEdge& edge, bool second, int64_t row_halves) const;
  // Which side of the edge's line the end of `other` lies on.
  int SideOfEnd(const RealEdge& edge, const RealEdge& other, bool second) const;

  // floor and ceiling of the edge's column at the row line k (which it
  // must span), and of an end's column; clamped to -2 .. side + 2.
  int64_t FloorAtRow(const RealEdge& edge, int64_t k) const;
  int64_t CeilAtRow(const RealEdge& edge, int64_t k) const;
  int64_t FloorOfEnd(const RealEdge& edge, bool second) const;
  int64_t CeilOfEnd(const RealEdge& edge, bool second) const;

  // n within -2 .. side + 2, the range that every floor and ceiling here
  // keeps to (beyond it no tile can tell them apart).
  int64_t Clamped(int64_t n) const;
  // floor(x) and ceil(x) (clamped) of the exact value whose ball is x, where
  // side(c) is the exact sign of that value less c: from the ball where it
  // settles them, else from the sign tests.
  template <typename Side>
  int64_t Floor(const Ball& x, Side side) const;
  template <typename Side>
  int64_t Ceil(const Ball& x, Side side) const;

  // The least integer n in lo .. hi with at_most(n) true, for at_most
  // false then true as n grows (hi when none), starting from `guess`.
  template <typename AtMost>
  int64_t LeastWhere(double guess, AtMost at_most) const;

  AxisMap columns_;
  AxisMap rows_;
  int64_t side_;   // the quadtree's cells per side
  int offset_;     // 1: reference points at the middles; 0: at the lines
  int row_nudge_;  // s: +1 below the reference row, -1 above it
};

// The outlines as grid points, when every position maps exactly onto one
// (data aligned with the grid, or integers under the grid's own extent)
// within the 32-bit range: the same polygons, which the integer builds
// cover; nothing otherwise. Stops at the first position that does not.
std::optional<std::vector<Outline>> GridPointOutlines(std::span<const Outline> outlines,
                                                      const Extent& extent, int64_t ndiv);

}  // namespace tessary::real_internal

#endif  // TESSARY_CORE_REAL_GEOMETRY_H_
