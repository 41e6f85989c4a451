#include "area_model.h"

#include <algorithm>

namespace tessary::model {
namespace {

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
Rational ColumnAt(const Segment& s, const Rational& y) {
  return s.a.j + (y - s.a.i) * (s.b.j - s.a.j) / (s.b.i - s.a.i);
}

bool Spans(const Segment& s, const Rational& y) { return s.a.i < y && y < s.b.i; }

// The row at which the segment reaches column x, if it does so strictly
// between its ends.
void AddColumnEvent(const Segment& s, int64_t x, std::vector<Rational>& events) {
  const int64_t low = std::min(s.a.j, s.b.j);
  const int64_t high = std::max(s.a.j, s.b.j);
  if (x <= low || x >= high) return;
  events.push_back(s.a.i + Rational(x - s.a.j) * (s.b.i - s.a.i) / (s.b.j - s.a.j));
}

// An edge across the cell's row, with its columns at the row's top and
// bottom.
struct BandEdge {
  Segment segment;
  Rational at_top;
  Rational at_bottom;
};

// The row at which two edges across the cell's row cross, if they do so
// strictly inside that row and within the cell's columns. Crossings beside
// the cell leave its covered length linear: there both edges are clipped to
// the same border.
void AddCrossingEvent(const BandEdge& s, const BandEdge& t, int64_t column,
                      std::vector<Rational>& events) {
  const int order_at_top = cmp(s.at_top, t.at_top);
  const int order_at_bottom = cmp(s.at_bottom, t.at_bottom);
  if (order_at_top == 0 || order_at_bottom == 0 || (order_at_top < 0) == (order_at_bottom < 0)) {
    return;
  }
  // u: j = uj + (i - ui) * ud / uh; the same for v; solve for i.
  const Segment& u = s.segment;
  const Segment& v = t.segment;
  const Rational slope_u = Rational(u.b.j - u.a.j) / (u.b.i - u.a.i);
  const Rational slope_v = Rational(v.b.j - v.a.j) / (v.b.i - v.a.i);
  const Rational at_zero_u = u.a.j - u.a.i * slope_u;
  const Rational at_zero_v = v.a.j - v.a.i * slope_v;
  const Rational row = (at_zero_v - at_zero_u) / (slope_u - slope_v);
  const Rational at = ColumnAt(u, row);
  if (column <= at && at <= column + 1) events.push_back(row);
}

// The even-odd spans of one outline on row y, as [left, right) pairs.
std::vector<std::pair<Rational, Rational>> Spans(const std::vector<Segment>& segments,
                                                 size_t outline, const Rational& y) {
  std::vector<Rational> columns;
  for (const Segment& s : segments) {
    if (s.outline == outline && Spans(s, y)) columns.push_back(ColumnAt(s, y));
  }
  std::sort(columns.begin(), columns.end());
  std::vector<std::pair<Rational, Rational>> spans;
  for (size_t k = 0; k + 1 < columns.size(); k += 2) spans.push_back({columns[k], columns[k + 1]});
  return spans;
}

// The length of [column, column + 1] that the region covers on row y.
Rational CoveredLength(const std::vector<Segment>& segments, size_t outlines, const Rational& y,
                       int64_t column) {
  std::vector<std::pair<Rational, Rational>> pieces;
  for (size_t o = 0; o < outlines; ++o) {
    for (const auto& [left, right] : Spans(segments, o, y)) {
      const Rational l = std::max(left, Rational(column));
      const Rational r = std::min(right, Rational(column + 1));
      if (l < r) pieces.push_back({l, r});
    }
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  Rational length = 0;
  Rational reached = column;
  for (const auto& [l, r] : pieces) {
    const Rational from = std::max(l, reached);
    if (from < r) {
      length += r - from;
      reached = r;
    }
  }
  return length;
}

}  // namespace

Rational CoveredArea(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  const std::vector<Segment> segments = Slanted(outlines);
  const Rational top = row;
  const Rational bottom = row + 1;
  std::vector<Rational> events = {top, bottom};
  std::vector<Segment> in_band;  // the edges across the cell's row: all that meet it
  for (const Segment& s : segments) {
    if (s.a.i <= row && s.b.i >= row + 1) in_band.push_back(s);
  }
  std::vector<BandEdge> band_edges;
  for (const Segment& s : in_band) {
    AddColumnEvent(s, column, events);
    AddColumnEvent(s, column + 1, events);
    band_edges.push_back({s, ColumnAt(s, top), ColumnAt(s, bottom)});
  }
  for (size_t k = 0; k < band_edges.size(); ++k) {
    for (size_t m = k + 1; m < band_edges.size(); ++m) {
      AddCrossingEvent(band_edges[k], band_edges[m], column, events);
    }
  }
  std::vector<Rational> heights;
  for (const Rational& e : events) {
    if (top <= e && e <= bottom) heights.push_back(e);
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  // The covered length is linear between two heights: the middle gives the
  // mean.
  Rational area = 0;
  for (size_t k = 0; k + 1 < heights.size(); ++k) {
    const Rational middle = (heights[k] + heights[k + 1]) / 2;
    const Rational length = CoveredLength(in_band, outlines.size(), middle, column);
    area += length * (heights[k + 1] - heights[k]);
  }
  return area;
}

bool CentreCovered(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  const std::vector<Segment> segments = Slanted(outlines);
  const Rational y = Rational(2 * row + 1) / 2;
  const Rational x = Rational(2 * column + 1) / 2;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const auto& [left, right] : Spans(segments, o, y)) {
      if (left <= x && x < right) return true;
    }
  }
  return false;
}

ModeCells ModeCellsOf(const std::vector<Rings>& outlines, int64_t ndiv) {
  ModeCells cells;
  for (int64_t i = 0; i < ndiv; ++i) {
    for (int64_t j = 0; j < ndiv; ++j) {
      const Rational area = CoveredArea(outlines, i, j);
      if (area > 0) cells.overlap.insert({i, j});
      if (area == 1) cells.inside.insert({i, j});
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
