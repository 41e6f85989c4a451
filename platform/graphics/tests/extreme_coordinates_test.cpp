// Drawing with coordinates at the ends of the int range: every call clips to
// the screen without overflowing, and the screen shows exactly the on-screen
// part of the figure. Lines and outlines are drawn in exclusive-or mode, so
// a pixel touched twice would show as background, and drawing them again
// must give a blank screen back.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framebuffer.h"

namespace tessary::graphics {
namespace {

constexpr int kMin = INT_MIN;
constexpr int kMax = INT_MAX;
constexpr int kWidth = 6;
constexpr int kHeight = 4;
// Also the largest colour of the test screens, so ink over ink in exclusive-or mode gives 1 ^ 1 =
// 0, the background.
constexpr int kInk = 1;

enum class Call { kLine, kBar, kRectangle };

// One figure and what must be seen of it. The corners may come in either order, and several cases
// give the larger one first.
struct ExtremeCase {
  const char* name;
  Call call;
  int x1, y1, x2, y2;
  std::vector<std::string> picture;  // kHeight rows of kWidth: '#' drawn, '.' not
};

// Bar takes no write mode, so only lines and rectangles are drawn in exclusive-or mode here.
void Draw(FrameBuffer& fb, const ExtremeCase& c) {
  switch (c.call) {
    case Call::kLine:
      fb.Line(c.x1, c.y1, c.x2, c.y2, kInk, WriteMode::kXor);
      break;
    case Call::kBar:
      fb.Bar(c.x1, c.y1, c.x2, c.y2, kInk);
      break;
    case Call::kRectangle:
      fb.Rectangle(c.x1, c.y1, c.x2, c.y2, kInk, WriteMode::kXor);
      break;
  }
}

// Builds the rows from y = 0 downwards, the same layout as ExtremeCase::picture, so the two
// compare directly and a failure prints both as small drawings.
std::vector<std::string> Picture(const FrameBuffer& fb) {
  std::vector<std::string> rows;
  for (int y = 0; y < fb.Height(); ++y) {
    std::string row;
    for (int x = 0; x < fb.Width(); ++x) row += fb.Pixel(x, y) != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Has to stand above kCases: both are built at run time in the order they are written, and the
// cases copy this one.
const std::vector<std::string> kBlank(kHeight, std::string(kWidth, '.'));

// An edge shows only where it crosses the screen itself. With x from 1 to 4 and y over the whole
// range, the top and bottom rows are far outside and just columns 1 and 4 remain. The
// anti-diagonal runs through points with x + y = INT_MAX + INT_MIN = -1, so it has no point where
// both coordinates are 0 or more, and the screen stays blank.
const ExtremeCase kCases[] = {
    {"RectangleSidesSpanTheIntRange",
     Call::kRectangle,
     1,
     kMin,
     4,
     kMax,
     {".#..#.", ".#..#.", ".#..#.", ".#..#."}},
    {"RectangleRowsSpanTheIntRange",
     Call::kRectangle,
     kMin,
     1,
     kMax,
     2,
     {"......", "######", "######", "......"}},
    {"RectangleOneRowAtIntMin", Call::kRectangle, 0, kMin, 5, kMin, kBlank},
    {"RectangleJustAboveIntMin", Call::kRectangle, 1, kMin + 1, 3, kMin, kBlank},
    {"RectangleOnePixelAtIntMax", Call::kRectangle, kMax, kMax, kMax, kMax, kBlank},
    {"RectangleCornersAtBothEnds", Call::kRectangle, kMin, kMin, kMax, kMax, kBlank},
    {"RectangleFromScreenToIntMax",
     Call::kRectangle,
     2,
     1,
     kMax,
     kMax,
     {"......", "..####", "..#...", "..#..."}},
    {"RectangleFromScreenToIntMin",
     Call::kRectangle,
     3,
     2,
     kMin,
     kMin,
     {"...#..", "...#..", "####..", "......"}},
    {"BarCornersAtBothEnds",
     Call::kBar,
     kMin,
     kMin,
     kMax,
     kMax,
     {"######", "######", "######", "######"}},
    {"BarColumnSpansTheIntRange",
     Call::kBar,
     3,
     kMax,
     3,
     kMin,
     {"...#..", "...#..", "...#..", "...#.."}},
    {"BarColumnAtIntMax", Call::kBar, kMax, 0, kMax, 3, kBlank},
    {"BarLeftOfTheScreen", Call::kBar, kMin, kMin, -1, kMax, kBlank},
    {"LineRowSpansTheIntRange",
     Call::kLine,
     kMin,
     2,
     kMax,
     2,
     {"......", "......", "######", "......"}},
    {"LineColumnSpansTheIntRange",
     Call::kLine,
     4,
     kMax,
     4,
     kMin,
     {"....#.", "....#.", "....#.", "....#."}},
    {"LineDiagonalAcrossTheIntRange",
     Call::kLine,
     kMin,
     kMin,
     kMax,
     kMax,
     {"#.....", ".#....", "..#...", "...#.."}},
    {"LineAntiDiagonalMissesTheScreen", Call::kLine, kMax, kMin, kMin, kMax, kBlank},
    {"LineColumnAtIntMax", Call::kLine, kMax, kMin, kMax, kMax, kBlank},
    {"LineFromScreenToIntMin",
     Call::kLine,
     2,
     1,
     kMin,
     1,
     {"......", "###...", "......", "......"}},
};

class ExtremeCoordinates : public ::testing::TestWithParam<ExtremeCase> {};

// The first drawing checks the clipped shape. The second must take away exactly the pixels the
// first one set, so a figure that clips differently from one call to the next is caught as well.
TEST_P(ExtremeCoordinates, DrawsTheOnScreenPartOnce) {
  const ExtremeCase& c = GetParam();
  FrameBuffer fb(kWidth, kHeight, kInk);
  Draw(fb, c);
  EXPECT_EQ(Picture(fb), c.picture);
  // Bars are left out because they copy their colour: a second one would leave the same picture,
  // not a blank one.
  if (c.call != Call::kBar) {
    Draw(fb, c);
    EXPECT_EQ(Picture(fb), kBlank) << "drawn again in exclusive-or mode";
  }
}

// The case names become part of the test names, so each must be unique and made of characters that
// are valid in an identifier.
INSTANTIATE_TEST_SUITE_P(FrameBuffer, ExtremeCoordinates, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading and plotting at the ends of the range stay off the screen.
TEST(ExtremeCoordinates, PixelsAtTheEndsOfTheRangeAreOffTheScreen) {
  FrameBuffer fb(kWidth, kHeight, kInk);
  for (int x : {kMin, kMax}) {
    // The 0 keeps one coordinate on the screen, so that the other alone must be enough to reject
    // the pixel. Swapping x and y below tries the extremes on both axes.
    for (int y : {kMin, 0, kMax}) {
      fb.Plot(x, y, kInk, WriteMode::kCopy);
      fb.Plot(y, x, kInk, WriteMode::kCopy);
      EXPECT_EQ(fb.Pixel(x, y), 0);
      EXPECT_EQ(fb.Pixel(y, x), 0);
    }
  }
  // Pixel could read 0 out there even if Plot had wrapped round to a visible place; this looks for
  // such a stray pixel.
  EXPECT_EQ(Picture(fb), kBlank);
}

}  // namespace
}  // namespace tessary::graphics
