/*
 * Checks FrameBuffer's drawing calls against expected pixel sets and simple models computed in the
 * tests. Most figures are drawn on a fresh screen and read back through Lit or Pixel. Exclusive-or
 * mode serves as a counter: a pixel touched twice returns to background, so the number of lit
 * pixels shows whether a figure touched each of its pixels once. The random tests use fixed seeds,
 * so a failing round comes back on every run with the same library.
 */
#include "framebuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace tessary::graphics {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Collects every pixel that is not background, whatever its colour. Being a set, it does not
// depend on the order of drawing, so a line and its reverse can share one expectation.
PixelSet Lit(const FrameBuffer& fb) {
  PixelSet lit;
  for (int y = 0; y < fb.Height(); ++y)
    for (int x = 0; x < fb.Width(); ++x)
      if (fb.Pixel(x, y) != 0) lit.insert({x, y});
  return lit;
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  PixelSet expected;
};

TEST(FrameBufferLine, BothEndPointsIncluded) {
  const std::vector<LineCase> cases = {
      {"single point", 3, 4, 3, 4, {{3, 4}}},
      {"horizontal", 2, 1, 5, 1, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"horizontal backwards", 5, 1, 2, 1, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"vertical", 0, 0, 0, 2, {{0, 0}, {0, 1}, {0, 2}}},
      {"diagonal", 1, 1, 3, 3, {{1, 1}, {2, 2}, {3, 3}}},
      {"anti-diagonal", 3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {"clipped at the left", -3, 2, 1, 2, {{0, 2}, {1, 2}}},
      {"clipped at the bottom right", 8, 8, 12, 8, {{8, 8}, {9, 8}}},
      {"wholly outside", -5, -1, -1, -1, {}},
  };
  for (const LineCase& c : cases) {
    FrameBuffer fb(10, 10, 15);
    fb.Line(c.x1, c.y1, c.x2, c.y2, 7, WriteMode::kCopy);
    EXPECT_EQ(Lit(fb), c.expected) << c.name;
  }
}

// Any line: one pixel per step of its longer axis, each next to the last,
// from one end point to the other.
TEST(FrameBufferLine, RandomLinesAreConnectedAndTouchEachPixelOnce) {
  std::mt19937 random(7321);
  std::uniform_int_distribution<int> coord(0, 39);
  for (int round = 0; round < 300; ++round) {
    int x1 = coord(random), y1 = coord(random), x2 = coord(random), y2 = coord(random);
    FrameBuffer fb(40, 40, 15);
    fb.Line(x1, y1, x2, y2, 1, WriteMode::kXor);
    PixelSet lit = Lit(fb);
    // The longer axis gives the number of steps: from (0, 0) to (5, 2) there are 5 steps and 6
    // pixels. A pixel drawn twice would go dark and make the count too small.
    std::size_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    ASSERT_EQ(lit.size(), steps + 1) << x1 << "," << y1 << " " << x2 << "," << y2;
    EXPECT_TRUE(lit.count({x1, y1}) && lit.count({x2, y2}));
    for (auto [x, y] : lit) {
      // A line of one pixel has no neighbour to find, so it passes from the start.
      bool has_neighbour = lit.size() == 1;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if ((dx || dy) && lit.count({x + dx, y + dy})) has_neighbour = true;
      EXPECT_TRUE(has_neighbour);
    }
  }
}

TEST(FrameBufferLine, ExclusiveOrTwiceRestoresTheScreen) {
  FrameBuffer fb(20, 20, 15);
  // The bar covers columns 5 to 14 of the line's row, so the line crosses both lit and blank
  // pixels: 15 ^ 15 = 0 at x = 10, 0 ^ 15 = 15 at x = 2.
  fb.Bar(5, 5, 14, 14, 15);
  std::vector<uint8_t> before = fb.Pixels();
  fb.Line(0, 10, 19, 10, 15, WriteMode::kXor);
  EXPECT_EQ(fb.Pixel(10, 10), 0) << "over the bar the line shows as background";
  EXPECT_EQ(fb.Pixel(2, 10), 15);
  fb.Line(0, 10, 19, 10, 15, WriteMode::kXor);
  EXPECT_EQ(fb.Pixels(), before);
}

TEST(FrameBufferLine, FarAwayEndPointsAreClipped) {
  FrameBuffer fb(10, 10, 1);
  // The end points are 4,000,000,000 apart, more than a 32-bit int holds, so the length cannot be
  // computed in int.
  fb.Line(-2000000000, 5, 2000000000, 5, 1, WriteMode::kCopy);
  EXPECT_EQ(Lit(fb).size(), 10u);
  fb.Clear();
  fb.Line(-2000000000, -2000000000, 2000000000, 2000000000, 1, WriteMode::kCopy);
  PixelSet diagonal;
  for (int k = 0; k < 10; ++k) diagonal.insert({k, k});
  EXPECT_EQ(Lit(fb), diagonal);
  fb.Clear();
  // Row 20 lies below the 10 rows of the screen, though the line passes over all its columns.
  fb.Line(-2000000000, 20, 2000000000, 20, 1, WriteMode::kCopy);
  EXPECT_TRUE(Lit(fb).empty());
}

TEST(FrameBufferBar, MatchesPlainModelForRandomCorners) {
  std::mt19937 random(99);
  // Reaches past the 20 x 15 screen on all four sides, and gives corners in any order, so clipping
  // and swapping are tried together.
  std::uniform_int_distribution<int> coord(-5, 24);
  for (int round = 0; round < 200; ++round) {
    int l = coord(random), t = coord(random), r = coord(random), b = coord(random);
    FrameBuffer fb(20, 15, 15);
    fb.Bar(l, t, r, b, 9);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x) {
        // The model takes the corners in either order and counts both edges as part of the bar.
        bool inside = x >= std::min(l, r) && x <= std::max(l, r) && y >= std::min(t, b) &&
                      y <= std::max(t, b);
        ASSERT_EQ(fb.Pixel(x, y), inside ? 9 : 0)
            << "bar " << l << "," << t << " " << r << "," << b << " at " << x << "," << y;
      }
  }
}

TEST(FrameBufferBar, ReplacesWhatIsThere) {
  FrameBuffer fb(4, 4, 15);
  fb.Bar(0, 0, 3, 3, 6);
  fb.Bar(1, 1, 2, 2, 0);
  EXPECT_EQ(fb.Pixel(0, 0), 6);
  EXPECT_EQ(fb.Pixel(1, 1), 0);
  EXPECT_EQ(fb.Pixel(2, 2), 0);
  EXPECT_EQ(fb.Pixel(3, 3), 6);
}

struct RectangleCase {
  const char* name;
  int l, t, r, b;
  // Each corner counts once. The box is 9 wide and 10 high: two full rows of 9, and two columns of
  // 8 without their corners, make 34.
  std::size_t outline_pixels;
};

TEST(FrameBufferRectangle, OutlineTouchesEachPixelOnce) {
  // One case a line.
  // clang-format off
  const std::vector<RectangleCase> cases = {
      {"box", 0, 0, 8, 9, 2 * 9 + 2 * 8},
      {"reversed corners", 8, 9, 0, 0, 2 * 9 + 2 * 8},
      {"one row", 2, 3, 6, 3, 5},
      {"one column", 2, 3, 2, 7, 5},
      {"one pixel", 4, 4, 4, 4, 1},
      {"two by two", 1, 1, 2, 2, 4},
  };
  // clang-format on
  for (const RectangleCase& c : cases) {
    FrameBuffer fb(12, 12, 15);
    fb.Rectangle(c.l, c.t, c.r, c.b, 15, WriteMode::kXor);
    PixelSet lit = Lit(fb);
    // When opposite sides fall together, as in one row or one column, drawing both in exclusive-or
    // mode would erase them and lower this count.
    EXPECT_EQ(lit.size(), c.outline_pixels) << c.name;
    for (auto [x, y] : lit) {
      bool on_edge = x == std::min(c.l, c.r) || x == std::max(c.l, c.r) ||
                     y == std::min(c.t, c.b) || y == std::max(c.t, c.b);
      EXPECT_TRUE(on_edge) << c.name << " at " << x << "," << y;
    }
    fb.Rectangle(c.l, c.t, c.r, c.b, 15, WriteMode::kXor);
    EXPECT_TRUE(Lit(fb).empty()) << c.name;
  }
}

// Only the bits that fit the mode count: with largest colour 1, 15 becomes 1 and 2 becomes 0.
// Exclusive-or stays in range too: 2 ^ 3 = 1.
TEST(FrameBufferColor, ColoursBeyondTheModeWrapAround) {
  FrameBuffer mono(2, 2, 1);
  mono.Plot(0, 0, 15, WriteMode::kCopy);
  EXPECT_EQ(mono.Pixel(0, 0), 1);
  mono.Plot(1, 0, 2, WriteMode::kCopy);
  EXPECT_EQ(mono.Pixel(1, 0), 0);
  FrameBuffer four(2, 2, 3);
  four.Plot(0, 0, 2, WriteMode::kCopy);
  four.Plot(0, 0, 3, WriteMode::kXor);
  EXPECT_EQ(four.Pixel(0, 0), 1);
}

// The version is compared only for equal or different, so the test does not fix how far one
// drawing moves it.
TEST(FrameBufferVersion, ChangesWhenDrawingAndOutsideReadsZero) {
  FrameBuffer fb(3, 3, 15);
  uint64_t start = fb.Version();
  fb.Plot(-1, 0, 5, WriteMode::kCopy);
  EXPECT_EQ(fb.Version(), start) << "nothing on the screen changed";
  fb.Plot(1, 1, 5, WriteMode::kCopy);
  EXPECT_NE(fb.Version(), start);
  EXPECT_EQ(fb.Pixel(3, 0), 0);
  EXPECT_EQ(fb.Pixel(0, -1), 0);
}

}  // namespace
}  // namespace tessary::graphics
