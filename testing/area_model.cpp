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

// The even-odd spans of each outline on row y, as [left, right) pairs.
using SpanList = std::vector<std::pair<Rational, Rational>>;
std::vector<SpanList> SpansAt(const std::vector<Segment>& segments, size_t outlines,
                              const Rational& y) {
  std::vector<SpanList> spans(outlines);
  for (size_t o = 0; o < outlines; ++o) {
    std::vector<Rational> columns;
    for (const Segment& s : segments) {
      if (s.outline == o && Spans(s, y)) columns.push_back(ColumnAt(s, y));
    }
    std::sort(columns.begin(), columns.end());
    for (size_t k = 0; k + 1 < columns.size(); k += 2) {
      spans[o].push_back({columns[k], columns[k + 1]});
    }
  }
  return spans;
}

// One row of cells: the edges across it (all that meet its inside), the
// points where two of them cross strictly inside it, and the spans on its
// middle line (which every cell that no edge or crossing divides measures,
// and the centre test reads).
struct Band {
  int64_t row = 0;
  std::vector<Segment> edges;
  std::vector<std::pair<Rational, Rational>> crossings;  // (row, column)
  Rational middle;
  std::vector<SpanList> middle_spans;
};

// The point where two edges cross, given that they do.
std::pair<Rational, Rational> CrossingOf(const Segment& s, const Segment& t) {
  // s: j = sj + (i - si) * sd / sh; the same for t; solve for i.
  const Rational slope_s = Rational(s.b.j - s.a.j) / (s.b.i - s.a.i);
  const Rational slope_t = Rational(t.b.j - t.a.j) / (t.b.i - t.a.i);
  const Rational at_zero_s = s.a.j - s.a.i * slope_s;
  const Rational at_zero_t = t.a.j - t.a.i * slope_t;
  const Rational row = (at_zero_t - at_zero_s) / (slope_s - slope_t);
  return {row, ColumnAt(s, row)};
}

Band BandOf(const std::vector<Segment>& segments, size_t outlines, int64_t row) {
  Band band;
  band.row = row;
  band.middle = Rational(2 * row + 1) / 2;
  for (const Segment& s : segments) {
    if (s.a.i <= row && s.b.i >= row + 1) band.edges.push_back(s);
  }
  std::vector<Rational> at_top;
  std::vector<Rational> at_bottom;
  for (const Segment& s : band.edges) {
    at_top.push_back(ColumnAt(s, row));
    at_bottom.push_back(ColumnAt(s, row + 1));
  }
  // Two edges cross strictly inside the row when their order at its top is
  // the reverse of their order at its bottom.
  for (size_t k = 0; k < band.edges.size(); ++k) {
    for (size_t m = k + 1; m < band.edges.size(); ++m) {
      const int order_at_top = cmp(at_top[k], at_top[m]);
      const int order_at_bottom = cmp(at_bottom[k], at_bottom[m]);
      if (order_at_top != 0 && order_at_bottom != 0 &&
          (order_at_top < 0) != (order_at_bottom < 0)) {
        band.crossings.push_back(CrossingOf(band.edges[k], band.edges[m]));
      }
    }
  }
  band.middle_spans = SpansAt(band.edges, outlines, band.middle);
  return band;
}

// The length of [column, column + 1] that the region covers on a line of
// these spans.
Rational CoveredLength(const std::vector<SpanList>& spans, int64_t column) {
  std::vector<std::pair<Rational, Rational>> pieces;
  for (const SpanList& outline_spans : spans) {
    for (const auto& [left, right] : outline_spans) {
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

// The area of the cell's square in the region. Crossings beside the cell are
// left out: there both edges are clipped to the same border, and the cell's
// covered length stays linear.
Rational AreaInBand(const Band& band, size_t outlines, int64_t column) {
  const Rational top = band.row;
  const Rational bottom = band.row + 1;
  std::vector<Rational> events = {top, bottom};
  for (const Segment& s : band.edges) {
    AddColumnEvent(s, column, events);
    AddColumnEvent(s, column + 1, events);
  }
  for (const auto& [row, at] : band.crossings) {
    if (column <= at && at <= column + 1) events.push_back(row);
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
    const Rational length = middle == band.middle
                                ? CoveredLength(band.middle_spans, column)
                                : CoveredLength(SpansAt(band.edges, outlines, middle), column);
    area += length * (heights[k + 1] - heights[k]);
  }
  return area;
}

bool CentreInBand(const Band& band, int64_t column) {
  const Rational x = Rational(2 * column + 1) / 2;
  for (const SpanList& outline_spans : band.middle_spans) {
    for (const auto& [left, right] : outline_spans) {
      if (left <= x && x < right) return true;
    }
  }
  return false;
}

}  // namespace

Rational CoveredArea(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  return AreaInBand(BandOf(Slanted(outlines), outlines.size(), row), outlines.size(), column);
}

bool CentreCovered(const std::vector<Rings>& outlines, int64_t row, int64_t column) {
  return CentreInBand(BandOf(Slanted(outlines), outlines.size(), row), column);
}

ModeCells ModeCellsOf(const std::vector<Rings>& outlines, int64_t ndiv) {
  const std::vector<Segment> segments = Slanted(outlines);
  ModeCells cells;
  for (int64_t i = 0; i < ndiv; ++i) {
    const Band band = BandOf(segments, outlines.size(), i);
    for (int64_t j = 0; j < ndiv; ++j) {
      const Rational area = AreaInBand(band, outlines.size(), j);
      if (area > 0) cells.overlap.insert({i, j});
      if (area == 1) cells.inside.insert({i, j});
      if (CentreInBand(band, j)) cells.centre.insert({i, j});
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
    const int shift = cover.grid.Quits() - code.Level();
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
