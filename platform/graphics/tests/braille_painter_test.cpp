/*
 * Checks how BraillePainter turns pixels into terminal output, first the dot pattern of single
 * cells, then the bytes for whole frames. Update returns only the difference from the frame it was
 * last given, so the calls in the second test build on each other and their order matters.
 */
#include "braille_painter.h"

#include <gtest/gtest.h>

namespace tessary::graphics {
namespace {

struct DotCase {
  int x, y, dot_number;  // braille dots are numbered 1-8
};

TEST(BraillePainter, EachPixelOfACellIsOneDot) {
  const DotCase cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {1, 0, 4},
                           {1, 1, 5}, {1, 2, 6}, {0, 3, 7}, {1, 3, 8}};
  for (const DotCase& c : cases) {
    FrameBuffer fb(4, 8, 1);
    fb.Plot(2 + c.x, 4 + c.y, 1, WriteMode::kCopy);  // in cell (1, 1)
    // Dot n is bit n - 1: pixel (2, 7) is dot 7 of cell (1, 1) and gives 64.
    EXPECT_EQ(BraillePainter::CellDots(fb, 1, 1), 1 << (c.dot_number - 1)) << c.x << "," << c.y;
    EXPECT_EQ(BraillePainter::CellDots(fb, 0, 0), 0);
  }
}

TEST(BraillePainter, OnlyChangedCellsAreRewritten) {
  FrameBuffer fb(8, 8, 1);  // 4 x 2 cells
  BraillePainter painter(4, 2);
  EXPECT_EQ(painter.Update(fb), "") << "the screen starts blank";
  fb.Bar(2, 4, 5, 7, 1);  // fills cells (1, 1) and (2, 1)
  // The cursor move counts rows and columns from 1. The second cell needs no move, as printing the
  // first leaves the cursor there; each is U+28FF, all eight dots.
  EXPECT_EQ(painter.Update(fb), "\x1b[2;2H\xe2\xa3\xbf\xe2\xa3\xbf");
  EXPECT_EQ(painter.Update(fb), "");
  fb.Plot(2, 4, 0, WriteMode::kCopy);
  // Without dot 1, the lowest bit, U+28FF becomes U+28FE.
  EXPECT_EQ(painter.Update(fb), "\x1b[2;2H\xe2\xa3\xbe");
  fb.Clear();
  EXPECT_EQ(painter.Update(fb), "\x1b[2;2H  ") << "cleared cells become blanks";
}

}  // namespace
}  // namespace tessary::graphics
