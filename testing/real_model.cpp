#include "real_model.h"

#include <algorithm>

namespace tessary::model {
namespace {

struct Segment {
  RationalPoint a;  // a.i < b.i: only edges that are not horizontal
  RationalPoint b;
  Rational slope;  // columns per row
  size_t outline;
};

std::vector<Segment> Slanted(const std::vector<RealRings>& outlines) {
  std::vector<Segment> segments;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const RealRing& ring : outlines[o]) {
      if (!RingEncloses(ring)) continue;
      for (size_t k = 0; k < ring.size(); ++k) {
        RationalPoint a = ring[k];
        RationalPoint b = ring[(k + 1) % ring.size()];
        if (a.i == b.i) continue;
        if (a.i > b.i) std::swap(a, b);
        const Rational slope = (b.j - a.j) / (b.i - a.i);
        segments.push_back({std::move(a), std::move(b), slope, o});
      }
    }
  }
  return segments;
}

// The column of the segment's line at row y.
Rational ColumnAt(const Segment& s, const Rational& y) { return s.a.j + (y - s.a.i) * s.slope; }

// The row at which the segment reaches column x, if it does so strictly
// between its ends.
void AddColumnEvent(const Segment& s, const Rational& x, std::vector<Rational>& events) {
  const bool rising = s.a.j < s.b.j;
  const Rational& low = rising ? s.a.j : s.b.j;
  const Rational& high = rising ? s.b.j : s.a.j;
  if (x <= low || x >= high) return;
  events.push_back(s.a.i + (x - s.a.j) / s.slope);
}

// The even-odd spans of each outline on row y, as [left, right) pairs, from
// the segments with a.i <= y < b.i: on a vertex's row, those that leave it
// towards larger rows.
using SpanList = std::vector<std::pair<Rational, Rational>>;
std::vector<SpanList> SpansAt(const std::vector<Segment>& segments, size_t outlines,
                              const Rational& y) {
  std::vector<std::vector<Rational>> columns(outlines);
  for (const Segment& s : segments) {
    if (s.a.i <= y && y < s.b.i) columns[s.outline].push_back(ColumnAt(s, y));
  }
  std::vector<SpanList> spans(outlines);
  for (size_t o = 0; o < outlines; ++o) {
    std::sort(columns[o].begin(), columns[o].end());
    for (size_t k = 0; k + 1 < columns[o].size(); k += 2) {
      spans[o].push_back({columns[o][k], columns[o][k + 1]});
    }
  }
  return spans;
}

// One row of cells: the edges that meet its inside, the rows of their ends
// strictly inside it, the points where two of them cross strictly inside
// it, and the spans on its middle line (which every cell that nothing
// divides measures, and the centre test reads).
struct Band {
  int64_t row = 0;
  std::vector<Segment> edges;
  std::vector<Rational> end_rows;
  std::vector<RationalPoint> crossings;
  Rational middle;
  std::vector<SpanList> middle_spans;
};

// The point where the lines of two segments that are not parallel meet.
RationalPoint CrossingOf(const Segment& s, const Segment& t) {
  const Rational row = (t.a.j - s.a.j + s.a.i * s.slope - t.a.i * t.slope) / (s.slope - t.slope);
  return {row, ColumnAt(s, row)};
}

// Adds the crossing of two edges of the band when it lies strictly inside
// the rows that both span there: their order at the top of those rows is
// the reverse of their order at the bottom.
void AddCrossing(const Segment& s, const Segment& t, Band& band) {
  const Rational top = std::max({Rational(band.row), s.a.i, t.a.i});
  const Rational bottom = std::min({Rational(band.row + 1), s.b.i, t.b.i});
  if (top >= bottom) return;
  const int order_at_top = cmp(ColumnAt(s, top), ColumnAt(t, top));
  const int order_at_bottom = cmp(ColumnAt(s, bottom), ColumnAt(t, bottom));
  if (order_at_top != 0 && order_at_bottom != 0 && (order_at_top < 0) != (order_at_bottom < 0)) {
    band.crossings.push_back(CrossingOf(s, t));
  }
}

Band BandOf(const std::vector<Segment>& segments, size_t outlines, int64_t row) {
  Band band;
  band.row = row;
  band.middle = Rational(2 * row + 1) / 2;
  for (const Segment& s : segments) {
    if (s.a.i < row + 1 && s.b.i > row) band.edges.push_back(s);
  }
  for (const Segment& s : band.edges) {
    for (const Rational* end : {&s.a.i, &s.b.i}) {
      if (row < *end && *end < row + 1) band.end_rows.push_back(*end);
    }
  }
  for (size_t k = 0; k < band.edges.size(); ++k) {
    for (size_t m = k + 1; m < band.edges.size(); ++m) {
      AddCrossing(band.edges[k], band.edges[m], band);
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

// The area of the cell's square in the region. Between two successive
// heights of the edges' ends, their crossings of the cell's column lines
// and their crossings with each other over the cell, the covered length is
// linear. Crossings beside the cell are left out: there both edges are
// clipped to the same border.
Rational AreaInBand(const Band& band, size_t outlines, int64_t column) {
  const Rational top = band.row;
  const Rational bottom = band.row + 1;
  std::vector<Rational> events = band.end_rows;
  events.push_back(top);
  events.push_back(bottom);
  for (const Segment& s : band.edges) {
    AddColumnEvent(s, column, events);
    AddColumnEvent(s, column + 1, events);
  }
  for (const RationalPoint& crossing : band.crossings) {
    if (column <= crossing.j && crossing.j <= column + 1) events.push_back(crossing.i);
  }
  std::vector<Rational> heights;
  for (const Rational& e : events) {
    if (top <= e && e <= bottom) heights.push_back(e);
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  // The middle of two heights gives the mean length.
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

// The middle spans hold the segments that the test point's row, just above
// the middle line, crosses; at that row a segment lies left of the point
// exactly when its column on the middle line is at most the centre's.
bool CentreInBand(const Band& band, int64_t column) {
  const Rational x = Rational(2 * column + 1) / 2;
  for (const SpanList& outline_spans : band.middle_spans) {
    for (const auto& [left, right] : outline_spans) {
      if (left <= x && x < right) return true;
    }
  }
  return false;
}

mpz_class RoundedUp(const Rational& x) {
  mpz_class up;
  mpz_cdiv_q(up.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
  return up;
}

// The cells [first, last] of the scan rule's pairs on one row line, of all
// outlines.
using CellRuns = std::vector<std::pair<mpz_class, mpz_class>>;
CellRuns ScanRuns(const std::vector<Segment>& segments, size_t outlines, int64_t row) {
  std::vector<std::vector<mpz_class>> columns(outlines);
  for (const Segment& s : segments) {
    if (s.a.i < row && row <= s.b.i) columns[s.outline].push_back(RoundedUp(ColumnAt(s, row)));
  }
  CellRuns runs;
  for (std::vector<mpz_class>& crossings : columns) {
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const mpz_class& l = crossings[k];
      const mpz_class& r = crossings[k + 1];
      if (l == r) {
        runs.push_back({l - 1, l});
      } else {
        runs.push_back({l, r - 1});
      }
    }
  }
  return runs;
}

bool InRuns(const CellRuns& runs, int64_t column) {
  return std::any_of(runs.begin(), runs.end(),
                     [&](const auto& run) { return run.first <= column && column <= run.second; });
}

}  // namespace

bool RingEncloses(const RealRing& ring) {
  if (ring.size() < 3) return false;
  const RationalPoint& origin = ring[0];
  const auto away = std::find_if(ring.begin(), ring.end(), [&](const RationalPoint& p) {
    return p.i != origin.i || p.j != origin.j;
  });
  if (away == ring.end()) return false;
  return std::any_of(ring.begin(), ring.end(), [&](const RationalPoint& p) {
    return (away->i - origin.i) * (p.j - origin.j) != (away->j - origin.j) * (p.i - origin.i);
  });
}

Rational CoveredArea(const std::vector<RealRings>& outlines, int64_t row, int64_t column) {
  return AreaInBand(BandOf(Slanted(outlines), outlines.size(), row), outlines.size(), column);
}

bool CentreCovered(const std::vector<RealRings>& outlines, int64_t row, int64_t column) {
  return CentreInBand(BandOf(Slanted(outlines), outlines.size(), row), column);
}

bool ScanCovered(const std::vector<RealRings>& outlines, int64_t row, int64_t column) {
  return InRuns(ScanRuns(Slanted(outlines), outlines.size(), row), column);
}

ModeCells RealModeCellsOf(const std::vector<RealRings>& outlines, int64_t ndiv) {
  const std::vector<Segment> segments = Slanted(outlines);
  ModeCells cells;
  for (int64_t i = 0; i < ndiv; ++i) {
    const Band band = BandOf(segments, outlines.size(), i);
    const CellRuns scan = ScanRuns(segments, outlines.size(), i);
    for (int64_t j = 0; j < ndiv; ++j) {
      const Rational area = AreaInBand(band, outlines.size(), j);
      if (area > 0) cells.overlap.insert({i, j});
      if (area == 1) cells.inside.insert({i, j});
      if (CentreInBand(band, j)) cells.centre.insert({i, j});
      if (InRuns(scan, j)) cells.scan.insert({i, j});
    }
  }
  return cells;
}

std::vector<RealRings> GridPoints(const std::vector<PositionRings>& outlines, const Extent& extent,
                                  int64_t ndiv) {
  const Rational x0 = extent.x0;
  const Rational y0 = extent.y0;
  const Rational columns_per_x = Rational(ndiv) / (Rational(extent.x1) - x0);
  const Rational rows_per_y = Rational(ndiv) / (Rational(extent.y1) - y0);
  std::vector<RealRings> result(outlines.size());
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const PositionRing& ring : outlines[o]) {
      RealRing& points = result[o].emplace_back();
      for (const Position& p : ring) {
        points.push_back({(Rational(p.y) - y0) * rows_per_y, (Rational(p.x) - x0) * columns_per_x});
      }
    }
  }
  return result;
}

std::vector<Outline> OutlinesOfPositions(const std::vector<PositionRings>& outlines) {
  std::vector<Outline> built(outlines.size());
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (const PositionRing& ring : outlines[o]) built[o].AddRing(ring);
  }
  return built;
}

}  // namespace tessary::model
