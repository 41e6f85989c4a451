// Small outlines at and across the borders of the quadtree's coarse blocks
// (the grid's centre lines, lesser block lines, tile borders), where the
// exact builds settle whole blocks from the boxes around their edges,
// against the plain models cell by cell: outlines of grid points against
// area_model.h, outlines of positions against real_model.h, in every mode,
// on one thread and on several. Now and then the first outline also has a
// frame beyond the grid, so that its small rings are holes in a region that
// holds every block apart from them.
//
// Away from its small rings (two cells and more) every cell is uniform:
// covered in every mode when there is a frame, in none otherwise. So the
// models look at windows around the rings only, and the rest of the grid is
// known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "area_model.h"
#include "mode_cover_cases.h"
#include "position_cases.h"
#include "real_model.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"
#include "tessary/feature_cover.h"

namespace tessary {
namespace {

using model::UnitCells;

constexpr int64_t kTile = 64;
constexpr int64_t kMargin = 3;  // cells between a ring's vertices and its window's side
constexpr int kThreadCounts[] = {1, 3};

// A square of cells, rows and columns first .. last.
struct Window {
  int64_t first_row;
  int64_t first_column;
  int64_t last_row;
  int64_t last_column;
};

// A grid line of coarse blocks: the centre line, a line of blocks of an
// eighth to a half of the grid, a tile border, or any line.
int64_t CoarseLine(std::mt19937_64& random, int64_t ndiv) {
  const auto below = [&random](int64_t n) { return static_cast<int64_t>(random() % n); };
  switch (random() % 4) {
    case 0:
      return ndiv / 2;
    case 1: {
      const int64_t step = ndiv >> (1 + below(3));
      return step * (1 + below(ndiv / step - 1));
    }
    case 2:
      return kTile * (1 + below(ndiv / kTile - 1));
    default:
      return kMargin + 8 + below(ndiv - 2 * (kMargin + 8));
  }
}

// Where each of `count` outlines has its small rings: about a point where
// two coarse lines cross, now and then the same as the outline's before.
std::vector<std::pair<int64_t, int64_t>> Anchors(std::mt19937_64& random, int64_t ndiv,
                                                 size_t count) {
  std::vector<std::pair<int64_t, int64_t>> anchors;
  while (anchors.size() < count) {
    if (!anchors.empty() && random() % 2 == 0) {
      anchors.push_back(anchors.back());
    } else {
      const int64_t row = CoarseLine(random, ndiv);
      anchors.push_back({row, CoarseLine(random, ndiv)});
    }
  }
  return anchors;
}

// Offsets from a line: on both sides, on one side up to the line itself,
// none (a ring within a cell after the line, for positions), or one cell
// back (within the cells just before it).
struct Spread {
  int64_t low;
  int64_t high;
};

Spread RandomSpread(std::mt19937_64& random) {
  const int64_t reaches[] = {0, 1, 2, 3, 6};
  const int64_t r = reaches[random() % std::size(reaches)];
  switch (random() % 4) {
    case 0:
      return {-r, r};
    case 1:
      return {0, r};
    case 2:
      return {-r, 0};
    default:
      return {-1, -1};
  }
}

int64_t Offset(std::mt19937_64& random, const Spread& spread) {
  return spread.low +
         static_cast<int64_t>(random() % static_cast<uint64_t>(spread.high - spread.low + 1));
}

// The frame: a square two cells beyond the grid on every side, in grid units.
std::vector<std::pair<int64_t, int64_t>> FrameCorners(int64_t ndiv) {
  return {{-2, -2}, {-2, ndiv + 2}, {ndiv + 2, ndiv + 2}, {ndiv + 2, -2}};
}

// One outline's small rings about (row, column), in grid units made by
// `point`, and the window of cells that holds them with kMargin to spare.
template <typename Point>
Window AddSmallRings(std::mt19937_64& random, int64_t ndiv, int64_t row, int64_t column,
                     Point point) {
  const Spread rows = RandomSpread(random);
  const Spread columns = RandomSpread(random);
  const size_t rings = 1 + random() % 2;
  for (size_t r = 0; r < rings; ++r) {
    const size_t vertices = 3 + random() % 5;
    for (size_t v = 0; v < vertices; ++v) {
      point(r, v, row + Offset(random, rows), column + Offset(random, columns));
    }
  }
  // A position's fraction of a cell lies within the cell after its line.
  return {std::max<int64_t>(row + rows.low - kMargin, 0),
          std::max<int64_t>(column + columns.low - kMargin, 0),
          std::min<int64_t>(row + rows.high + 1 + kMargin, ndiv - 1),
          std::min<int64_t>(column + columns.high + 1 + kMargin, ndiv - 1)};
}

UnitCells CellsOf(const std::vector<Window>& windows) {
  UnitCells cells;
  for (const Window& w : windows) {
    for (int64_t i = w.first_row; i <= w.last_row; ++i) {
      for (int64_t j = w.first_column; j <= w.last_column; ++j) cells.insert({i, j});
    }
  }
  return cells;
}

Cover CoverOfCells(Grid grid, const UnitCells& cells) {
  std::vector<CellCode> codes;
  for (const auto& [i, j] : cells) {
    codes.push_back(
        CellCode::FromCell(static_cast<uint32_t>(i), static_cast<uint32_t>(j), grid.Quits()));
  }
  return Normalized(grid, codes);
}

// The cells that a model takes within the windows, and outside them every
// cell when there is a frame.
struct Expected {
  Grid grid;
  Cover outside;  // the grid less the windows, or nothing
  UnitCells window_cells;

  Expected(int64_t ndiv, const std::vector<Window>& windows, bool frame)
      : grid(ndiv), window_cells(CellsOf(windows)) {
    outside.grid = grid;
    if (!frame) return;
    const Cover all = Normalized(grid, {CellCode::Root()});
    outside = Combine(SetOperation::kDifference, all, CoverOfCells(grid, window_cells));
  }

  template <typename Takes>
  Cover Of(Takes takes) const {
    UnitCells taken;
    for (const auto& [i, j] : window_cells) {
      if (takes(i, j)) taken.insert({i, j});
    }
    return Combine(SetOperation::kUnion, outside, CoverOfCells(grid, taken));
  }
};

// The covers of the exact modes as the models give them; scan only for
// positions (the integer scan has a build of its own).
struct ModeCovers {
  Cover overlap;
  Cover centre;
  Cover inside;
  Cover scan;
};

// Every mode's cover, with boundary and the flagged cover against overlap
// less inside, on each thread count.
void CheckEveryMode(const std::vector<Outline>& outlines, CoverOptions options,
                    const ModeCovers& expected, bool with_scan, const std::string& what) {
  const Cover boundary = Combine(SetOperation::kDifference, expected.overlap, expected.inside);
  struct ModeCase {
    ContainmentMode mode;
    const Cover* cover;
  };
  std::vector<ModeCase> modes = {{ContainmentMode::kOverlap, &expected.overlap},
                                 {ContainmentMode::kCentre, &expected.centre},
                                 {ContainmentMode::kInside, &expected.inside},
                                 {ContainmentMode::kBoundary, &boundary}};
  if (with_scan) modes.push_back({ContainmentMode::kScan, &expected.scan});
  for (const int threads : kThreadCounts) {
    options.threads = threads;
    const std::string where = what + ", threads " + std::to_string(threads);
    for (const ModeCase& m : modes) {
      options.mode = m.mode;
      Cover cover;
      ASSERT_EQ(MakeCover(outlines, options, cover).status, CoverStatus::kComplete) << where;
      ASSERT_EQ(cover, *m.cover) << "mode " << static_cast<int>(m.mode) << ", " << where;
    }
    FlaggedCover flagged;
    ASSERT_EQ(MakeFlaggedCover(outlines, options, flagged).status, CoverStatus::kComplete);
    ASSERT_EQ(flagged.inside, expected.inside) << "flags, " << where;
    ASSERT_EQ(flagged.boundary, boundary) << "flags, " << where;
  }
}

int64_t RandomGrid(std::mt19937_64& random) {
  const int64_t grids[] = {256, 512, 1024, 2048};
  return grids[random() % std::size(grids)];
}

// Each outline's small rings at an anchor of its own, now and then a
// spike (a vertex back at the one before the last); vertex(i, j) makes a
// vertex of the grid point. Returns the window of each outline.
template <typename Rings, typename MakeVertex>
std::vector<Window> AddSmallOutlines(std::mt19937_64& random, int64_t ndiv,
                                     std::vector<Rings>& outlines, MakeVertex vertex) {
  std::vector<Window> windows;
  for (const auto& [row, column] : Anchors(random, ndiv, outlines.size())) {
    Rings& rings = outlines[windows.size()];
    windows.push_back(
        AddSmallRings(random, ndiv, row, column, [&](size_t r, size_t v, int64_t i, int64_t j) {
          if (rings.size() <= r) rings.emplace_back();
          if (v > 1 && random() % 6 == 0) {
            rings[r].push_back(rings[r][v - 2]);  // a spike
            return;
          }
          rings[r].push_back(vertex(i, j));
        }));
  }
  return windows;
}

TEST(BlockBorderCover, SmallOutlinesOfGridPointsAgreeWithTheAreaModel) {
  constexpr int kCases = 60;
  std::mt19937_64 random(4101);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = RandomGrid(random);
    const bool frame = random() % 3 == 0;
    std::vector<model::Rings> outlines(1 + random() % 2);
    const std::vector<Window> windows =
        AddSmallOutlines(random, ndiv, outlines, [](int64_t i, int64_t j) {
          return Vertex{i, j};
        });
    if (frame) {
      model::Ring& ring = outlines[0].emplace_back();
      for (const auto& [i, j] : FrameCorners(ndiv)) ring.push_back({i, j});
    }
    const Expected expected(ndiv, windows, frame);
    const ModeCovers covers{
        expected.Of([&](int64_t i, int64_t j) { return model::CoveredArea(outlines, i, j) > 0; }),
        expected.Of([&](int64_t i, int64_t j) { return model::CentreCovered(outlines, i, j); }),
        expected.Of([&](int64_t i, int64_t j) { return model::CoveredArea(outlines, i, j) == 1; }),
        {}};
    CoverOptions options;
    options.grid = Grid(ndiv);
    CheckEveryMode(model::OutlinesOf(outlines), options, covers, false,
                   model::Describe(outlines, ndiv));
    if (HasFatalFailure()) return;
  }
}

// A coordinate in grid units near a line: on it, half a cell after it, or a
// random fraction of a cell after it (with an offset of 0 on both axes a
// ring lies within one cell).
double Fraction(std::mt19937_64& random) {
  switch (random() % 3) {
    case 0:
      return 0;
    case 1:
      return 0.5;
    default:
      return static_cast<double>(random() >> 11) * 0x1p-53;
  }
}

TEST(BlockBorderCover, SmallOutlinesOfPositionsAgreeWithTheRationalModel) {
  constexpr int kCases = 60;
  std::mt19937_64 random(4102);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = RandomGrid(random);
    const double units = static_cast<double>(ndiv);
    const Extent extents[] = {{0, 0, units, units}, {-180, -90, 180, 90}, {-180, 90, 180, -90}};
    model::PositionCase c{extents[random() % std::size(extents)], {}};
    const double x_step = (c.extent.x1 - c.extent.x0) / units;
    const double y_step = (c.extent.y1 - c.extent.y0) / units;
    // Grid units to the data's plane; now and then the double beside.
    const auto position = [&](double i, double j) {
      Position p{c.extent.x0 + j * x_step, c.extent.y0 + i * y_step};
      if (random() % 6 == 0) p.x = std::nextafter(p.x, random() % 2 == 0 ? 1e9 : -1e9);
      return p;
    };
    const bool frame = random() % 3 == 0;
    c.outlines.resize(1 + random() % 2);
    const std::vector<Window> windows =
        AddSmallOutlines(random, ndiv, c.outlines, [&](int64_t i, int64_t j) {
          return position(static_cast<double>(i) + Fraction(random),
                          static_cast<double>(j) + Fraction(random));
        });
    if (frame) {
      model::PositionRing& ring = c.outlines[0].emplace_back();
      for (const auto& [i, j] : FrameCorners(ndiv)) {
        ring.push_back(position(static_cast<double>(i), static_cast<double>(j)));
      }
    }
    const std::vector<model::RealRings> points = model::GridPoints(c.outlines, c.extent, ndiv);
    const Expected expected(ndiv, windows, frame);
    const ModeCovers covers{
        expected.Of([&](int64_t i, int64_t j) { return model::CoveredArea(points, i, j) > 0; }),
        expected.Of([&](int64_t i, int64_t j) { return model::CentreCovered(points, i, j); }),
        expected.Of([&](int64_t i, int64_t j) { return model::CoveredArea(points, i, j) == 1; }),
        expected.Of([&](int64_t i, int64_t j) { return model::ScanCovered(points, i, j); })};
    CoverOptions options;
    options.grid = Grid(ndiv);
    options.extent = c.extent;
    CheckEveryMode(model::OutlinesOfPositions(c.outlines), options, covers, true,
                   model::Describe(c, ndiv));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tessary
