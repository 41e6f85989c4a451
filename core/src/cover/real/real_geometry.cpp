#include "cover/real/real_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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

// floor(x) for every value of the ball, when they share it.
std::optional<int64_t> CertainFloor(const Ball& x) {
  if (!(std::fabs(x.mid) < kLargestExactFloor)) return std::nullopt;
  if (x.rad == 0) return static_cast<int64_t>(std::floor(x.mid));
  if (!(x.rad < 0.25)) return std::nullopt;
  // Padded so that the rounded ends still enclose the ball.
  const double pad =
      x.rad * (1 + 4 * Ball::kUnit) + 4 * Ball::kUnit * std::fabs(x.mid) + Ball::kTiny;
  const double low = std::floor(x.mid - pad);
  if (low != std::floor(x.mid + pad)) return std::nullopt;
  return static_cast<int64_t>(low);
}

// An exact fraction num / den of scaled units, den > 0.
struct Fraction {
  Dyadic num;
  Dyadic den;
};

Fraction Whole(const Dyadic& value) { return {value, Dyadic(int64_t{1})}; }

Fraction Normalized(Dyadic num, Dyadic den) {
  if (den.Sign() < 0) return {-num, -den};
  return {num, den};
}

int Compare(const Fraction& a, const Fraction& b) { return Compare(a.num * b.den, b.num * a.den); }

Fraction Middle(const Fraction& a, const Fraction& b) {
  return {a.num * b.den + b.num * a.den, Dyadic(int64_t{2}) * a.den * b.den};
}

// A chord in scaled units, ordered by row (v0 <= v1).
struct ExactChord {
  Dyadic u0, v0, u1, v1;
  uint32_t outline;
  bool Horizontal() const { return v0 == v1; }
  bool Vertical() const { return u0 == u1; }
};

// The chord's column at the row v; not horizontal.
Fraction ColumnAtRow(const ExactChord& c, const Fraction& v) {
  const Dyadic height = c.v1 - c.v0;
  return {c.u0 * height * v.den + (c.u1 - c.u0) * (v.num - c.v0 * v.den), height * v.den};
}

// The chord's row at the column u; not vertical.
Fraction RowAtColumn(const ExactChord& c, const Fraction& u) {
  const Dyadic width = c.u1 - c.u0;
  return Normalized(c.v0 * width * u.den + (c.v1 - c.v0) * (u.num - c.u0 * u.den), width * u.den);
}

// The row where the lines of two chords meet, when they are not parallel.
std::optional<Fraction> LinesMeet(const ExactChord& e, const ExactChord& f) {
  const Dyadic due = e.u1 - e.u0, dve = e.v1 - e.v0;
  const Dyadic duf = f.u1 - f.u0, dvf = f.v1 - f.v0;
  const Dyadic det = due * dvf - dve * duf;
  if (det.Sign() == 0) return std::nullopt;
  const Dyadic ke = dve * e.u0 - due * e.v0;
  const Dyadic kf = dvf * f.u0 - duf * f.v0;
  return Normalized(dve * kf - dvf * ke, det);
}

// A height with its infinitely small parts: value + d * first + d^2 * second.
struct Height {
  Fraction value;
  int first;
  int second;
};

int Compare(const Height& a, const Height& b) {
  if (const int at = Compare(a.value, b.value); at != 0) return at;
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  return (a.second > b.second) - (a.second < b.second);
}

// The exact strip walk of one cell: the pieces between the chords, strip by
// strip, each with its parity found along a path from the reference point,
// until one decides the rule.
class ExactCell {
 public:
  ExactCell(const RealGeometry& geometry, int64_t row, int64_t column,
            const CellChordsOf<RealEdge>& cell)
      : parities_(cell.parities) {
    const Dyadic& cu = geometry.ColumnCell();
    const Dyadic& cv = geometry.RowCell();
    top_ = Whole(Dyadic(row) * cv);
    bottom_ = Whole(Dyadic(row + 1) * cv);
    left_ = Whole(Dyadic(column) * cu);
    right_ = Whole(Dyadic(column + 1) * cu);
    reference_row_ = {Dyadic(2 * row + 1) * cv, Dyadic(int64_t{2})};
    reference_column_ = {Dyadic(2 * column + 1) * cu, Dyadic(int64_t{2})};
    for (size_t k = 0; k < cell.edges.size(); ++k) {
      const RealGeometry::ExactEnds ends = geometry.Exact(*cell.edges[k]);
      chords_.push_back({ends.u0, ends.v0, ends.u1, ends.v1, cell.outline_of[k]});
    }
  }

  bool Covered(CellRule rule) {
    rule_ = rule;
    const std::vector<Fraction> heights = StripBounds();
    for (size_t s = 0; s + 1 < heights.size(); ++s) {
      if (StripDecides(Middle(heights[s], heights[s + 1]))) return answer_;
    }
    return rule_ == CellRule::kAllArea;
  }

 private:
  bool StrictlyInside(const Fraction& v) const {
    return Compare(v, top_) > 0 && Compare(v, bottom_) < 0;
  }
  void KeepEvent(const Fraction& v, std::vector<Fraction>& events) const {
    if (StrictlyInside(v)) events.push_back(v);
  }

  // The rows at which the order of the chords, their ends or their places
  // against the cell's sides change, with the reference row, the cell's top
  // and its bottom: ascending and distinct.
  std::vector<Fraction> StripBounds() const {
    std::vector<Fraction> events;
    KeepEvent(reference_row_, events);
    for (size_t e = 0; e < chords_.size(); ++e) {
      const ExactChord& c = chords_[e];
      KeepEvent(Whole(c.v0), events);
      KeepEvent(Whole(c.v1), events);
      if (!c.Vertical() && !c.Horizontal()) {
        KeepEvent(RowAtColumn(c, left_), events);
        KeepEvent(RowAtColumn(c, right_), events);
      }
      for (size_t f = e + 1; f < chords_.size(); ++f) {
        if (const std::optional<Fraction> meet = LinesMeet(c, chords_[f])) KeepEvent(*meet, events);
      }
    }
    std::sort(events.begin(), events.end(),
              [](const Fraction& a, const Fraction& b) { return Compare(a, b) < 0; });
    events.erase(
        std::unique(events.begin(), events.end(),
                    [](const Fraction& a, const Fraction& b) { return Compare(a, b) == 0; }),
        events.end());
    events.insert(events.begin(), top_);
    events.push_back(bottom_);
    return events;
  }

  // The parities at the point just right of the reference column on the row
  // `middle`: those at the reference point, changed by every chord that
  // crosses the path down (or up) the reference column between them.
  std::vector<uint8_t> ParitiesAtCorner(const Fraction& middle) const {
    std::vector<uint8_t> parity(parities_.begin(), parities_.end());
    const Height start{reference_row_, 0, 1};
    const Height end{middle, 0, 0};
    const bool downward = Compare(start, end) < 0;
    for (const ExactChord& c : chords_) {
      const Fraction u0 = Whole(std::min(c.u0, c.u1, LessDyadic));
      const Fraction u1 = Whole(std::max(c.u0, c.u1, LessDyadic));
      // The path runs just right of the reference column.
      if (Compare(u0, reference_column_) > 0 || Compare(u1, reference_column_) <= 0) continue;
      const Height crossing =
          c.Horizontal() ? Height{Whole(c.v0), 0, 0}
                         : Height{RowAtColumn(c, reference_column_), Compare(c.u1, c.u0), 0};
      const bool after_start = Compare(crossing, start) * (downward ? 1 : -1) > 0;
      const bool before_end = Compare(crossing, end) * (downward ? 1 : -1) < 0;
      if (after_start && before_end) parity[c.outline] ^= 1;
    }
    return parity;
  }

  struct Piece {
    Fraction column;
    uint32_t outline;
  };

  // Looks at the pieces of the strip through the row `middle`; true once
  // one decides the rule.
  bool StripDecides(const Fraction& middle) {
    std::vector<Piece> crossing;  // the chords across the strip inside the cell, left to right
    for (const ExactChord& c : chords_) {
      if (c.Horizontal()) continue;
      if (Compare(Whole(c.v0), middle) >= 0 || Compare(Whole(c.v1), middle) <= 0) continue;
      Fraction at = ColumnAtRow(c, middle);
      if (Compare(at, left_) > 0 && Compare(at, right_) < 0) crossing.push_back({at, c.outline});
    }
    std::sort(crossing.begin(), crossing.end(),
              [](const Piece& a, const Piece& b) { return Compare(a.column, b.column) < 0; });
    const std::vector<uint8_t> corner = ParitiesAtCorner(middle);
    size_t corner_piece = 0;  // the chords left of the corner point
    while (corner_piece < crossing.size() &&
           Compare(crossing[corner_piece].column, reference_column_) <= 0) {
      ++corner_piece;
    }
    // Pieces from the corner's leftward, then rightward.
    std::vector<uint8_t> parity = corner;
    for (size_t k = corner_piece + 1; k-- > 0;) {
      if (k < corner_piece) parity[crossing[k].outline] ^= 1;
      if (PieceDecides(crossing, k, parity)) return true;
    }
    parity = corner;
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
        k == 0 || k == crossing.size() || Compare(crossing[k - 1].column, crossing[k].column) != 0;
    if (!has_area) return false;
    const bool covered = std::find(parity.begin(), parity.end(), 1) != parity.end();
    if (covered != (rule_ == CellRule::kSomeArea)) return false;
    answer_ = covered;
    return true;
  }

  static bool LessDyadic(const Dyadic& a, const Dyadic& b) { return Compare(a, b) < 0; }

  std::span<const uint8_t> parities_;
  std::vector<ExactChord> chords_;
  Fraction top_, bottom_, left_, right_;
  Fraction reference_row_, reference_column_;
  CellRule rule_ = CellRule::kSomeArea;
  bool answer_ = false;
};

}  // namespace

AxisMap::AxisMap(double origin, double end, int64_t ndiv)
    : origin_(origin),
      origin_ball_{origin, 0},
      scale_(Number<Ball>(ndiv) / (Ball{end, 0} - Ball{origin, 0})),
      increasing_(end > origin),
      origin_exact_(origin),
      factor_(increasing_ ? ndiv : -ndiv),
      cell_(increasing_ ? Dyadic(end) - Dyadic(origin) : Dyadic(origin) - Dyadic(end)) {}

Ball AxisMap::Grid(double value) const { return (Ball{value, 0} - origin_ball_) * scale_; }

Dyadic AxisMap::Scaled(double value) const { return (Dyadic(value) - origin_exact_) * factor_; }

int AxisMap::Order(double a, double b) const { return increasing_ ? Compare(a, b) : Compare(b, a); }

RealGeometry::RealGeometry(const Extent& extent, int64_t ndiv, Sampling sampling)
    : columns_(extent.x0, extent.x1, ndiv),
      rows_(extent.y0, extent.y1, ndiv),
      side_(tessary::Grid(ndiv).Side()),
      offset_(sampling == Sampling::kCentre ? 1 : 0),
      row_nudge_(sampling == Sampling::kCentre ? 1 : -1) {}

namespace {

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

bool SamePosition(const Position& a, const Position& b) { return a.x == b.x && a.y == b.y; }

// Rings of fewer than three positions, or all on one line, enclose nothing.
bool Encloses(std::span<const Position> ring) {
  if (ring.size() < 3) return false;
  const Position& a = ring[0];
  const Position* b = nullptr;
  for (const Position& p : ring) {
    if (SamePosition(p, a)) continue;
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
        if (SamePosition(a, b)) continue;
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

// The sign of `polynomial` on the edge's ends: on balls, and exactly when
// they cannot tell.
template <typename Polynomial>
int FilteredSign(const RealGeometry& geometry, const RealEdge& e, Polynomial polynomial) {
  if (const std::optional<int> sign = polynomial(BallEnds(e)).CertainSign()) return *sign;
  const RealGeometry::ExactEnds x = geometry.Exact(e);
  return polynomial(
             EndsOf<Dyadic>{x.u0, x.v0, x.u1, x.v1, geometry.ColumnCell(), geometry.RowCell()})
      .Sign();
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

int RealGeometry::EndColumnSide(const RealEdge& e, bool second, int64_t column_halves) const {
  return FilteredSign(*this, e, [&](const auto& n) {
    using T = std::decay_t<decltype(n.u0)>;
    return Number<T>(2) * (second ? n.u1 : n.u0) - Number<T>(column_halves) * n.cu;
  });
}

int RealGeometry::EndRowSide(const RealEdge& e, bool second, int64_t row_halves) const {
  return FilteredSign(*this, e, [&](const auto& n) {
    using T = std::decay_t<decltype(n.u0)>;
    return Number<T>(2) * (second ? n.v1 : n.v0) - Number<T>(row_halves) * n.cv;
  });
}

int RealGeometry::SideOfEnd(const RealEdge& e, const RealEdge& other, bool second) const {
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

int64_t RealGeometry::FloorAtRow(const RealEdge& e, int64_t k) const {
  const Ball at = ColumnBallAt(e, Number<Ball>(k));
  if (const std::optional<int64_t> floor = CertainFloor(at)) {
    return std::clamp(*floor, -kClampMargin, side_ + kClampMargin);
  }
  // floor(u) is one less than the least c with u < c.
  return LeastWhere(at.mid + 1, [&](int64_t c) { return RowSide(e, 2 * k, 2 * c) < 0; }) - 1;
}

int64_t RealGeometry::CeilAtRow(const RealEdge& e, int64_t k) const {
  const Ball at = ColumnBallAt(e, Number<Ball>(k));
  if (const std::optional<int64_t> floor = CertainFloor(-at)) {
    return std::clamp(-*floor, -kClampMargin, side_ + kClampMargin);
  }
  return LeastWhere(at.mid, [&](int64_t c) { return RowSide(e, 2 * k, 2 * c) <= 0; });
}

int64_t RealGeometry::FloorOfEnd(const RealEdge& e, bool second) const {
  const Ball& u = second ? e.u1 : e.u0;
  if (const std::optional<int64_t> floor = CertainFloor(u)) {
    return std::clamp(*floor, -kClampMargin, side_ + kClampMargin);
  }
  return LeastWhere(u.mid + 1, [&](int64_t c) { return EndColumnSide(e, second, 2 * c) < 0; }) - 1;
}

int64_t RealGeometry::CeilOfEnd(const RealEdge& e, bool second) const {
  const Ball& u = second ? e.u1 : e.u0;
  if (const std::optional<int64_t> floor = CertainFloor(-u)) {
    return std::clamp(-*floor, -kClampMargin, side_ + kClampMargin);
  }
  return LeastWhere(u.mid, [&](int64_t c) { return EndColumnSide(e, second, 2 * c) <= 0; });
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

bool RealGeometry::MeetsBlock(const RealEdge& e, int64_t row, int64_t column, int64_t size) const {
  if (offset_ == 1) return CrossesOpenSquare(e, row, column, size);
  return CrossesOpenSquare(e, row - 1, column - 1, size + 2);
}

RealGeometry::Bands RealGeometry::BandsOf(const RealEdge& e) const {
  // Rows behave as columns do for the ends' floors and ceilings.
  const auto floor_of_row = [&](bool second) {
    const Ball& v = second ? e.v1 : e.v0;
    if (const std::optional<int64_t> floor = CertainFloor(v)) {
      return std::clamp(*floor, -kClampMargin, side_ + kClampMargin);
    }
    return LeastWhere(v.mid + 1, [&](int64_t r) { return EndRowSide(e, second, 2 * r) < 0; }) - 1;
  };
  if (offset_ == 0) return {floor_of_row(false) + 1, floor_of_row(true) + 1};
  // ceil(v1): the least r with v1 <= r.
  const Ball& v1 = e.v1;
  int64_t end = 0;
  if (const std::optional<int64_t> floor = CertainFloor(-v1)) {
    end = std::clamp(-*floor, -kClampMargin, side_ + kClampMargin);
  } else {
    end = LeastWhere(v1.mid, [&](int64_t r) { return EndRowSide(e, true, 2 * r) <= 0; });
  }
  return {floor_of_row(false), end};
}

BandCrossing RealGeometry::CrossingAt(const RealEdge& e, int64_t band, bool chords) const {
  BandCrossing crossing{kNever, kNever - 1, kNever};
  if (SpansReferenceRow(e, band)) {
    const int64_t t = RowHalves(band);
    // The least column c whose reference point c + offset / 2 is not left
    // of the crossing: ceil(u - offset / 2).
    const Ball shifted =
        ColumnBallAt(e, Ball{static_cast<double>(t) / 2, 0}) - Ball{offset_ / 2.0, 0};
    if (const std::optional<int64_t> floor = CertainFloor(-shifted)) {
      crossing.right_of = std::clamp(-*floor, -kClampMargin, side_ + kClampMargin);
    } else {
      crossing.right_of =
          LeastWhere(shifted.mid, [&](int64_t c) { return RowSide(e, t, ColumnHalves(c)) <= 0; });
    }
  }
  if (!chords) return crossing;
  // The edge's stretch within the band: from its crossing of the band's top
  // line (or its first end) to that of the bottom line (or its second end).
  const bool from_top = !e.horizontal && EndRowSide(e, false, 2 * band) <= 0;
  const bool to_bottom = !e.horizontal && EndRowSide(e, true, 2 * (band + 1)) >= 0;
  const int64_t top_floor = from_top ? FloorAtRow(e, band) : FloorOfEnd(e, false);
  const int64_t top_ceil = from_top ? CeilAtRow(e, band) : CeilOfEnd(e, false);
  const int64_t bottom_floor = to_bottom ? FloorAtRow(e, band + 1) : FloorOfEnd(e, true);
  const int64_t bottom_ceil = to_bottom ? CeilAtRow(e, band + 1) : CeilOfEnd(e, true);
  crossing.first = std::min(top_floor, bottom_floor);
  crossing.last = std::max(top_ceil, bottom_ceil) - 1;
  return crossing;
}

bool RealGeometry::Covered(int64_t row, int64_t column, const CellChordsOf<RealEdge>& cell,
                           CellRule rule) const {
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
  return ExactCell(*this, row, column, cell).Covered(rule);
}

}  // namespace tessary::real_internal
