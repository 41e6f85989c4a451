// The cells as drawn: their rectangles in logical units at 640 x 480 with
// and without shrinkage, pixels at named points at 1024 x 1024 (one logical
// unit per pixel), and client areas of unusual sizes.
#include <gtest/gtest.h>

#include <map>

#include "program_run.h"

namespace tessary::test_support {
namespace {

namespace hl = tessary::headless;

struct CellSize {
  int16_t nquits;
  int16_t count;                        // quadcodes of this level in the demo region
  int16_t width_shrunk, height_shrunk;  // at 640 x 480: insets 2 and 3
  int16_t side;                         // without shrinkage
};

// Logical sizes of each level's cells: 1024 / 2^nquits, less twice the
// insets when shrunk.
const CellSize kCellSizes[] = {
    {2, 1, 252, 250, 256}, {3, 10, 124, 122, 128}, {4, 31, 60, 58, 64},
    {5, 52, 28, 26, 32},   {6, 120, 12, 10, 16},   {7, 268, 4, 2, 8},
};

struct CellCheck {
  int16_t xinset, yinset;
  bool shrunk;
};

// Compares the rectangles of one paint, in list order, with the cells of
// the region.
void ExpectCells(const std::vector<RectangleCall>& drawn, const CellCheck& check) {
  std::map<int16_t, int16_t> per_level;
  size_t k = 0;
  for (QCNode* qcn = TheRegion->first_qcnode; qcn != nullptr; qcn = qcn->next, ++k) {
    ASSERT_LT(k, drawn.size());
    int32_t i = 0, j = 0;
    int16_t nq = 0;
    qcn->ToIJ(i, j, nq);
    ++per_level[nq];
    const CellSize* size = nullptr;
    for (const CellSize& s : kCellSizes)
      if (s.nquits == nq) size = &s;
    ASSERT_NE(size, nullptr) << "a cell of " << nq << " quits";
    int16_t width = check.shrunk ? size->width_shrunk : size->side;
    int16_t height = check.shrunk ? size->height_shrunk : size->side;
    const RectangleCall& r = drawn[k];
    SCOPED_TRACE(testing::Message() << "cell " << k << " at row " << i << ", column " << j << " of "
                                    << nq << " quits");
    EXPECT_EQ(r.left, size->side * j + check.xinset);
    EXPECT_EQ(r.top, size->side * i + check.yinset);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
  }
  EXPECT_EQ(k, drawn.size());
  for (const CellSize& s : kCellSizes) EXPECT_EQ(per_level[s.nquits], s.count) << s.nquits;
}

TEST(Drawing, InsetsAt640x480AndTouchingCellsWithout) {
  StartRun();
  std::vector<RectangleCall> shrunk, full;
  int16_t xs_shrunk = -1, ys_shrunk = -1, xs_full = -1, ys_full = -1;
  AfterBuild([&] {
    shrunk = DrawnIntoMainWindow().drawings.front();
    xs_shrunk = XShrinkage;
    ys_shrunk = YShrinkage;
    hl::ClearRectangleCalls();
    hl::Type("s", true);
    hl::Call([&] {
      full = RectanglesOf(MainHwnd);
      xs_full = XShrinkage;
      ys_full = YShrinkage;
    });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  ASSERT_NE(TheRegion, nullptr);

  EXPECT_EQ(xs_shrunk, 2);
  EXPECT_EQ(ys_shrunk, 3);
  ExpectCells(shrunk, {2, 3, true});
  EXPECT_EQ(xs_full, 0);
  EXPECT_EQ(ys_full, 0);
  ExpectCells(full, {0, 0, false});
}

struct PixelCheck {
  const char* what;
  int16_t x, y;
  uint32_t shrunk, full;
};

// Named points of the drawing at one logical unit per pixel. Cells 010122
// and 010123 (level 6, row 3, columns 20 and 21) span x 320-335 and
// 336-351, y 48-63. Row 62 of the grid holds columns 12-111 and 117-126;
// columns 112-116 are the hole.
const PixelCheck kPixels[] = {
    {"middle of cell 010122", 328, 56, hl::kBlack, hl::kBlack},
    {"last column of cell 010122", 335, 56, hl::kWhite, hl::kBlack},
    {"first column of cell 010123", 336, 56, hl::kWhite, hl::kBlack},
    {"inset row above cell 010122", 328, 49, hl::kWhite, hl::kBlack},
    {"left of the grid's first cell column", 2, 500, hl::kWhite, hl::kWhite},
    {"row 62, column 111", 892, 500, hl::kBlack, hl::kBlack},
    {"row 62, column 114 (hole)", 916, 500, hl::kWhite, hl::kWhite},
    {"row 62, column 118", 948, 500, hl::kBlack, hl::kBlack},
    {"row 2, above the outline", 512, 20, hl::kWhite, hl::kWhite},
};

TEST(Drawing, PixelsAtNamedPointsWithAndWithoutShrinkage) {
  StartRun();
  std::vector<uint32_t> shrunk, full;
  int16_t xmax = 0, ymax = 0, xs = -1;
  AfterBuild([&] {
    hl::ResizeWindow(MainHwnd, 1024, 1024);
    hl::Call([&] {
      xmax = Xmax;
      ymax = Ymax;
      xs = XShrinkage;
      for (const PixelCheck& p : kPixels) shrunk.push_back(hl::ClientPixel(MainHwnd, p.x, p.y));
    });
    hl::Type("s", true);
    hl::Call([&] {
      for (const PixelCheck& p : kPixels) full.push_back(hl::ClientPixel(MainHwnd, p.x, p.y));
    });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(xmax, 1024);
  EXPECT_EQ(ymax, 1024);
  EXPECT_EQ(xs, 2);
  ASSERT_EQ(shrunk.size(), std::size(kPixels));
  ASSERT_EQ(full.size(), std::size(kPixels));
  for (size_t k = 0; k < std::size(kPixels); ++k) {
    SCOPED_TRACE(kPixels[k].what);
    EXPECT_EQ(shrunk[k], kPixels[k].shrunk);
    EXPECT_EQ(full[k], kPixels[k].full);
  }
}

struct ClientSize {
  int16_t width, height;
  int16_t xinset, yinset;
  size_t cells;  // rectangles the paint draws
};

// Insets are 1024 / size + 1; an empty client area draws nothing and must
// not divide by its size.
const ClientSize kClientSizes[] = {
    {100, 480, 11, 3, 482}, {640, 480, 2, 3, 482}, {0, 480, 0, 0, 0},
    {640, 0, 0, 0, 0},      {0, 0, 0, 0, 0},       {1024, 1024, 2, 2, 482},
};

TEST(Drawing, InsetsFollowTheClientSizeAndAnEmptyClientDrawsNothing) {
  StartRun();
  struct Seen {
    int16_t xmax, ymax, xinset, yinset;
    size_t cells;
    RectangleCall first_unit_cell;
  };
  std::vector<Seen> seen;
  AfterBuild([&] {
    for (const ClientSize& size : kClientSizes) {
      hl::Call([] { hl::ClearRectangleCalls(); });
      hl::ResizeWindow(MainHwnd, size.width, size.height);
      hl::Call([&] {
        Seen s{Xmax, Ymax, XShrinkage, YShrinkage, 0, {}};
        auto drawn = RectanglesOf(MainHwnd);
        size_t k = 0;
        for (QCNode* qcn = TheRegion->first_qcnode; qcn; qcn = qcn->next, ++k)
          if (qcn->nquits == 7 && k < drawn.size()) {
            s.first_unit_cell = drawn[k];
            break;
          }
        s.cells = drawn.size();
        seen.push_back(s);
      });
    }
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  ASSERT_EQ(seen.size(), std::size(kClientSizes));
  QCNode* unit = TheRegion->first_qcnode;
  while (unit->nquits != 7) unit = unit->next;
  int32_t i = 0, j = 0;
  int16_t nq = 0;
  unit->ToIJ(i, j, nq);
  for (size_t k = 0; k < std::size(kClientSizes); ++k) {
    const ClientSize& size = kClientSizes[k];
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    EXPECT_EQ(seen[k].xmax, size.width);
    EXPECT_EQ(seen[k].ymax, size.height);
    EXPECT_EQ(seen[k].xinset, size.xinset);
    EXPECT_EQ(seen[k].yinset, size.yinset);
    EXPECT_EQ(seen[k].cells, size.cells);
    if (size.cells == 0) continue;
    // A unit cell starts its insets right of and below its own corner, and
    // is never drawn less than 2 units wide or high.
    const RectangleCall& r = seen[k].first_unit_cell;
    EXPECT_EQ(r.left, 8 * j + size.xinset);
    EXPECT_EQ(r.top, 8 * i + size.yinset);
    EXPECT_EQ(r.right - r.left, std::max(8 - 2 * size.xinset, 2));
    EXPECT_EQ(r.bottom - r.top, std::max(8 - 2 * size.yinset, 2));
  }
}

}  // namespace
}  // namespace tessary::test_support
