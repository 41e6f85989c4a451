#include "cover/exact/exact_geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {
namespace {

using UWide = unsigned __int128;
constexpr int kHalfBits = 64;

struct U256 {
  UWide high;
  UWide low;
  friend auto operator<=>(const U256&, const U256&) = default;
};

U256 Multiply(UWide x, UWide y) {
  const UWide x0 = static_cast<uint64_t>(x);
  const UWide x1 = x >> kHalfBits;
  const UWide y0 = static_cast<uint64_t>(y);
  const UWide y1 = y >> kHalfBits;
  const UWide p00 = x0 * y0;
  const UWide p01 = x0 * y1;
  const UWide p10 = x1 * y0;
  const UWide middle = (p00 >> kHalfBits) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return {x1 * y1 + (p01 >> kHalfBits) + (p10 >> kHalfBits) + (middle >> kHalfBits),
          (middle << kHalfBits) | static_cast<uint64_t>(p00)};
}

int Sign(Wide x) { return (x > 0) - (x < 0); }

// |x| < 2^62: a product of two such numbers, and the difference of two
// products, fit in 128 bits.
bool FitsProductHalf(Wide x) {
  constexpr Wide kLimit = Wide{1} << 62;
  return x > -kLimit && x < kLimit;
}
UWide Magnitude(Wide x) { return static_cast<UWide>(x < 0 ? -x : x); }

// The column at which the edge crosses the row i + 1/2, times two, as the
// fraction numerator / (i1 - i0); the edge must span that row.
Wide TwiceRowCrossing(const ExactEdge& e, int64_t i) {
  return Wide{2 * e.j0} * (e.i1 - e.i0) + Wide{e.j1 - e.j0} * (2 * i + 1 - 2 * e.i0);
}

bool SpansRow(const ExactEdge& e, int64_t i) { return e.i0 <= i && e.i1 > i; }

bool FitsInt64(Wide x) {
  return x >= std::numeric_limits<int64_t>::min() && x <= std::numeric_limits<int64_t>::max();
}

// floor(n / d) for d > 0.
Wide FloorDivide(Wide n, Wide d) {
  if (FitsInt64(n) && FitsInt64(d)) {
    const int64_t n64 = static_cast<int64_t>(n);
    const int64_t d64 = static_cast<int64_t>(d);
    const int64_t q = n64 / d64;
    return q - ((n64 % d64 != 0 && n64 < 0) ? 1 : 0);
  }
  const Wide q = n / d;
  return q - ((n % d != 0 && n < 0) ? 1 : 0);
}

// Which side of the edge's line the point (i, j) lies on, 0 on it.
Wide SideOfLine(const ExactEdge& e, int64_t i, int64_t j) {
  return Wide{e.i1 - e.i0} * (j - e.j0) - Wide{e.j1 - e.j0} * (i - e.i0);
}

bool OnOneLine(const ExactEdge& x, const ExactEdge& y) {
  return SideOfLine(x, y.i0, y.j0) == 0 && SideOfLine(x, y.i1, y.j1) == 0;
}

// Whether some chord of `outline` lies on a line that no other chord of it
// shares. Such an outline covers part of the cell and leaves part of it:
// the stretch of that chord away from the others has pieces of either
// parity on its two sides.
bool HasLoneChord(const CellChords& cell, uint32_t outline) {
  for (size_t e = 0; e < cell.edges.size(); ++e) {
    if (cell.outline_of[e] != outline) continue;
    bool alone = true;
    for (size_t f = 0; f < cell.edges.size() && alone; ++f) {
      alone = f == e || cell.outline_of[f] != outline || !OnOneLine(*cell.edges[e], *cell.edges[f]);
    }
    if (alone) return true;
  }
  return false;
}

// The edge's column at row y, times (i1 - i0).
Wide ScaledColumnAt(const ExactEdge& e, int64_t y) {
  return Wide{e.j0} * (e.i1 - e.i0) + Wide{e.j1 - e.j0} * (y - e.i0);
}

// Where the edge crosses the line just right of column j + 1/2, against the
// row y + 1/2: -1 above it (smaller rows), 1 below. The edge must cross
// column j + 1/2.
int CompareColumnCrossing(const ExactEdge& e, int64_t j, int64_t y) {
  const Wide across = e.j1 - e.j0;
  const Wide twice_row_times_across =
      Wide{2 * e.i0} * across + Wide{e.i1 - e.i0} * (2 * j + 1 - 2 * e.j0);
  const int exact = Sign(twice_row_times_across - Wide{2 * y + 1} * across) * Sign(across);
  // Through the point (y + 1/2, j + 1/2) itself: the line just right of it
  // meets the edge a little further down when the edge runs down to the
  // right, a little further up otherwise.
  return exact != 0 ? exact : Sign(Wide{e.i1 - e.i0} * across);
}

// A chord of a unit cell in the cell's own coordinates u = i - row and
// v = j - column, both 0 .. 1: v = (a + b u) / d, with d > 0.
struct Chord {
  Wide a;
  Wide b;
  Wide d;
  uint32_t outline;
  int reference_side;  // side of the cell's reference point: 1 right (larger v), -1 left
};

Chord ChordOf(const ExactEdge& e, int64_t row, int64_t column, uint32_t outline) {
  Chord c;
  c.d = e.i1 - e.i0;
  c.b = e.j1 - e.j0;
  c.a = Wide{e.j0 - column} * c.d + c.b * (row - e.i0);
  // d v - a - b u at u = 1/2, v = 1/2 + d', times two.
  const Wide twice_side = c.d - 2 * c.a - c.b;
  c.outline = outline;
  c.reference_side = twice_side < 0 ? -1 : 1;
  return c;
}

struct Fraction {
  Wide num;
  Wide den;  // > 0
};

bool Less(const Fraction& x, const Fraction& y) {
  return CompareProducts(x.num, y.den, y.num, x.den) < 0;
}

// num / den with a positive denominator, kept when it lies strictly
// between 0 and 1.
void KeepIfInside(Wide num, Wide den, std::vector<Fraction>& events) {
  if (den == 0) return;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  if (num > 0 && num < den) events.push_back({num, den});
}

// The heights u in 0 .. 1 at which the order of the chords and the cell's
// two sides changes.
void OrderChanges(const std::vector<Chord>& chords, std::vector<Fraction>& events) {
  events.clear();
  for (size_t e = 0; e < chords.size(); ++e) {
    const Chord& ce = chords[e];
    KeepIfInside(-ce.a, ce.b, events);        // v = 0
    KeepIfInside(ce.d - ce.a, ce.b, events);  // v = 1
    for (size_t f = e + 1; f < chords.size(); ++f) {
      const Chord& cf = chords[f];
      KeepIfInside(cf.a * ce.d - ce.a * cf.d, ce.b * cf.d - cf.b * ce.d, events);
    }
  }
  std::sort(events.begin(), events.end(), Less);
  events.erase(std::unique(events.begin(), events.end(),
                           [](const Fraction& x, const Fraction& y) { return !Less(x, y); }),
               events.end());
}

// A chord just after the height u = n / m: its column there as
// num / den, and its slope.
struct ChordAt {
  const Chord* chord;
  Wide num;
  Wide den;
};

bool LeftOf(const ChordAt& x, const ChordAt& y) {
  const int at = CompareProducts(x.num, y.den, y.num, x.den);
  if (at != 0) return at < 0;
  return CompareProducts(x.chord->b, y.chord->d, y.chord->b, x.chord->d) < 0;
}

bool SameLine(const ChordAt& x, const ChordAt& y) { return !LeftOf(x, y) && !LeftOf(y, x); }

// The pieces of the cell between the chords, strip by strip, until one
// decides the rule: a covered piece for kSomeArea, an uncovered one for
// kAllArea.
class StripWalk {
 public:
  // `inside` and `parity` are scratch space.
  StripWalk(const std::vector<Chord>& chords, std::span<const uint8_t> parities, CellRule rule,
            std::vector<ChordAt>& inside, std::vector<uint8_t>& parity)
      : chords_(chords), parities_(parities), rule_(rule), inside_(inside), parity_(parity) {}

  // Looks at every piece of the strip that begins just after u = n / m;
  // false once the answer is known.
  bool Strip(Fraction start) {
    std::vector<ChordAt>& inside = inside_;
    std::vector<uint8_t>& parity = parity_;
    inside.clear();
    parity.assign(parities_.begin(), parities_.end());
    for (const Chord& c : chords_) {
      const ChordAt at{&c, c.a * start.den + c.b * start.num, c.d * start.den};
      const bool left = at.num < 0 || (at.num == 0 && c.b < 0);
      const bool right = at.num > at.den || (at.num == at.den && c.b > 0);
      if (!left && !right) inside.push_back(at);
      // In the strip's first piece the point lies right of the chords on
      // the left and left of all others.
      const int side = left ? 1 : -1;
      if (side != c.reference_side) parity[c.outline] = !parity[c.outline];
    }
    std::sort(inside.begin(), inside.end(), LeftOf);
    int odd = static_cast<int>(std::count(parity.begin(), parity.end(), 1));
    if (Decides(odd > 0)) return false;
    for (size_t k = 0; k < inside.size(); ++k) {
      const uint32_t outline = inside[k].chord->outline;
      parity[outline] = !parity[outline];
      odd += parity[outline] ? 1 : -1;
      const bool piece_has_area = k + 1 == inside.size() || !SameLine(inside[k], inside[k + 1]);
      if (piece_has_area && Decides(odd > 0)) return false;
    }
    return true;
  }

  // The answer: what was found, or what holds when nothing decided.
  bool Answer() const { return decided_ ? answer_ : rule_ == CellRule::kAllArea; }

 private:
  bool Decides(bool covered) {
    if (covered == (rule_ == CellRule::kSomeArea)) {
      decided_ = true;
      answer_ = covered;
    }
    return decided_;
  }

  const std::vector<Chord>& chords_;
  std::span<const uint8_t> parities_;
  CellRule rule_;
  std::vector<ChordAt>& inside_;
  std::vector<uint8_t>& parity_;
  bool decided_ = false;
  bool answer_ = false;
};

}  // namespace

int CompareProducts(Wide a, Wide b, Wide c, Wide d) {
  const int left = Sign(a) * Sign(b);
  const int right = Sign(c) * Sign(d);
  if (left != right) return left > right ? 1 : -1;
  if (left == 0) return 0;
  if (FitsProductHalf(a) && FitsProductHalf(b) && FitsProductHalf(c) && FitsProductHalf(d)) {
    const Wide p = a * b;
    const Wide q = c * d;
    return (p > q) - (p < q);
  }
  const U256 p = Multiply(Magnitude(a), Magnitude(b));
  const U256 q = Multiply(Magnitude(c), Magnitude(d));
  const int magnitude = p < q ? -1 : (p > q ? 1 : 0);
  return left > 0 ? magnitude : -magnitude;
}

ExactEdge MakeExactEdge(int64_t ia, int64_t ja, int64_t ib, int64_t jb, uint32_t outline) {
  if (ia < ib || (ia == ib && ja < jb)) return {ia, ja, ib, jb, outline};
  return {ib, jb, ia, ja, outline};
}

bool CrossesOpenSquare(const ExactEdge& e, int64_t row, int64_t column, int64_t size) {
  if (e.i1 <= row || e.i0 >= row + size) return false;
  if (std::max(e.j0, e.j1) <= column || std::min(e.j0, e.j1) >= column + size) return false;
  // The square's corners must lie strictly on both sides of the edge's line.
  int below = 0;
  int above = 0;
  for (const int64_t i : {row, row + size}) {
    for (const int64_t j : {column, column + size}) {
      const Wide side = SideOfLine(e, i, j);
      below += side < 0;
      above += side > 0;
    }
  }
  return below > 0 && above > 0;
}

bool CrossesRowLeftOf(const ExactEdge& e, int64_t i, int64_t j) {
  return SpansRow(e, i) && TwiceRowCrossing(e, i) <= Wide{2 * j + 1} * (e.i1 - e.i0);
}

bool CrossesRowBetween(const ExactEdge& e, int64_t i, int64_t ja, int64_t jb) {
  if (!SpansRow(e, i)) return false;
  const Wide twice = TwiceRowCrossing(e, i);
  const Wide height = e.i1 - e.i0;
  return twice > Wide{2 * ja + 1} * height && twice <= Wide{2 * jb + 1} * height;
}

bool CrossesColumnBetween(const ExactEdge& e, int64_t j, int64_t ia, int64_t ib) {
  if (std::min(e.j0, e.j1) > j || std::max(e.j0, e.j1) <= j) return false;
  return CompareColumnCrossing(e, j, ia) > 0 && CompareColumnCrossing(e, j, ib) < 0;
}

std::optional<int64_t> ColumnCrossingRow(const ExactEdge& e, int64_t j) {
  if (std::min(e.j0, e.j1) > j || std::max(e.j0, e.j1) <= j) return std::nullopt;
  // The crossing's row y: 2 y (j1 - j0) = twice_row_times_across.
  Wide across = e.j1 - e.j0;
  Wide twice_row = Wide{2 * e.i0} * across + Wide{e.i1 - e.i0} * (2 * j + 1 - 2 * e.j0);
  if (across < 0) {
    across = -across;
    twice_row = -twice_row;
  }
  const int64_t floor_row = static_cast<int64_t>(FloorDivide(twice_row, 2 * across));
  return CompareColumnCrossing(e, j, floor_row) < 0 ? floor_row : floor_row + 1;
}

BandStepper::Quotient BandStepper::Divide(Wide n, int64_t d, Wide step) {
  const Wide q = FloorDivide(n, d);
  const Wide step_q = FloorDivide(step, d);
  return {static_cast<int64_t>(q), static_cast<int64_t>(n - q * d), d, static_cast<int64_t>(step_q),
          static_cast<int64_t>(step - step_q * d)};
}

BandStepper::BandStepper(const ExactEdge& e, int64_t band) {
  const int64_t height = e.i1 - e.i0;
  const Wide across = e.j1 - e.j0;
  const Wide top = ScaledColumnAt(e, band);
  const Quotient top_column = Divide(top, height, across);
  top_q_ = top_column.q;
  top_r_ = top_column.r;
  bottom_ = Divide(top + across, height, across);
  // The reference point of column c lies right of the edge when the edge's
  // column at the band's middle row is at most c + 1/2.
  middle_ = Divide(2 * top + across - height, 2 * height, 2 * across);
}

struct CellJudge::Scratch {
  std::vector<Chord> chords;
  std::vector<Fraction> events;
  std::vector<ChordAt> inside;
  std::vector<uint8_t> parity;
};

CellJudge::CellJudge() : scratch_(std::make_unique<Scratch>()) {}
CellJudge::~CellJudge() = default;

bool CellJudge::Covered(int64_t row, int64_t column, const CellChords& cell, CellRule rule) {
  if (rule == CellRule::kSomeArea) {
    for (uint32_t outline = 0; outline < cell.parities.size(); ++outline) {
      if (HasLoneChord(cell, outline)) return true;
    }
  } else if (cell.parities.size() == 1 && HasLoneChord(cell, 0)) {
    return false;
  }
  std::vector<Chord>& chords = scratch_->chords;
  chords.clear();
  for (size_t k = 0; k < cell.edges.size(); ++k) {
    chords.push_back(ChordOf(*cell.edges[k], row, column, cell.outline_of[k]));
  }
  StripWalk walk(chords, cell.parities, rule, scratch_->inside, scratch_->parity);
  if (!walk.Strip({0, 1})) return walk.Answer();
  OrderChanges(chords, scratch_->events);
  for (const Fraction& start : scratch_->events) {
    if (!walk.Strip(start)) break;
  }
  return walk.Answer();
}

}  // namespace tessary
