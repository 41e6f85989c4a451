#include "area_model.h"

#include <algorithm>
#include <numeric>

namespace tessary::model {
namespace {

using I128 = __int128;

I128 Gcd(I128 a, I128 b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const I128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

Rational Make(I128 p, I128 q) {
  if (q < 0) {
    p = -p;
    q = -q;
  }
  const I128 g = Gcd(p, q);
  return g > 1 ? Rational{p / g, q / g} : Rational{p, q};
}

Rational Add(Rational a, Rational b) { return Make(a.p * b.q + b.p * a.q, a.q * b.q); }
Rational Sub(Rational a, Rational b) { return Make(a.p * b.q - b.p * a.q, a.q * b.q); }
Rational Mul(Rational a, Rational b) { return Make(a.p * b.p, a.q * b.q); }
Rational Div(Rational a, Rational b) { return Make(a.p * b.q, a.q * b.p); }
Rational Of(int64_t n) { return {n, 1}; }
bool Less(Rational a, Rational b) { return a.p * b.q < b.p * a.q; }
bool Equal(Rational a, Rational b) { return a.p == b.p && a.q == b.q; }
Rational Min(Rational a, Rational b) { return Less(a, b) ? a : b; }
Rational Max(Rational a, Rational b) { return Less(a, b) ? b : a; }

struct Segment {
  Vertex a;  // a.i < b.i: only edges that are not horizontal
  Vertex b;
  size_t outline;
};

std::vector<Segment> Slanted(const std::vector<Rings>& outlines) {
  std::vector<Segment> segments;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const Ring& ring : outlines[o]) {
      if (ring.size() < 3) continue;
      for (size_t k = 0; k < ring.size(); ++k) {
        Vertex a = ring[k];
        Vertex b = ring[(k + 1) % ring.size()];
        if (a.i == b.i) continue;
        if (a.i > b.i) std::swap(a, b);
        segments.push_back({a, b, o});
      }
    }
  }
  return segments;
}

// The column of the segment at row y.
Rational ColumnAt(const Segment& s, Rational y) {
  const Rational t = Div(Sub(y, Of(s.a.i)), Of(s.b.i - s.a.i));
  return Add(Of(s.a.j), Mul(t, Of(s.b.j - s.a.j)));
}

bool Spans(const Segment& s, Rational y) { return Less(Of(s.a.i), y) && Less(y, Of(s.b.i)); }

// The row at which the segment reaches column x, if it does so strictly
// between its ends.
void AddColumnEvent(const Segment& s, int64_t x, std::vector<Rational>& events) {
  const int64_t low = std::min(s.a.j, s.b.j);
  const int64_t high = std::max(s.a.j, s.b.j);
  if (x <= low || x >= high) return;
  events.push_back(Add(Of(s.a.i), Div(Mul(Of(x - s.a.j), Of(s.b.i - s.a.i)), Of(s.b.j - s.a.j))));
}

void AddCrossingEvent(const Segment& s, const Segment& t, std::vector<Rational>& events) {
  // s: j = sj + (i - si) * sd / sh; the same for t; solve for i.
  const Rational slope_s = Make(s.b.j - s.a.j, s.b.i - s.a.i);
  const Rational slope_t = Make(t.b.j - t.a.j, t.b.i - t.a.i);
  const Rational slope_gap = Sub(slope_s, slope_t);
  if (slope_gap.p == 0) return;
  const Rational at_zero_s = Sub(Of(s.a.j), Mul(Of(s.a.i), slope_s));
  const Rational at_zero_t = Sub(Of(t.a.j), Mul(Of(t.a.i), slope_t));
  events.push_back(Div(Sub(at_zero_t, at_zero_s), slope_gap));
}

// The even-odd spans of one outline on row y, as [left, right) pairs.
std::vector<std::pair<Rational, Rational>> Spans(const std::vector<Segment>& segments,
                                                 size_t outline, Rational y) {
  std::vector<Rational> columns;
  for (const Segment& s : segments) {
    if (s.outline == outline && Spans(s, y)) columns.push_back(ColumnAt(s, y));
  }
  std::sort(columns.begin(), columns.end(), Less);
  std::vector<std::pair<Rational, Rational>> spans;
  for (size_t k = 0; k + 1 < columns.size(); k += 2) spans.push_back({columns[k], columns[k + 1]});
  return spans;
}

// The length of [column, column + 1] that the region covers on row y.
Rational CoveredLength(const std::vector<Segment>& segments, size_t outlines, Rational y,
                       int64_t column) {
  std::vector<std::pair<Rational, Rational>> pieces;
  for (size_t o = 0; o < outlines; ++o) {
    for (const auto& [left, right] : Spans(segments, o, y)) {
      const Rational l = Max(left, Of(column));
      const Rational r = Min(right, Of(column + 1));
      if (Less(l, r)) pieces.push_back({l, r});
    }
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const auto& x, const auto& y) { return Less(x.first, y.first); });
  Rational length = Of(0);
  Rational reached = Of(column);
  for (const auto& [l, r] : pieces) {
    const Rational from = Max(l, reached);
    if (Less(from, r)) {
      length = Add(length, Sub(r, from));
      reached = r;
    }
  }
  return length;
}

}  // namespace

Rational CoveredArea(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  const std::vector<Segment> segments = Slanted(outlines);
  const Rational top = Of(row);
  const Rational bottom = Of(row + 1);
  std::vector<Rational> events = {top, bottom};
  std::vector<const Segment*> in_band;
  for (const Segment& s : segments) {
    if (s.a.i <= row && s.b.i >= row + 1) in_band.push_back(&s);
  }
  for (size_t k = 0; k < in_band.size(); ++k) {
    AddColumnEvent(*in_band[k], column, events);
    AddColumnEvent(*in_band[k], column + 1, events);
    for (size_t m = k + 1; m < in_band.size(); ++m) {
      AddCrossingEvent(*in_band[k], *in_band[m], events);
    }
  }
  std::vector<Rational> heights;
  for (const Rational& e : events) {
    if (!Less(e, top) && !Less(bottom, e)) heights.push_back(e);
  }
  std::sort(heights.begin(), heights.end(), Less);
  heights.erase(std::unique(heights.begin(), heights.end(), Equal), heights.end());
  // The covered length is linear between two heights: the middle gives the
  // mean.
  Rational area = Of(0);
  for (size_t k = 0; k + 1 < heights.size(); ++k) {
    const Rational middle = Div(Add(heights[k], heights[k + 1]), Of(2));
    const Rational length = CoveredLength(segments, outlines.size(), middle, column);
    area = Add(area, Mul(length, Sub(heights[k + 1], heights[k])));
  }
  return area;
}

bool CentreCovered(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  const std::vector<Segment> segments = Slanted(outlines);
  const Rational y = Make(2 * row + 1, 2);
  const Rational x = Make(2 * column + 1, 2);
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const auto& [left, right] : Spans(segments, o, y)) {
      if (!Less(x, left) && Less(x, right)) return true;
    }
  }
  return false;
}

ModeCells ModeCellsOf(const std::vector<Rings>& outlines, int64_t ndiv) {
  ModeCells cells;
  for (int64_t i = 0; i < ndiv; ++i) {
    for (int64_t j = 0; j < ndiv; ++j) {
      const Rational area = CoveredArea(outlines, i, j);
      if (area.p > 0) cells.overlap.insert({i, j});
      if (area.p == area.q) cells.inside.insert({i, j});
      if (CentreCovered(outlines, i, j)) cells.centre.insert({i, j});
    }
  }
  return cells;
}

std::vector<Outline> OutlinesOf(const std::vector<Rings>& outlines) {
  std::vector<Outline> result(outlines.size());
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const Ring& ring : outlines[o]) result[o].AddRing(ring);
  }
  return result;
}

UnitCells UnitsOf(const Cover& cover) {
  UnitCells units;
  for (const CellCode code : cover.codes) {
    const int shift = cover.nquits - code.Level();
    const int64_t side = int64_t{1} << shift;
    for (int64_t di = 0; di < side; ++di) {
      for (int64_t dj = 0; dj < side; ++dj) {
        units.insert({(int64_t{code.Row()} << shift) + di, (int64_t{code.Column()} << shift) + dj});
      }
    }
  }
  return units;
}

}  // namespace tessary::model
