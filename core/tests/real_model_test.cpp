// The plain model of outlines with rational vertices (real_model.h) on its
// own: positions taken to grid units exactly, cells worked out by hand,
// areas that must add up, the modes' order on random cases, and the integer
// models (the region build's scan among them) on integer outlines.
#include "real_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "area_model.h"
#include "mode_cover_cases.h"
#include "position_cases.h"
#include "scan_model.h"

namespace tessary::model {
namespace {

constexpr Extent kGrid16{0, 0, 16, 16};

Rational Fraction(int64_t numerator, int64_t denominator) {
  Rational q = numerator;
  q /= denominator;
  return q;
}

// One outline of one ring, GeoJSON's x y order.
std::vector<PositionRings> Polygon(PositionRing ring) { return {{std::move(ring)}}; }

// The rectangle from (x0, y0) to (x1, y1), as one ring.
PositionRing Box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct GridPointCase {
  const char* name;
  Extent extent;
  int64_t ndiv;
  Position position;
  Rational row;
  Rational column;
};

TEST(RealModel, GridPointsTakeEachDoubleExactly) {
  const GridPointCase cases[] = {
      // 0.1 is 3602879701896397 / 2^55, not 1/10.
      {"DoubleAsItIs",
       kGrid16,
       16,
       {0.1, 2.5},
       Fraction(5, 2),
       Fraction(3602879701896397, int64_t{1} << 55)},
      {"OneStepBelowALine",
       kGrid16,
       16,
       {std::nextafter(16.0, 0.0), 0},
       0,
       16 - Fraction(1, int64_t{1} << 49)},
      {"OutsideTheGrid", kGrid16, 16, {-0.5, 17}, 17, Fraction(-1, 2)},
      {"World", {-180, -90, 180, 90}, 10, {-144, 0}, 5, 1},
      {"WorldWithXReversed", {180, -90, -180, 90}, 10, {-144, 0}, 5, 9},
      {"WorldNorthAtRowZero", {-180, 90, 180, -90}, 10, {0, 45}, Fraction(5, 2), 5},
      {"WorldInSevenths", {-180, -90, 180, 90}, 7, {0, 10}, Fraction(35, 9), Fraction(7, 2)},
      {"Tiny", {-1e-300, -1e-300, 1e-300, 1e-300}, 4, {0, 1e-300}, 4, 2},
      {"Huge", {-1e300, 1e300, 1e300, -1e300}, 6, {1e300, 0}, 3, 6},
  };
  for (const GridPointCase& c : cases) {
    const std::vector<RealRings> points = GridPoints({{{c.position}}}, c.extent, c.ndiv);
    EXPECT_EQ(points[0][0][0].i, c.row) << c.name;
    EXPECT_EQ(points[0][0][0].j, c.column) << c.name;
  }
}

// Rows first .. last by columns first .. last; none when last < first.
struct Block {
  int64_t first_row;
  int64_t last_row;
  int64_t first_column;
  int64_t last_column;
};

UnitCells CellsOf(const Block& block) {
  UnitCells cells;
  for (int64_t i = block.first_row; i <= block.last_row; ++i) {
    for (int64_t j = block.first_column; j <= block.last_column; ++j) cells.insert({i, j});
  }
  return cells;
}

constexpr Block kNone{1, 0, 1, 0};

// Each mode's cells of a rectangle, worked out by hand (rows from y, columns
// from x; a centre on a row's line goes with the larger rows, on a column's
// with the larger columns; the scan takes the rows whose line lies in
// (bottom, top] and the columns ceil(left) .. ceil(right) - 1).
struct RectangleCase {
  const char* name;
  Extent extent;
  std::vector<PositionRings> outlines;
  Block overlap;
  Block inside;
  Block centre;
  Block scan;
};

TEST(RealModel, RectanglesHaveTheirHandWorkedCells) {
  const RectangleCase cases[] = {
      // 72 cells overlap, 48 inside, 56 by their centres, 56 scanned.
      {"FromJustLeftOfAColumnLine",
       kGrid16,
       Polygon({{9, 1.5}, {9, 8.5}, {0.9999, 8.5}, {0.9999, 1.5}, {9, 1.5}}),
       {1, 8, 0, 8},
       {2, 7, 1, 8},
       {1, 7, 1, 8},
       {2, 8, 1, 8}},
      // 36 overlap, 20 inside, 30 by their centres, 30 scanned.
      {"OnHalves",
       kGrid16,
       Polygon({{7.5, 2.5}, {7.5, 8.0}, {2.5, 8.0}, {2.5, 2.5}, {7.5, 2.5}}),
       {2, 7, 2, 7},
       {3, 7, 3, 6},
       {2, 7, 2, 6},
       {3, 8, 3, 7}},
      // The first one again, in a world whose x and y both run backwards: x
      // = 180 - 22.5 column, y = 90 - 11.25 row.
      {"FromJustLeftOfAColumnLineReversed",
       {180, 90, -180, -90},
       Polygon({{-22.5, 73.125},
                {-22.5, -5.625},
                {180 - 22.5 * 0.9999, -5.625},
                {180 - 22.5 * 0.9999, 73.125}}),
       {1, 8, 0, 8},
       {2, 7, 1, 8},
       {1, 7, 1, 8},
       {2, 8, 1, 8}},
      // Both crossings of row lines 1 .. 3 round up to 3: a pair that gives
      // columns 2 and 3. The centres lie on the right side.
      {"StripWithinOneColumn",
       kGrid16,
       Polygon(Box(2.25, 0.5, 2.5, 3.5)),
       {0, 3, 2, 2},
       kNone,
       kNone,
       {1, 3, 2, 3}},
  };
  for (const RectangleCase& c : cases) {
    const ModeCells cells = RealModeCellsOf(GridPoints(c.outlines, c.extent, 16), 16);
    EXPECT_EQ(cells.overlap, CellsOf(c.overlap)) << c.name;
    EXPECT_EQ(cells.inside, CellsOf(c.inside)) << c.name;
    EXPECT_EQ(cells.centre, CellsOf(c.centre)) << c.name;
    EXPECT_EQ(cells.scan, CellsOf(c.scan)) << c.name;
  }
}

struct CellCase {
  const char* name;
  std::vector<PositionRings> outlines;  // on kGrid16
  int64_t row;
  int64_t column;
  Rational area;
  bool centre;
  bool scan;
};

TEST(RealModel, CellsHaveTheirHandWorkedAreasAndCentres) {
  const CellCase cases[] = {
      {"RectangleBorder", Polygon({{9, 1.5}, {9, 8.5}, {0.9999, 8.5}, {0.9999, 1.5}}), 1, 0,
       (1 - Rational(0.9999)) / 2, false, false},
      // The centre lies on the long side; the larger columns are outside.
      {"TriangleInsideOneCell", Polygon({{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}}), 0, 0,
       Fraction(1, 8), false, false},
      {"TipOnTheCentreOpeningRight", Polygon({{0.5, 0.5}, {1, 0}, {1, 1}}), 0, 0, Fraction(1, 4),
       true, false},
      {"TipOnTheCentreOpeningLeft", Polygon({{0.5, 0.5}, {0, 1}, {0, 0}}), 0, 0, Fraction(1, 4),
       false, false},
      // Two triangles that meet at the centre, to its left and its right.
      {"BowTieCrossingAtTheCentre",
       Polygon({{0.25, 0.25}, {0.75, 0.75}, {0.75, 0.25}, {0.25, 0.75}}), 0, 0, Fraction(1, 8),
       true, false},
      {"SquareCornerOnTheCentre", Polygon(Box(0.5, 0.5, 1.5, 1.5)), 0, 0, Fraction(1, 4), true,
       false},
      {"SquareCornerOnTheCentreAbove", Polygon(Box(0.5, 0.5, 1.5, 1.5)), 1, 0, Fraction(1, 4),
       false, false},
      {"SquareCornerOnTheCentreRight", Polygon(Box(0.5, 0.5, 1.5, 1.5)), 0, 1, Fraction(1, 4),
       false, false},
      {"OutlinesUnite", {{Box(0, 0, 0.625, 1)}, {Box(0.375, 0, 1, 1)}}, 0, 0, 1, true, false},
      {"RingsOfOneOutlineCancel",
       {{Box(0, 0, 0.625, 1), Box(0.375, 0, 1, 1)}},
       0,
       0,
       Fraction(3, 4),
       false,
       false},
      // A spike up the centre's column from the top side, which the centre
      // lies on.
      {"SpikeCoversNothing",
       Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0.5, 0.5}, {0.5, 0.875}, {0.5, 0.5}, {0, 0.5}}), 0, 0,
       Fraction(1, 2), false, false},
      // x + y <= 2 over the grid's corner, whose row line 0 crosses at -1 and
      // 2; the second cell's centre lies on the long side.
      {"BeyondTheGridWhole", Polygon({{-1, -1}, {3, -1}, {-1, 3}}), 0, 0, 1, true, true},
      {"BeyondTheGridHalf", Polygon({{-1, -1}, {3, -1}, {-1, 3}}), 0, 1, Fraction(1, 2), false,
       true},
  };
  for (const CellCase& c : cases) {
    const std::vector<RealRings> outlines = GridPoints(c.outlines, kGrid16, 16);
    EXPECT_EQ(CoveredArea(outlines, c.row, c.column), c.area) << c.name;
    EXPECT_EQ(CentreCovered(outlines, c.row, c.column), c.centre) << c.name;
    EXPECT_EQ(ScanCovered(outlines, c.row, c.column), c.scan) << c.name;
  }
}

TEST(RealModel, TriangleAreasAddUpOverTheGrid) {
  constexpr int kCases = 60;
  const int64_t denominators[] = {1, 2, 7, 1000};
  std::mt19937_64 random(5);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 8);
    const auto coordinate = [&] {
      const int64_t den = denominators[random() % 4];
      return Fraction(static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv * den + 1)), den);
    };
    RealRing triangle;
    for (int v = 0; v < 3; ++v) triangle.push_back({coordinate(), coordinate()});
    const RationalPoint& a = triangle[0];
    const RationalPoint& b = triangle[1];
    const RationalPoint& c = triangle[2];
    const Rational twice = (b.i - a.i) * (c.j - a.j) - (b.j - a.j) * (c.i - a.i);
    const std::vector<RealRings> outline = {{triangle}};
    Rational total = 0;
    for (int64_t i = 0; i < ndiv; ++i) {
      for (int64_t j = 0; j < ndiv; ++j) total += CoveredArea(outline, i, j);
    }
    ASSERT_EQ(total, abs(twice) / 2) << "case " << n;
  }
}

TEST(RealModel, EachAreaIsTheSumOfItsQuarters) {
  constexpr int kCases = 40;
  std::mt19937_64 random(77);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 6);
    const PositionCase c = RandomRealOutlines(random, ndiv);
    const std::vector<RealRings> coarse = GridPoints(c.outlines, c.extent, ndiv);
    const std::vector<RealRings> fine = GridPoints(c.outlines, c.extent, 2 * ndiv);
    for (int64_t i = 0; i < ndiv; ++i) {
      for (int64_t j = 0; j < ndiv; ++j) {
        Rational quarters = 0;
        for (int64_t d = 0; d < 4; ++d) quarters += CoveredArea(fine, 2 * i + d / 2, 2 * j + d % 2);
        ASSERT_EQ(4 * CoveredArea(coarse, i, j), quarters)
            << "cell " << i << "," << j << " of " << Describe(c, ndiv);
      }
    }
  }
}

// Every cell taken by a mode that takes fewer is taken by the next one, and
// the random cases hold cells of each kind, so that this says something.
TEST(RealModel, InsideWithinCentreWithinOverlapOnRandomCases) {
  constexpr int kCases = 300;
  std::mt19937_64 random(1207);
  size_t inside = 0, centre_only = 0, overlap_only = 0;
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 10);
    const PositionCase c = RandomRealOutlines(random, ndiv);
    const ModeCells cells = RealModeCellsOf(GridPoints(c.outlines, c.extent, ndiv), ndiv);
    ASSERT_TRUE(std::includes(cells.centre.begin(), cells.centre.end(), cells.inside.begin(),
                              cells.inside.end()))
        << Describe(c, ndiv);
    ASSERT_TRUE(std::includes(cells.overlap.begin(), cells.overlap.end(), cells.centre.begin(),
                              cells.centre.end()))
        << Describe(c, ndiv);
    inside += cells.inside.size();
    centre_only += cells.centre.size() - cells.inside.size();
    overlap_only += cells.overlap.size() - cells.centre.size();
  }
  EXPECT_GT(inside, 0u);
  EXPECT_GT(centre_only, 0u);
  EXPECT_GT(overlap_only, 0u);
}

// The distance from t to the nearest integer.
Rational OffALine(const Rational& t) {
  const Rational up = t + Fraction(1, 2);
  mpz_class nearest;
  mpz_fdiv_q(nearest.get_mpz_t(), up.get_num_mpz_t(), up.get_den_mpz_t());
  return abs(t - nearest);
}

// What the generator promises, in grid units: vertices on grid lines, on
// the middles between them, one step beside them and outside the grid, and
// edges along a row's middle line.
TEST(RealModel, RandomCasesHoldEachKindOfVertex) {
  constexpr int kCases = 100;
  std::mt19937_64 random(3);
  const Rational near = Fraction(1, 1'000'000'000);
  std::map<std::string, int> kinds;
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 10);
    const PositionCase c = RandomRealOutlines(random, ndiv);
    for (const RealRings& rings : GridPoints(c.outlines, c.extent, ndiv)) {
      for (const RealRing& ring : rings) {
        for (size_t v = 0; v < ring.size(); ++v) {
          const RationalPoint& p = ring[v];
          const RationalPoint& next = ring[(v + 1) % ring.size()];
          const Rational off_line = OffALine(p.j);
          ++kinds[off_line == 0        ? "on a line"
                  : off_line < near    ? "beside a line"
                  : p.j.get_den() == 2 ? "on a middle"
                                       : "elsewhere"];
          if (p.j < 0 || p.j > ndiv || p.i < 0 || p.i > ndiv) ++kinds["outside"];
          if (p.i == next.i && p.i.get_den() == 2) ++kinds["along a middle"];
        }
      }
    }
  }
  for (const char* kind :
       {"on a line", "beside a line", "on a middle", "elsewhere", "outside", "along a middle"}) {
    EXPECT_GT(kinds[kind], 0) << kind;
  }
}

// The scan rule's cells by the region build's model (scan_model.h): each
// ring's crossing columns, an outline's rings together, paired.
UnitCells RegionScanCells(const std::vector<Rings>& outlines, int64_t ndiv) {
  const std::vector<RealRings> real = RealOutlines(outlines);
  UnitCells cells;
  for (size_t o = 0; o < outlines.size(); ++o) {
    std::map<int64_t, std::vector<int64_t>> columns;  // by row
    for (size_t r = 0; r < outlines[o].size(); ++r) {
      if (!RingEncloses(real[o][r])) continue;
      std::vector<Point> points;
      for (const Vertex& v : outlines[o][r]) {
        points.push_back({static_cast<int32_t>(v.i), static_cast<int32_t>(v.j)});
      }
      for (const RowCrossings& row : Crossings(points)) {
        columns[row.row].insert(columns[row.row].end(), row.columns.begin(), row.columns.end());
      }
    }
    for (auto& [row, crossings] : columns) {
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const int64_t first = std::min(crossings[k], crossings[k + 1] - 1);
        const int64_t last = std::max(crossings[k], crossings[k + 1] - 1);
        for (int64_t j = std::max<int64_t>(first, 0); j <= std::min(last, ndiv - 1); ++j) {
          if (0 <= row && row < ndiv) cells.insert({row, j});
        }
      }
    }
  }
  return cells;
}

// Lattices of the data's plane on which grid points are doubles: the origin
// and the step of a grid unit, across and along.
struct Lattice {
  double x0;
  double y0;
  double x_step;
  double y_step;
};

TEST(RealModel, IntegerOutlinesAgreeWithTheIntegerModels) {
  constexpr int kCases = 150;
  const Lattice lattices[] = {
      {0, 0, 1, 1},
      {-180, 90, 0.75, -0.5},
      {0x5p-1000, -0x7p-1000, -0x3p-1002, 0x1p-1002},
      {-0x3p990, 0x1p990, 0x1p992, -0x3p991},
  };
  std::mt19937_64 random(11);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 16);
    const std::vector<Rings> outlines = RandomOutlines(random, ndiv);
    const Lattice& at = lattices[n % std::size(lattices)];
    const double size = static_cast<double>(ndiv);
    const Extent extent{at.x0, at.y0, at.x0 + size * at.x_step, at.y0 + size * at.y_step};
    std::vector<PositionRings> positions;
    for (const Rings& rings : outlines) {
      PositionRings& placed = positions.emplace_back();
      for (const Ring& ring : rings) {
        PositionRing& ring_positions = placed.emplace_back();
        for (const Vertex& v : ring) {
          ring_positions.push_back({at.x0 + static_cast<double>(v.j) * at.x_step,
                                    at.y0 + static_cast<double>(v.i) * at.y_step});
        }
      }
    }
    const ModeCells real = RealModeCellsOf(GridPoints(positions, extent, ndiv), ndiv);
    const ModeCells integer = ModeCellsOf(outlines, ndiv);
    ASSERT_EQ(real, integer) << Describe(outlines, ndiv);
    ASSERT_EQ(real.scan, RegionScanCells(outlines, ndiv)) << Describe(outlines, ndiv);
  }
}

}  // namespace
}  // namespace tessary::model
