#include "cover/real/real_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "tessary/grid.h"

namespace tessary::real_internal {
namespace {

constexpr int64_t kClampMargin = 2;
// A column beyond every tile: no reference point lies right of such an edge.
constexpr int64_t kNever = int64_t{1} << 40;
constexpr double kLargestExactFloor = 0x1p52;

int Compare(double a, double b) { return (a > b) - (a < b); }

template <typename T>
T Number(int64_t k);
template <>
Ball Number<Ball>(int64_t k) {
  return {static_cast<double>(k), 0};  // |k| < 2^40: exact
}
template <>
Dyadic Number<Dyadic>(int64_t k) {
  return Dyadic(k);
}

// The ends of an edge and the cell sizes in one number type: grid units on
// balls (cells of 1), scaled units exactly.
template <typename T>
struct EndsOf {
  T u0, v0, u1, v1;
  T cu, cv;
};

EndsOf<Ball> BallEnds(const RealEdge& e) {
  return {e.u0, e.v0, e.u1, e.v1, Number<Ball>(1), Number<Ball>(1)};
}

// floor(x) for |x| < 2^52, without a call into the maths library.
int64_t FloorOf(double x) {
  const auto truncated = static_cast<int64_t>(x);
  return truncated - (static_cast<double>(truncated) > x ? 1 : 0);
}

// The least and greatest values of two balls.
struct BallSpan {
  double low;
  double high;
};

BallSpan SpanOf(const Ball& a, const Ball& b) {
  return {std::min(a.mid - a.rad, b.mid - b.rad), std::max(a.mid + a.rad, b.mid + b.rad)};
}

// A ball's radius grown so that its ends, rounded, still enclose it.
double Padded(const Ball& x) {
  return x.rad * (1 + 4 * Ball::kUnit) + 4 * Ball::kUnit * std::fabs(x.mid) + Ball::kTiny;
}

// floor(x) for every value of the ball, when they share it.
[[gnu::always_inline]] inline std::optional<int64_t> CertainFloor(const Ball& x) {
  if (!(std::fabs(x.mid) < kLargestExactFloor)) return std::nullopt;
  if (x.rad == 0) return FloorOf(x.mid);
  if (!(x.rad < 0.25)) return std::nullopt;
  const double pad = Padded(x);
  const int64_t low = FloorOf(x.mid - pad);
  if (low != FloorOf(x.mid + pad)) return std::nullopt;
  return low;
}

// floor(x) and ceil(x) for every value of the ball, when they share them.
[[gnu::always_inline]] inline std::optional<std::pair<int64_t, int64_t>> CertainFloorAndCeil(
    const Ball& x) {
  if (!(std::fabs(x.mid) < kLargestExactFloor)) return std::nullopt;
  if (x.rad == 0) {
    const int64_t floor = FloorOf(x.mid);
    return std::pair{floor, floor + (static_cast<double>(floor) != x.mid ? 1 : 0)};
  }
  if (!(x.rad < 0.25)) return std::nullopt;
  const double pad = Padded(x);
  const double low = x.mid - pad;
  const int64_t floor = FloorOf(low);
  // Strictly between two integers: the floor and the next one.
  if (static_cast<double>(floor) == low || floor != FloorOf(x.mid + pad)) return std::nullopt;
  return std::pair{floor, floor + 1};
}

// The strip walk of one cell below runs twice at most: on balls, where a
// comparison that its balls cannot settle gives up (Uncertain), and then
// exactly, on dyadic rationals, where every comparison is settled.
struct Uncertain {};

int SignOf(const Dyadic& value) { return value.Sign(); }
int SignOf(const Ball& value) {
  const std::optional<int> sign = value.CertainSign();
  if (!sign) throw Uncertain{};
  return *sign;
}

template <typename T>
int CompareValues(const T& a, const T& b) {
  return SignOf(a - b);
}

// A fraction num / den, den > 0.
template <typename T>
struct Fraction {
  T num;
  T den;
};

template <typename T>
Fraction<T> Whole(const T& value) {
  return {value, Number<T>(1)};
}

template <typename T>
Fraction<T> Normalized(const T& num, const T& den) {
  if (SignOf(den) < 0) return {Number<T>(0) - num, Number<T>(0) - den};
  return {num, den};
}

template <typename T>
int Compare(const Fraction<T>& a, const Fraction<T>& b) {
  return CompareValues(a.num * b.den, b.num * a.den);
}

template <typename T>
Fraction<T> Middle(const Fraction<T>& a, const Fraction<T>& b) {
  return {a.num * b.den + b.num * a.den, Number<T>(2) * a.den * b.den};
}

// A chord, ordered by row (v0 <= v1), with its exact kind and its edge,
// whose positions tell exactly which chords share an end or are the same
// segment (a border of two outlines).
template <typename T>
struct CellChord {
  T u0, v0, u1, v1;
  uint32_t outline;
  bool horizontal;
  bool vertical;
  const RealEdge* edge;
  size_t segment;  // the first chord of the same segment
};

// False when the balls of two edges' rows or columns lie apart: they cannot
// cross.
bool RangesMayMeet(const RealEdge& a, const RealEdge& b) {
  const BallSpan a_rows = SpanOf(a.v0, a.v1), b_rows = SpanOf(b.v0, b.v1);
  const BallSpan a_columns = SpanOf(a.u0, a.u1), b_columns = SpanOf(b.u0, b.u1);
  return !(a_rows.high < b_rows.low || b_rows.high < a_rows.low || a_columns.high < b_columns.low ||
           b_columns.high < a_columns.low);
}

bool ShareAnEnd(const RealEdge& a, const RealEdge& b) {
  return a.first == b.first || a.first == b.second || a.second == b.first || a.second == b.second;
}

// sign of the orientation of c against the line from a to b, exactly.
template <typename T>
T Orientation(const T& ax, const T& ay, const T& bx, const T& by, const T& cx, const T& cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int DataOrientation(const Position& a, const Position& b, const Position& c) {
  const Ball approx = Orientation(Ball{a.x, 0}, Ball{a.y, 0}, Ball{b.x, 0}, Ball{b.y, 0},
                                  Ball{c.x, 0}, Ball{c.y, 0});
  if (const std::optional<int> sign = approx.CertainSign()) return *sign;
  return Orientation(Dyadic(a.x), Dyadic(a.y), Dyadic(b.x), Dyadic(b.y), Dyadic(c.x), Dyadic(c.y))
      .Sign();
}

// Exact tests on the data's positions, whose map to grid units is affine:
// edges parallel or on one line there are so in grid units too. They settle
// what balls cannot, values that are zero exactly (borders that outlines
// share but split at different vertices, edges along one meridian).
bool DataParallel(const RealEdge& a, const RealEdge& b) {
  const bool vertical = a.first.x == a.second.x && b.first.x == b.second.x;
  const bool horizontal = a.first.y == a.second.y && b.first.y == b.second.y;
  if (vertical || horizontal) return true;
  const auto cross = [&](const auto& ax, const auto& ay, const auto& bx, const auto& by,
                         const auto& cx, const auto& cy, const auto& dx,
                         const auto& dy) { return (bx - ax) * (dy - cy) - (by - ay) * (dx - cx); };
  const Ball approx =
      cross(Ball{a.first.x, 0}, Ball{a.first.y, 0}, Ball{a.second.x, 0}, Ball{a.second.y, 0},
            Ball{b.first.x, 0}, Ball{b.first.y, 0}, Ball{b.second.x, 0}, Ball{b.second.y, 0});
  if (const std::optional<int> sign = approx.CertainSign()) return *sign == 0;
  return cross(Dyadic(a.first.x), Dyadic(a.first.y), Dyadic(a.second.x), Dyadic(a.second.y),
               Dyadic(b.first.x), Dyadic(b.first.y), Dyadic(b.second.x), Dyadic(b.second.y))
             .Sign() == 0;
}

bool DataOnOneLine(const RealEdge& a, const RealEdge& b) {
  if (!DataParallel(a, b)) return false;
  const Position& end = b.first == a.first ? b.second : b.first;
  if (a.first.x == a.second.x) return end.x == a.first.x;
  if (a.first.y == a.second.y) return end.y == a.first.y;
  return DataOrientation(a.first, a.second, end) == 0;
}

// The sign of `value`, where proves_zero() proves it zero: on balls that
// proof settles what the ball cannot (else the walk gives up), exactly the
// sign itself.
template <typename ProvesZero>
int SignOr(const Dyadic& value, ProvesZero /*unused*/) {
  return value.Sign();
}
template <typename ProvesZero>
int SignOr(const Ball& value, ProvesZero proves_zero) {
  if (const std::optional<int> sign = value.CertainSign()) return *sign;
  if (proves_zero()) return 0;
  throw Uncertain{};
}

// The chord's column at the row v; not horizontal.
template <typename T>
Fraction<T> ColumnAtRow(const CellChord<T>& c, const Fraction<T>& v) {
  const T height = c.v1 - c.v0;
  return {c.u0 * height * v.den + (c.u1 - c.u0) * (v.num - c.v0 * v.den), height * v.den};
}

// The chord's row at the column u; not vertical.
template <typename T>
Fraction<T> RowAtColumn(const CellChord<T>& c, const Fraction<T>& u) {
  const T width = c.u1 - c.u0;
  return Normalized(c.v0 * width * u.den + (c.v1 - c.v0) * (u.num - c.u0 * u.den), width * u.den);
}

// The row where the lines of two chords meet, when they are not parallel.
template <typename T>
std::optional<Fraction<T>> LinesMeet(const CellChord<T>& e, const CellChord<T>& f) {
  const T due = e.u1 - e.u0, dve = e.v1 - e.v0;
  const T duf = f.u1 - f.u0, dvf = f.v1 - f.v0;
  const T det = due * dvf - dve * duf;
  if (SignOr(det, [&] { return DataParallel(*e.edge, *f.edge); }) == 0) return std::nullopt;
  const T ke = dve * e.u0 - due * e.v0;
  const T kf = dvf * f.u0 - duf * f.v0;
  return Normalized(dve * kf - dvf * ke, det);
}

// Whether some value of the ball x may lie within the span of two balls (an
// uncertain x may).
bool MaySpan(const Ball& a, const Ball& b, const Ball& x) {
  const BallSpan span = SpanOf(a, b);
  return !(x.mid + x.rad < span.low || x.mid - x.rad > span.high);
}

// Balls of grid units for the quick rejections of the strip walk: a fraction
// of balls is one (grid units); one of scaled units is left uncertain.
Ball Approximately(const Fraction<Ball>& f) { return f.num / f.den; }
Ball Approximately(const Fraction<Dyadic>&) { return {0, std::numeric_limits<double>::infinity()}; }

// A height with its infinitely small parts: value + d * first + d^2 * second.
template <typename T>
struct Height {
  Fraction<T> value;
  int first;
  int second;
};

template <typename T>
int Compare(const Height<T>& a, const Height<T>& b) {
  if (const int at = Compare(a.value, b.value); at != 0) return at;
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  return (a.second > b.second) - (a.second < b.second);
}

// A chord across a strip inside the cell.
template <typename T>
struct Piece {
  Fraction<T> column;
  uint32_t outline;
  size_t segment;
  const RealEdge* edge;
};

// The walk's lists, kept from cell to cell so that their space is reused.
template <typename T>
struct WalkScratch {
  std::vector<CellChord<T>> chords;
  std::vector<Fraction<T>> events;
  std::vector<double> end_rows;  // the data's y of the ends kept so far
  std::vector<Piece<T>> crossing;
  std::vector<uint8_t> corner;
  std::vector<uint8_t> parity;
};

// The strip walk of one cell: the pieces between the chords, strip by
// strip, each with its parity found along a path from the reference point,
// until one decides the rule. Units: grid units on balls, scaled units
// exactly (cell sizes cu and cv).
template <typename T>
class CellWalk {
 public:
  // The walk of the chords in `scratch.chords`; `rows_rise` tells whether
  // rows grow with the data's y.
  CellWalk(WalkScratch<T>& scratch, std::span<const uint8_t> parities, int64_t row, int64_t column,
           const T& cu, const T& cv, bool rows_rise)
      : parities_(parities), scratch_(scratch), chords_(scratch.chords), rows_rise_(rows_rise) {
    top_ = Whole(Number<T>(row) * cv);
    bottom_ = Whole(Number<T>(row + 1) * cv);
    left_ = Whole(Number<T>(column) * cu);
    right_ = Whole(Number<T>(column + 1) * cu);
    reference_row_ = {Number<T>(2 * row + 1) * cv, Number<T>(2)};
    reference_column_ = {Number<T>(2 * column + 1) * cu, Number<T>(2)};
  }

  bool Covered(CellRule rule) {
    rule_ = rule;
    const std::vector<Fraction<T>>& heights = StripBounds();
    for (size_t s = 0; s + 1 < heights.size(); ++s) {
      if (StripDecides(Middle(heights[s], heights[s + 1]))) return answer_;
    }
    return rule_ == CellRule::kAllArea;
  }

 private:
  void KeepEvent(const Fraction<T>& v, std::vector<Fraction<T>>& events) const {
    if (Compare(v, top_) > 0 && Compare(v, bottom_) < 0) events.push_back(v);
  }

  // The rows at which the order of the chords, their ends or their places
  // against the cell's sides change, with the reference row, the cell's top
  // and its bottom: ascending and distinct.
  // Events that are equal exactly are made once where that is known from
  // the positions (ends of one row, chords that meet at a shared end, the
  // same segment twice), so that the balls need not tell equal values apart.
  const std::vector<Fraction<T>>& StripBounds() {
    std::vector<Fraction<T>>& events = scratch_.events;
    events.clear();
    KeepEvent(reference_row_, events);
    std::vector<double>& end_rows = scratch_.end_rows;
    end_rows.clear();
    const auto keep_end = [&](double y, const T& v) {
      if (std::find(end_rows.begin(), end_rows.end(), y) != end_rows.end()) return;
      end_rows.push_back(y);
      KeepEvent(Whole(v), events);
    };
    for (size_t e = 0; e < chords_.size(); ++e) {
      const CellChord<T>& c = chords_[e];
      if (c.segment != e) continue;
      keep_end(c.edge->first.y, c.v0);
      keep_end(c.edge->second.y, c.v1);
      if (!c.vertical && !c.horizontal) {
        KeepEvent(RowAtColumn(c, left_), events);
        KeepEvent(RowAtColumn(c, right_), events);
      }
      for (size_t f = e + 1; f < chords_.size(); ++f) {
        const CellChord<T>& d = chords_[f];
        if (d.segment != f || c.horizontal || d.horizontal || ShareAnEnd(*c.edge, *d.edge))
          continue;
        if (!RangesMayMeet(*c.edge, *d.edge)) continue;
        // Where the two segments cross (a row within both), not just their lines.
        const auto meet = LinesMeet(c, d);
        if (!meet) continue;
        const Fraction<T> from =
            Whole(RowOrder(c.edge->first.y, d.edge->first.y) > 0 ? c.v0 : d.v0);
        const Fraction<T> to =
            Whole(RowOrder(c.edge->second.y, d.edge->second.y) < 0 ? c.v1 : d.v1);
        if (Compare(*meet, from) > 0 && Compare(*meet, to) < 0) KeepEvent(*meet, events);
      }
    }
    const auto less = [](const Fraction<T>& a, const Fraction<T>& b) { return Compare(a, b) < 0; };
    std::sort(events.begin(), events.end(), less);
    events.erase(
        std::unique(events.begin(), events.end(),
                    [](const Fraction<T>& a, const Fraction<T>& b) { return Compare(a, b) == 0; }),
        events.end());
    events.insert(events.begin(), top_);
    events.push_back(bottom_);
    return events;
  }

  // The parities at the point just right of the reference column on the row
  // `middle`: those at the reference point, changed by every chord that
  // crosses the path down (or up) the reference column between them.
  const std::vector<uint8_t>& ParitiesAtCorner(const Fraction<T>& middle) {
    std::vector<uint8_t>& parity = scratch_.corner;
    parity.assign(parities_.begin(), parities_.end());
    const Height<T> start{reference_row_, 0, 1};
    const Height<T> end{middle, 0, 0};
    const int direction = Compare(start, end) < 0 ? 1 : -1;
    const Ball reference = Approximately(reference_column_);
    for (const CellChord<T>& c : chords_) {
      if (!MaySpan(c.edge->u0, c.edge->u1, reference)) continue;
      const int from_first = Compare(Whole(c.u0), reference_column_);
      const int from_second = Compare(Whole(c.u1), reference_column_);
      // The path runs just right of the reference column.
      if (std::min(from_first, from_second) > 0 || std::max(from_first, from_second) <= 0) continue;
      const Height<T> crossing =
          c.horizontal ? Height<T>{Whole(c.v0), 0, 0}
                       : Height<T>{RowAtColumn(c, reference_column_), CompareValues(c.u1, c.u0), 0};
      const bool after_start = Compare(crossing, start) * direction > 0;
      const bool before_end = Compare(crossing, end) * direction < 0;
      if (after_start && before_end) parity[c.outline] ^= 1;
    }
    return parity;
  }

  using Piece = real_internal::Piece<T>;

  // Pieces of chords on one line lie at one column on every row.
  static int ComparePieces(const Piece& a, const Piece& b) {
    if (a.segment == b.segment) return 0;
    return SignOr(a.column.num * b.column.den - b.column.num * a.column.den,
                  [&] { return DataOnOneLine(*a.edge, *b.edge); });
  }

  // Looks at the pieces of the strip through the row `middle`; true once
  // one decides the rule.
  bool StripDecides(const Fraction<T>& middle) {
    // The chords across the strip inside the cell, left to right.
    std::vector<Piece>& crossing = scratch_.crossing;
    crossing.clear();
    const Ball row = Approximately(middle);
    for (const CellChord<T>& c : chords_) {
      if (c.horizontal || !MaySpan(c.edge->v0, c.edge->v1, row)) continue;
      if (Compare(Whole(c.v0), middle) >= 0 || Compare(Whole(c.v1), middle) <= 0) continue;
      Fraction<T> at = ColumnAtRow(c, middle);
      if (Compare(at, left_) > 0 && Compare(at, right_) < 0) {
        crossing.push_back({at, c.outline, c.segment, c.edge});
      }
    }
    std::sort(crossing.begin(), crossing.end(),
              [](const Piece& a, const Piece& b) { return ComparePieces(a, b) < 0; });
    const std::vector<uint8_t>& corner = ParitiesAtCorner(middle);
    size_t corner_piece = 0;  // the chords left of the corner point
    while (corner_piece < crossing.size() &&
           Compare(crossing[corner_piece].column, reference_column_) <= 0) {
      ++corner_piece;
    }
    // Pieces from the corner's leftward, then rightward.
    std::vector<uint8_t>& parity = scratch_.parity;
    parity.assign(corner.begin(), corner.end());
    for (size_t k = corner_piece + 1; k-- > 0;) {
      if (k < corner_piece) parity[crossing[k].outline] ^= 1;
      if (PieceDecides(crossing, k, parity)) return true;
    }
    parity.assign(corner.begin(), corner.end());
    for (size_t k = corner_piece + 1; k <= crossing.size(); ++k) {
      parity[crossing[k - 1].outline] ^= 1;
      if (PieceDecides(crossing, k, parity)) return true;
    }
    return false;
  }

  // Piece k lies between chords k - 1 and k (the cell's sides at the ends).
  bool PieceDecides(const std::vector<Piece>& crossing, size_t k,
                    const std::vector<uint8_t>& parity) {
    const bool has_area =
        k == 0 || k == crossing.size() || ComparePieces(crossing[k - 1], crossing[k]) != 0;
    if (!has_area) return false;
    const bool covered = std::find(parity.begin(), parity.end(), 1) != parity.end();
    if (covered != (rule_ == CellRule::kSomeArea)) return false;
    answer_ = covered;
    return true;
  }

  // The order of the rows of two values of the data's y, exactly.
  int RowOrder(double a, double b) const {
    const int order = (a > b) - (a < b);
    return rows_rise_ ? order : -order;
  }

  std::span<const uint8_t> parities_;
  WalkScratch<T>& scratch_;
  const std::vector<CellChord<T>>& chords_;
  bool rows_rise_;
  Fraction<T> top_, bottom_, left_, right_;
  Fraction<T> reference_row_, reference_column_;
  CellRule rule_ = CellRule::kSomeArea;
  bool answer_ = false;
};

}  // namespace

AxisMap::AxisMap(double origin, double end, int64_t ndiv)
    : origin_ball_{origin, 0},
      scale_(Number<Ball>(ndiv) / (Ball{end, 0} - Ball{origin, 0})),
      increasing_(end > origin),
      origin_exact_(origin),
      factor_(increasing_ ? ndiv : -ndiv),
      cell_(increasing_ ? Dyadic(end) - Dyadic(origin) : Dyadic(origin) - Dyadic(end)) {}

Ball AxisMap::Grid(double value) const {
  const Ball grid = (Ball{value, 0} - origin_ball_) * scale_;
  if (grid.rad == 0 || !(grid.rad < 0.25) || !(std::fabs(grid.mid) < kLargestExactFloor)) {
    return grid;
  }
  // A value whose ball holds a grid line or a middle between two may lie on
  // it exactly (data aligned with the grid, say): then it is that exact
  // ball, and the tests against grid lines need no exact fallback.
  const double halves = std::round(2 * grid.mid);
  if (!(std::fabs(2 * grid.mid - halves) <= 2 * grid.rad)) return grid;
  if (Scaled(value) * Dyadic(int64_t{2}) == cell_ * Dyadic(static_cast<int64_t>(halves))) {
    return {halves / 2, 0};
  }
  return grid;
}

Dyadic AxisMap::Scaled(double value) const { return (Dyadic(value) - origin_exact_) * factor_; }

int AxisMap::Order(double a, double b) const { return increasing_ ? Compare(a, b) : Compare(b, a); }

RealGeometry::RealGeometry(const Extent& extent, int64_t ndiv, Sampling sampling)
    : columns_(extent.x0, extent.x1, ndiv),
      rows_(extent.y0, extent.y1, ndiv),
      side_(tessary::Grid(ndiv).Side()),
      offset_(sampling == Sampling::kCentre ? 1 : 0),
      row_nudge_(sampling == Sampling::kCentre ? 1 : -1) {}

namespace {

// Rings of fewer than three positions, or all on one line, enclose nothing.
bool Encloses(std::span<const Position> ring) {
  if (ring.size() < 3) return false;
  const Position& a = ring[0];
  const Position* b = nullptr;
  for (const Position& p : ring) {
    if (p == a) continue;
    if (b == nullptr) {
      b = &p;
    } else if (DataOrientation(a, *b, p) != 0) {
      return true;
    }
  }
  return false;
}

std::vector<Position> PositionsOf(const Outline& outline, uint64_t r) {
  if (outline.HoldsPositions()) {
    const std::span<const Position> ring = outline.PositionRing(r);
    return {ring.begin(), ring.end()};
  }
  std::vector<Position> ring;
  for (const Vertex& v : outline.Ring(r)) {
    ring.push_back({static_cast<double>(v.j), static_cast<double>(v.i)});
  }
  return ring;
}

}  // namespace

std::vector<RealEdge> RealGeometry::CollectEdges(std::span<const Outline> outlines) const {
  std::vector<RealEdge> edges;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      const std::vector<Position> ring = PositionsOf(outlines[o], r);
      if (!Encloses(ring)) continue;
      for (size_t k = 0; k < ring.size(); ++k) {
        Position a = ring[k];
        Position b = ring[k + 1 == ring.size() ? 0 : k + 1];
        if (a == b) continue;
        const int by_row = rows_.Order(a.y, b.y);
        if (by_row > 0 || (by_row == 0 && columns_.Order(a.x, b.x) > 0)) std::swap(a, b);
        RealEdge edge{a,
                      b,
                      columns_.Grid(a.x),
                      rows_.Grid(a.y),
                      columns_.Grid(b.x),
                      rows_.Grid(b.y),
                      {},
                      by_row == 0,
                      static_cast<uint32_t>(o)};
        if (!edge.horizontal) edge.slope = (edge.u1 - edge.u0) / (edge.v1 - edge.v0);
        edges.push_back(edge);
      }
    }
  }
  return edges;
}

RealGeometry::ExactEnds RealGeometry::Exact(const RealEdge& e) const {
  return {columns_.Scaled(e.first.x), rows_.Scaled(e.first.y), columns_.Scaled(e.second.x),
          rows_.Scaled(e.second.y)};
}

namespace {

EndsOf<Dyadic> ExactEndsOf(const RealGeometry& geometry, const RealEdge& e) {
  const RealGeometry::ExactEnds x = geometry.Exact(e);
  return {x.u0, x.v0, x.u1, x.v1, geometry.ColumnCell(), geometry.RowCell()};
}

// The sign of `polynomial` on the edge's ends: on balls, and exactly when
// they cannot tell.
template <typename Polynomial>
int FilteredSign(const RealGeometry& geometry, const RealEdge& e, Polynomial polynomial) {
  if (const std::optional<int> sign = polynomial(BallEnds(e)).CertainSign()) return *sign;
  return polynomial(ExactEndsOf(geometry, e)).Sign();
}

}  // namespace

int RealGeometry::RowSide(const RealEdge& e, int64_t row_halves, int64_t column_halves) const {
  return FilteredSign(*this, e, [&](const auto& n) {
    using T = std::decay_t<decltype(n.u0)>;
    const T height = n.v1 - n.v0;
    return Number<T>(2) * n.u0 * height +
           (n.u1 - n.u0) * (Number<T>(row_halves) * n.cv - Number<T>(2) * n.v0) -
           Number<T>(column_halves) * n.cu * height;
  });
}

int RealGeometry::ColumnSide(const RealEdge& e, int64_t column_halves, int64_t row_halves) const {
  const int direction = columns_.Order(e.second.x, e.first.x);
  return direction * FilteredSign(*this, e, [&](const auto& n) {
           using T = std::decay_t<decltype(n.u0)>;
           const T width = n.u1 - n.u0;
           return Number<T>(2) * n.v0 * width +
                  (n.v1 - n.v0) * (Number<T>(column_halves) * n.cu - Number<T>(2) * n.u0) -
                  Number<T>(row_halves) * n.cv * width;
         });
}

namespace {

// sign(2 v - halves) of a ball v when its radius settles it: 2 v.mid is
// exact, and a rounded difference of doubles keeps the exact one's sign
// and loses at most a factor (1 - u) of its size.
std::optional<int> QuickSide(const Ball& v, int64_t halves) {
  const double d = 2 * v.mid - static_cast<double>(halves);
  if (v.rad == 0 || std::fabs(d) > 2 * v.rad * (1 + 4 * Ball::kUnit)) return (d > 0) - (d < 0);
  return std::nullopt;
}

// sign(2 g - halves) of the grid units g of `value`, exactly.
int ExactSide(const AxisMap& axis, double value, int64_t halves) {
  return (Dyadic(int64_t{2}) * axis.Scaled(value) - Dyadic(halves) * axis.Cell()).Sign();
}

}  // namespace

int RealGeometry::EndColumnSide(const RealEdge& e, bool second, int64_t column_halves) const {
  if (const std::optional<int> side = QuickSide(second ? e.u1 : e.u0, column_halves)) return *side;
  // The ball of the same polynomial is no narrower: straight to the exact sign.
  return ExactSide(columns_, second ? e.second.x : e.first.x, column_halves);
}

int RealGeometry::EndRowSide(const RealEdge& e, bool second, int64_t row_halves) const {
  if (const std::optional<int> side = QuickSide(second ? e.v1 : e.v0, row_halves)) return *side;
  return ExactSide(rows_, second ? e.second.y : e.first.y, row_halves);
}

int RealGeometry::SideOfEnd(const RealEdge& e, const RealEdge& other, bool second) const {
  // The ends of neighbouring edges are often the same vertex.
  const Position& end = second ? other.second : other.first;
  if (end == e.first || end == e.second) return 0;
  // Along a row or a column the side is an order of two coordinates (data
  // aligned with the axes often has long runs of such edges).
  const int across = columns_.Order(e.second.x, e.first.x);
  if (e.horizontal) return -across * rows_.Order(end.y, e.first.y);
  if (across == 0) return rows_.Order(e.second.y, e.first.y) * columns_.Order(end.x, e.first.x);
  const auto side = [](const auto& n, const auto& u, const auto& v) {
    return (n.v1 - n.v0) * (u - n.u0) - (n.u1 - n.u0) * (v - n.v0);
  };
  const Ball approx = side(BallEnds(e), second ? other.u1 : other.u0, second ? other.v1 : other.v0);
  if (const std::optional<int> sign = approx.CertainSign()) return *sign;
  const ExactEnds x = Exact(e);
  const ExactEnds y = Exact(other);
  return side(x, second ? y.u1 : y.u0, second ? y.v1 : y.v0).Sign();
}

bool RealGeometry::OnOneLine(const RealEdge& x, const RealEdge& y) const {
  return SideOfEnd(x, y, false) == 0 && SideOfEnd(x, y, true) == 0;
}

template <typename AtMost>
int64_t RealGeometry::LeastWhere(double guess, AtMost at_most) const {
  int64_t low = -kClampMargin;
  int64_t high = side_ + kClampMargin;
  if (std::isfinite(guess)) {
    const int64_t n = std::clamp(static_cast<int64_t>(std::floor(guess)), low, high);
    const bool here = n == high || at_most(n);
    if (here && (n == low || !at_most(n - 1))) return n;
    if (here) {
      high = n;  // the answer lies below
    } else {
      low = n + 1;
    }
  }
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (at_most(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

namespace {

// The edge's column at the row t, as a ball (not horizontal).
Ball ColumnBallAt(const RealEdge& e, const Ball& t) { return e.u0 + e.slope * (t - e.v0); }

}  // namespace

int64_t RealGeometry::Clamped(int64_t n) const {
  return std::clamp(n, -kClampMargin, side_ + kClampMargin);
}

template <typename Side>
int64_t RealGeometry::Floor(const Ball& x, Side side) const {
  if (const std::optional<int64_t> floor = CertainFloor(x)) return Clamped(*floor);
  // floor(x) is one less than the least c with x < c.
  return LeastWhere(x.mid + 1, [&](int64_t c) { return side(c) < 0; }) - 1;
}

template <typename Side>
int64_t RealGeometry::Ceil(const Ball& x, Side side) const {
  if (const std::optional<int64_t> floor = CertainFloor(-x)) return Clamped(-*floor);
  return LeastWhere(x.mid, [&](int64_t c) { return side(c) <= 0; });
}

int64_t RealGeometry::FloorAtRow(const RealEdge& e, int64_t k) const {
  return Floor(ColumnBallAt(e, Number<Ball>(k)),
               [&](int64_t c) { return RowSide(e, 2 * k, 2 * c); });
}

int64_t RealGeometry::CeilAtRow(const RealEdge& e, int64_t k) const {
  return Ceil(ColumnBallAt(e, Number<Ball>(k)),
              [&](int64_t c) { return RowSide(e, 2 * k, 2 * c); });
}

int64_t RealGeometry::FloorOfEnd(const RealEdge& e, bool second) const {
  return Floor(second ? e.u1 : e.u0, [&](int64_t c) { return EndColumnSide(e, second, 2 * c); });
}

int64_t RealGeometry::CeilOfEnd(const RealEdge& e, bool second) const {
  return Ceil(second ? e.u1 : e.u0, [&](int64_t c) { return EndColumnSide(e, second, 2 * c); });
}

bool RealGeometry::SpansReferenceRow(const RealEdge& e, int64_t i) const {
  if (e.horizontal) return false;
  const int64_t t = RowHalves(i);
  const int top = EndRowSide(e, false, t);
  const int bottom = EndRowSide(e, true, t);
  return row_nudge_ > 0 ? top <= 0 && bottom > 0 : top < 0 && bottom >= 0;
}

bool RealGeometry::CrossesReferenceColumn(const RealEdge& e, int64_t j) const {
  const int64_t c = ColumnHalves(j);
  const int a = EndColumnSide(e, false, c);
  const int b = EndColumnSide(e, true, c);
  return std::min(a, b) <= 0 && std::max(a, b) > 0;
}

bool RealGeometry::CrossesRowLeftOf(const RealEdge& e, int64_t i, int64_t j) const {
  return SpansReferenceRow(e, i) && RowSide(e, RowHalves(i), ColumnHalves(j)) <= 0;
}

bool RealGeometry::CrossesRowBetween(const RealEdge& e, int64_t i, int64_t ja, int64_t jb) const {
  return SpansReferenceRow(e, i) && RowSide(e, RowHalves(i), ColumnHalves(ja)) > 0 &&
         RowSide(e, RowHalves(i), ColumnHalves(jb)) <= 0;
}

int RealGeometry::CompareColumnCrossing(const RealEdge& e, int64_t j, int64_t y) const {
  if (const int exact = ColumnSide(e, ColumnHalves(j), RowHalves(y)); exact != 0) return exact;
  // Through the reference point's own place: just right of it the edge runs
  // on down (or up) with its slope; a horizontal one stays on the row, which
  // the point lies just below (or above).
  if (e.horizontal) return -row_nudge_;
  return columns_.Order(e.second.x, e.first.x);
}

bool RealGeometry::CrossesColumnBetween(const RealEdge& e, int64_t j, int64_t ia,
                                        int64_t ib) const {
  return CrossesReferenceColumn(e, j) && CompareColumnCrossing(e, j, ia) > 0 &&
         CompareColumnCrossing(e, j, ib) < 0;
}

std::optional<int64_t> RealGeometry::ColumnCrossingRow(const RealEdge& e, int64_t j) const {
  if (!CrossesReferenceColumn(e, j)) return std::nullopt;
  // Estimated from the crossing's row in grid units.
  const double c = static_cast<double>(ColumnHalves(j)) / 2;
  const double row = e.v0.mid + (e.v1.mid - e.v0.mid) * (c - e.u0.mid) / (e.u1.mid - e.u0.mid);
  const double guess = row - offset_ / 2.0 + 1;
  return LeastWhere(guess, [&](int64_t r) { return CompareColumnCrossing(e, j, r) < 0; });
}

bool RealGeometry::CrossesOpenSquare(const RealEdge& e, int64_t row, int64_t column,
                                     int64_t size) const {
  // Most edges lie clearly apart from the square, or clearly within it.
  const BallSpan columns = SpanOf(e.u0, e.u1);
  const BallSpan rows = SpanOf(e.v0, e.v1);
  const double left_of = columns.low, right_of = columns.high;
  const double top = rows.low, bottom = rows.high;
  const auto r0 = static_cast<double>(row), r1 = static_cast<double>(row + size);
  const auto c0 = static_cast<double>(column), c1 = static_cast<double>(column + size);
  if (bottom < r0 || top > r1 || right_of < c0 || left_of > c1) return false;
  if (top > r0 && bottom < r1 && left_of > c0 && right_of < c1) return true;
  if (EndRowSide(e, true, 2 * row) <= 0 || EndRowSide(e, false, 2 * (row + size)) >= 0) {
    return false;
  }
  const int64_t left = 2 * column;
  const int64_t right = 2 * (column + size);
  if (EndColumnSide(e, false, left) <= 0 && EndColumnSide(e, true, left) <= 0) return false;
  if (EndColumnSide(e, false, right) >= 0 && EndColumnSide(e, true, right) >= 0) return false;
  // The square's corners must lie strictly on both sides of the edge's line.
  bool below = false;
  bool above = false;
  for (const int64_t t : {2 * row, 2 * (row + size)}) {
    for (const int64_t c : {left, right}) {
      const int side = FilteredSign(*this, e, [&](const auto& n) {
        using T = std::decay_t<decltype(n.u0)>;
        return (n.v1 - n.v0) * (Number<T>(c) * n.cu - Number<T>(2) * n.u0) -
               (n.u1 - n.u0) * (Number<T>(t) * n.cv - Number<T>(2) * n.v0);
      });
      below = below || side < 0;
      above = above || side > 0;
      if (below && above) return true;
    }
  }
  return false;
}

namespace {

// Whether a ball is exactly a whole number.
bool IsWhole(const Ball& x) {
  return x.rad == 0 && std::fabs(x.mid) < kLargestExactFloor && std::floor(x.mid) == x.mid;
}

}  // namespace

std::optional<int64_t> RealGeometry::BorderColumn(const RealEdge& e) const {
  // Ends on row lines too, so that it spans every band it reaches whole.
  if (offset_ != 1 || columns_.Order(e.first.x, e.second.x) != 0 || !IsWhole(e.u0) ||
      !IsWhole(e.v0) || !IsWhole(e.v1)) {
    return std::nullopt;
  }
  return static_cast<int64_t>(e.u0.mid);
}

namespace {

// The greatest grid line at or below every value of two balls, or
// -GridBox::kFar when they reach that far out (or are not numbers). Each
// least end is exact or rounded by half a step at most, so only an end
// rounded onto a line may have the exact one below that line.
int32_t LineBelow(const Ball& a, const Ball& b) {
  constexpr double kFar = GridBox::kFar;
  const double a_low = a.mid - a.rad;
  const double b_low = b.mid - b.rad;
  // Not a number when either is not.
  const double low = a_low <= b_low ? a_low : (b_low < a_low ? b_low : a_low + b_low);
  if (!(low > -kFar + 1)) return -GridBox::kFar;
  if (!(low < kFar)) return GridBox::kFar;
  const int64_t floor = FloorOf(low);
  const bool rounded = a.rad != 0 || b.rad != 0;
  return static_cast<int32_t>(floor - (rounded && static_cast<double>(floor) == low ? 1 : 0));
}
int32_t LineAbove(const Ball& a, const Ball& b) { return -LineBelow(-a, -b); }

}  // namespace

GridBox RealGeometry::BoxOf(const RealEdge& e) const {
  return {LineBelow(e.v0, e.v1), LineBelow(e.u0, e.u1), LineAbove(e.v0, e.v1),
          LineAbove(e.u0, e.u1)};
}

bool RealGeometry::MeetsBlock(const RealEdge& e, int64_t row, int64_t column, int64_t size) const {
  if (offset_ == 1) return CrossesOpenSquare(e, row, column, size);
  return CrossesOpenSquare(e, row - 1, column - 1, size + 2);
}

RealGeometry::Bands RealGeometry::BandsOf(const RealEdge& e) const {
  // Rows behave as columns do for the ends' floors and ceilings.
  const auto floor_of_row = [&](bool second) {
    return Floor(second ? e.v1 : e.v0, [&](int64_t r) { return EndRowSide(e, second, 2 * r); });
  };
  if (offset_ == 0) return {floor_of_row(false) + 1, floor_of_row(true) + 1};
  return {floor_of_row(false), Ceil(e.v1, [&](int64_t r) { return EndRowSide(e, true, 2 * r); })};
}

RealGeometry::Stepper::Stepper(const RealGeometry& geometry, const RealEdge& edge, int64_t band,
                               bool chords)
    : geometry_(geometry),
      edge_(edge),
      band_(band),
      chords_(chords),
      bands_(geometry.BandsOf(edge)),
      vertical_(geometry.columns_.Order(edge.first.x, edge.second.x) == 0) {
  // |exact - (u0 + s (t - v0))| for rows t of the edge and a row beyond:
  // the radii of u0, of the slope over |t - v0| <= reach, of v0 through the
  // slope, and the three roundings (of t - v0, of the product, of the sum).
  const double reach = std::fabs(edge.v1.mid - edge.v0.mid) + edge.v0.rad + edge.v1.rad + 2;
  const double slope = std::fabs(edge.slope.mid);
  const double largest = std::max(std::fabs(edge.u0.mid), std::fabs(edge.u1.mid)) + slope * 2 + 1;
  error_ = edge.horizontal
               ? std::numeric_limits<double>::infinity()
               : (edge.u0.rad + edge.slope.rad * (reach + edge.v0.rad) +
                  slope * (edge.v0.rad + 2 * Ball::kUnit * reach) + Ball::kUnit * largest) *
                         (1 + 16 * Ball::kUnit) +
                     4 * Ball::kTiny;
}

Ball RealGeometry::Stepper::ColumnAt(int64_t halves) const {
  if (vertical_) return edge_.u0;
  const double t = static_cast<double>(halves) / 2;
  return {edge_.u0.mid + edge_.slope.mid * (t - edge_.v0.mid), error_};
}

RealGeometry::Stepper::FloorAndCeil RealGeometry::Stepper::AtLine(int64_t k) const {
  if (const auto both = CertainFloorAndCeil(ColumnAt(2 * k))) {
    return {geometry_.Clamped(both->first), geometry_.Clamped(both->second)};
  }
  return {geometry_.FloorAtRow(edge_, k), geometry_.CeilAtRow(edge_, k)};
}

BandCrossing RealGeometry::Stepper::Crossing() {
  const RealGeometry& g = geometry_;
  const RealEdge& e = edge_;
  // Inside the edge's bands the edge spans every line and middle; only the
  // first and last band need the ends looked at.
  const bool inner = band_ > bands_.first && band_ + 1 < bands_.end;
  BandCrossing crossing{kNever, kNever - 1, kNever};
  if (inner || g.SpansReferenceRow(e, band_)) {
    const int64_t t = g.RowHalves(band_);
    // The least column c whose reference point c + offset / 2 is not left
    // of the crossing: ceil(u - offset / 2).
    const Ball at = ColumnAt(t);
    // One more rounding, of the shift by a half.
    const double shifted_mid = at.mid - g.offset_ / 2.0;
    const Ball shifted{shifted_mid,
                       (at.rad + Ball::kUnit * std::fabs(shifted_mid)) * (1 + 4 * Ball::kUnit)};
    crossing.right_of =
        g.Ceil(shifted, [&](int64_t c) { return g.RowSide(e, t, g.ColumnHalves(c)); });
  }
  if (!chords_) return crossing;
  // The edge's stretch within the band: from its crossing of the band's top
  // line (or its first end) to that of the bottom line (or its second end).
  const bool from_top = inner || (!e.horizontal && g.EndRowSide(e, false, 2 * band_) <= 0);
  const bool to_bottom = inner || (!e.horizontal && g.EndRowSide(e, true, 2 * (band_ + 1)) >= 0);
  FloorAndCeil top{};
  if (!from_top) {
    top = {g.FloorOfEnd(e, false), g.CeilOfEnd(e, false)};
  } else if (below_ && below_band_ == band_) {
    top = *below_;
  } else {
    top = AtLine(band_);
  }
  FloorAndCeil bottom{};
  if (to_bottom) {
    bottom = AtLine(band_ + 1);
    below_ = bottom;
    below_band_ = band_ + 1;
  } else {
    bottom = {g.FloorOfEnd(e, true), g.CeilOfEnd(e, true)};
  }
  crossing.first = std::min(top.floor, bottom.floor);
  crossing.last = std::max(top.ceil, bottom.ceil) - 1;
  return crossing;
}

namespace {

bool SameSegment(const RealEdge& a, const RealEdge& b) {
  return a.first == b.first && a.second == b.second;
}

// The chords' indices in the order of their segments (ends compared as
// numbers, so that equal keys are exactly SameSegment), with `outline_of`
// of their outlines first; ties in index order. O(n log n), where comparing
// every pair would be quadratic in the chords of a crowded cell.
void BySegment(std::span<const RealEdge* const> edges, std::span<const uint32_t> outline_of,
               std::vector<size_t>& order) {
  const auto key = [&](size_t k) {
    const RealEdge& e = *edges[k];
    return std::tuple(outline_of.empty() ? 0 : outline_of[k], e.first.x, e.first.y, e.second.x,
                      e.second.y, k);
  };
  order.resize(edges.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
}

// Calls visit(first, last) for each run order[first .. last - 1] of chords
// of one segment (and, with `outline_of`, one outline).
template <typename Visit>
void ForEachSegmentRun(std::span<const RealEdge* const> edges, std::span<const uint32_t> outline_of,
                       const std::vector<size_t>& order, Visit visit) {
  for (size_t first = 0, last = 0; first < order.size(); first = last) {
    const size_t a = order[first];
    for (last = first + 1; last < order.size(); ++last) {
      const size_t b = order[last];
      const bool same_outline = outline_of.empty() || outline_of[a] == outline_of[b];
      if (!same_outline || !SameSegment(*edges[a], *edges[b])) break;
    }
    visit(first, last);
  }
}

}  // namespace

// The judgement's lists, kept from cell to cell so that their space is
// reused: the chords less the pairs of one segment twice in one outline (a
// spike or a spur back along an edge, which crossing both leaves the parity
// as it was), each chord's first chord of its segment, and the walk's on
// balls (the exact walk, rarely needed, keeps none).
struct RealGeometry::Judge::Scratch {
  std::vector<size_t> order;
  std::vector<uint8_t> dropped;
  std::vector<const RealEdge*> kept_edges;
  std::vector<uint32_t> kept_outline_of;
  std::vector<size_t> segment;
  WalkScratch<Ball> walk;

  // Pairs of one segment in one outline cancel; of an odd number the last
  // chord stays.
  void KeepWithoutCancellingPairs(const CellChordsOf<RealEdge>& cell) {
    dropped.assign(cell.edges.size(), 0);
    BySegment(cell.edges, cell.outline_of, order);
    ForEachSegmentRun(cell.edges, cell.outline_of, order, [&](size_t first, size_t last) {
      for (size_t k = first; k + 1 < last; k += 2) dropped[order[k]] = dropped[order[k + 1]] = 1;
    });
    kept_edges.clear();
    kept_outline_of.clear();
    for (size_t e = 0; e < cell.edges.size(); ++e) {
      if (dropped[e]) continue;
      kept_edges.push_back(cell.edges[e]);
      kept_outline_of.push_back(cell.outline_of[e]);
    }
  }

  // For each kept chord the first chord of its segment, of any outline.
  void FindFirstOfEachSegment() {
    segment.resize(kept_edges.size());
    BySegment(kept_edges, {}, order);
    ForEachSegmentRun(kept_edges, {}, order, [&](size_t first, size_t last) {
      for (size_t k = first; k < last; ++k) segment[order[k]] = order[first];
    });
  }
};

RealGeometry::Judge::Judge() : scratch_(std::make_unique<Scratch>()) {}
RealGeometry::Judge::~Judge() = default;

bool RealGeometry::Covered(Judge& judge, int64_t row, int64_t column,
                           const CellChordsOf<RealEdge>& all, CellRule rule) const {
  Judge::Scratch& scratch = *judge.scratch_;
  scratch.KeepWithoutCancellingPairs(all);
  if (scratch.kept_edges.empty()) {
    // Every outline is uniform over the cell, as at its reference point.
    return std::find(all.parities.begin(), all.parities.end(), 1) != all.parities.end();
  }
  const CellChordsOf<RealEdge> cell{scratch.kept_edges, scratch.kept_outline_of, all.parities};
  const auto has_lone_chord = [&](uint32_t outline) {
    for (size_t e = 0; e < cell.edges.size(); ++e) {
      if (cell.outline_of[e] != outline) continue;
      bool alone = true;
      for (size_t f = 0; f < cell.edges.size() && alone; ++f) {
        alone =
            f == e || cell.outline_of[f] != outline || !OnOneLine(*cell.edges[e], *cell.edges[f]);
      }
      if (alone) return true;
    }
    return false;
  };
  if (rule == CellRule::kSomeArea) {
    for (uint32_t outline = 0; outline < cell.parities.size(); ++outline) {
      if (has_lone_chord(outline)) return true;
    }
  } else if (cell.parities.size() == 1 && has_lone_chord(0)) {
    return false;
  }
  const bool rows_rise = rows_.Order(0, 1) < 0;
  scratch.FindFirstOfEachSegment();
  // The walk on the chords' ends in one number type, from ends_of(edge),
  // with the cells' sizes in that type.
  const auto walk = [&](auto& walk_scratch, const auto& ends_of, const auto& cu, const auto& cv) {
    using T = std::decay_t<decltype(ends_of(*cell.edges[0]).u0)>;
    std::vector<CellChord<T>>& chords = walk_scratch.chords;
    chords.clear();
    for (size_t k = 0; k < cell.edges.size(); ++k) {
      const RealEdge& e = *cell.edges[k];
      const EndsOf<T> n = ends_of(e);
      chords.push_back({n.u0, n.v0, n.u1, n.v1, cell.outline_of[k], e.horizontal,
                        columns_.Order(e.first.x, e.second.x) == 0, &e, scratch.segment[k]});
    }
    return CellWalk<T>(walk_scratch, cell.parities, row, column, cu, cv, rows_rise).Covered(rule);
  };
  try {
    return walk(scratch.walk, BallEnds, Number<Ball>(1), Number<Ball>(1));
  } catch (const Uncertain&) {
  }
  WalkScratch<Dyadic> exact;
  return walk(
      exact, [this](const RealEdge& e) { return ExactEndsOf(*this, e); }, ColumnCell(), RowCell());
}

std::optional<std::vector<Outline>> GridPointOutlines(std::span<const Outline> outlines,
                                                      const Extent& extent, int64_t ndiv) {
  const AxisMap columns(extent.x0, extent.x1, ndiv);
  const AxisMap rows(extent.y0, extent.y1, ndiv);
  const auto grid_point = [](const AxisMap& axis, double value) -> std::optional<int64_t> {
    const Ball grid = axis.Grid(value);
    if (!IsWhole(grid) || std::fabs(grid.mid) > std::numeric_limits<int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<int64_t>(grid.mid);
  };
  std::vector<Outline> integer(outlines.size());
  std::vector<Vertex> ring;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      ring.clear();
      for (const Position& p : PositionsOf(outlines[o], r)) {
        const std::optional<int64_t> j = grid_point(columns, p.x);
        const std::optional<int64_t> i = grid_point(rows, p.y);
        if (!i || !j) return std::nullopt;
        ring.push_back({*i, *j});
      }
      integer[o].AddRing(ring);
    }
  }
  return integer;
}

}  // namespace tessary::real_internal
