// The status square: its colour for points of the drawing, the mouse path
// through the mapping, coalesced mouse moves and the contexts they borrow.
#include <gtest/gtest.h>

#include <optional>

#include "program_run.h"

namespace tessary::test_support {
namespace {

namespace hl = tessary::headless;

// Inside the status square at 640 x 480, where the drawing is 480 pixels
// square: logical 10-85 are pixels 5-39.
constexpr int16_t kSquareX = 22, kSquareY = 22;

// Nothing is a claim about a change: no rectangle was recorded and the pixel kept its colour, so
// it can be judged only against the reading before.
enum class Shows { Black, White, Nothing };

// Coordinates are logical units, 8 to a grid cell, with x giving the column: (892, 500) is column
// 111 (892 / 8 = 111.5) and row 62 (500 / 8 = 62.5). The drawing ends at 1023, in cell 127.
struct LogicalPoint {
  int16_t x, y;
  Shows shows;
  const char* what;
};

// In order: a point that draws nothing leaves what the point before showed.
const LogicalPoint kLogicalPoints[] = {
    {484, 484, Shows::Black, "row 60, column 60, inside the region"},
    {4, 4, Shows::White, "row 0, column 0"},
    {892, 500, Shows::Black, "row 62, column 111"},
    {916, 500, Shows::White, "row 62, column 114, in the hole"},
    {484, 484, Shows::Black, "row 60, column 60 again"},
    {1024, 484, Shows::Nothing, "right of the drawing"},
    {484, 1024, Shows::Nothing, "below the drawing"},
    {2000, 3000, Shows::Nothing, "far outside"},
    {-3, 484, Shows::Nothing, "left of the drawing"},
    {484, -3, Shows::Nothing, "above the drawing"},
    {1023, 1023, Shows::White, "row 127, column 127"},
};

// `square` holds the last rectangle drawn and stays empty when there was none, so check
// `rectangles` before reading it.
struct StatusSeen {
  size_t rectangles;
  std::optional<RectangleCall> square;
  uint32_t pixel;
};

// What the main window received since the last clear, and the pixel in the
// middle of the square.
StatusSeen SeeStatus() {
  auto drawn = RectanglesOf(MainHwnd);
  StatusSeen seen{drawn.size(), std::nullopt, hl::ClientPixel(MainHwnd, kSquareX, kSquareY)};
  if (!drawn.empty()) seen.square = drawn.back();
  return seen;
}

// `previous_pixel` counts only for Shows::Nothing; the other two cases require exactly one
// rectangle, with the right corners, brush and resulting pixel.
void ExpectStatus(const StatusSeen& seen, Shows shows, uint32_t previous_pixel) {
  HBRUSH black = GetStockObject(BLACK_BRUSH), white = GetStockObject(WHITE_BRUSH);
  if (shows == Shows::Nothing) {
    EXPECT_EQ(seen.rectangles, 0u);
    EXPECT_EQ(seen.pixel, previous_pixel);
    return;
  }
  // Must stay an ASSERT: it leaves this function before the lines below dereference an empty
  // `square`. The caller's loop still goes on to its next entry.
  ASSERT_EQ(seen.rectangles, 1u);
  EXPECT_EQ(seen.square->left, StatUL);
  EXPECT_EQ(seen.square->top, StatUL);
  EXPECT_EQ(seen.square->right, StatLR);
  EXPECT_EQ(seen.square->bottom, StatLR);
  EXPECT_EQ(seen.square->brush, shows == Shows::Black ? black : white);
  EXPECT_EQ(seen.pixel, shows == Shows::Black ? hl::kBlack : hl::kWhite);
}

TEST(Status, SquareShowsTheUnitCellAtLogicalPoints) {
  StartRun();
  std::vector<StatusSeen> seen;
  // These steps are set up first and fill `seen` while RunProgram runs, so `seen` is read only
  // after that returns.
  AfterBuild([&] {
    for (const LogicalPoint& point : kLogicalPoints)
      hl::Call([&seen, point] {
        hl::ClearRectangleCalls();
        // set_draw_area and update_status are passed no context, so the global Hdc is set before
        // them; it is zeroed only after ReleaseDC has used it.
        Hdc = GetDC(MainHwnd);
        set_draw_area();
        update_status(point.x, point.y);
        ReleaseDC(MainHwnd, Hdc);
        Hdc = 0;
        seen.push_back(SeeStatus());
      });
    // Alt-X brings up the exit question and Return answers it, which ends the run.
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(seen.size(), std::size(kLogicalPoints));
  // Carries the pixel actually seen from entry to entry. The five Nothing points in a row follow a
  // black one, so each must still read black.
  uint32_t previous = hl::kWhite;
  for (size_t k = 0; k < seen.size(); ++k) {
    SCOPED_TRACE(kLogicalPoints[k].what);
    ExpectStatus(seen[k], kLogicalPoints[k].shows, previous);
    previous = seen[k].pixel;
  }
}

// The last position is the newest, and the only one whose result may show.
struct MouseStep {
  std::vector<POINT> positions;  // waiting in the queue together
  Shows shows;
  const char* what;
};

// Pixel positions at 640 x 480: the drawing is 480 pixels square, so
// pixel p is logical p * 1024 / 480.
const MouseStep kMouseSteps[] = {
    {{{227, 227}}, Shows::Black, "pixel 227 is logical 484: row 60, column 60"},
    {{{2, 2}}, Shows::White, "pixel 2 is logical 4: row 0, column 0"},
    {{{500, 100}}, Shows::Nothing, "right of the drawing: logical 1067"},
    {{{2, 2}, {100, 100}, {227, 227}}, Shows::Black, "three moves, the newest inside"},
    {{{227, 227}, {300, 200}, {2, 2}}, Shows::White, "three moves, the newest outside"},
    {{{227, 227}, {600, 10}}, Shows::Nothing, "the newest right of the drawing"},
    {{{479, 479}}, Shows::White, "logical 1022: row 127, column 127"},
};

// Each step clears the record, queues its moves together and then reads the result. One rectangle
// for three moves proves the merging. In the step ending at (600, 10), handling (227, 227) as well
// would have painted a black square, so zero rectangles shows it was passed over.
TEST(Status, MouseMovesUpdateTheSquareOnceForTheNewestPosition) {
  StartRun();
  std::vector<StatusSeen> seen;
  AfterBuild([&] {
    for (const MouseStep& step : kMouseSteps) {
      hl::Call([] { hl::ClearRectangleCalls(); });
      hl::MouseMoves(MainHwnd, step.positions);
      hl::Call([&seen] { seen.push_back(SeeStatus()); });
    }
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(seen.size(), std::size(kMouseSteps));
  uint32_t previous = hl::kWhite;
  for (size_t k = 0; k < seen.size(); ++k) {
    SCOPED_TRACE(kMouseSteps[k].what);
    ExpectStatus(seen[k], kMouseSteps[k].shows, previous);
    previous = seen[k].pixel;
  }
  EXPECT_EQ(LentContexts(), 0);
}

TEST(Status, EveryMouseMoveGivesItsContextBack) {
  StartRun();
  // Starts at -1 so that a reading that never took place cannot pass for the expected 0.
  int lent_between_moves = -1;
  size_t squares = 0;
  AfterBuild([&] {
    hl::Call([] { hl::ClearRectangleCalls(); });
    // Sent one by one, unlike the batches of MouseMoves, so 60 moves must give 60 squares. Pixels
    // 100 to 159 at height 200 all lie inside the 480-pixel drawing.
    for (int16_t k = 0; k < 60; ++k) hl::MouseMove(MainHwnd, static_cast<int16_t>(100 + k), 200);
    hl::Call([&] {
      lent_between_moves = LentContexts();
      squares = RectanglesOf(MainHwnd).size();
    });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(squares, 60u);
  EXPECT_EQ(lent_between_moves, 0);
  // Even at its peak the count is one: each move returns its context before the next borrows.
  EXPECT_EQ(MostLentContexts(), 1);
}

TEST(Status, MouseMoveWithoutAContextSaysSoAndDrawsNothing) {
  StartRun();
  // Both start at the opposite of what is expected, so a skipped reading fails the test.
  size_t squares_without = 1, squares_after = 0;
  AfterBuild([&] {
    hl::Call([] {
      hl::ClearRectangleCalls();
      hl::RefuseDeviceContexts(1);
    });
    hl::MouseMove(MainHwnd, 227, 227);
    hl::Key(VK_RETURN);  // OK on the box
    hl::Call([&] { squares_without = DrawnIntoMainWindow().squares.size(); });
    hl::MouseMove(MainHwnd, 228, 228);
    // The record is not cleared between the two readings, so this count covers both moves: none
    // from the refused one plus one from this.
    hl::Call([&] { squares_after = DrawnIntoMainWindow().squares.size(); });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  const auto boxes = hl::MessageBoxes();
  // Ends the test here if no box came up, since front() needs a non-empty list.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().text, "NULL DC");
  EXPECT_EQ(boxes.front().caption, "ERROR");
  EXPECT_EQ(boxes.front().style, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(squares_without, 0u);
  EXPECT_EQ(squares_after, 1u);  // the next move has its context again
  EXPECT_EQ(LentContexts(), 0);
}

TEST(Status, ARepaintErasesTheSquareAndTheNextMoveBringsItBack) {
  StartRun();
  uint32_t before = 0, after_repaint = 0, after_move = 0;
  AfterBuild([&] {
    hl::MouseMove(MainHwnd, 227, 227);
    hl::Call([&] { before = hl::ClientPixel(MainHwnd, kSquareX, kSquareY); });
    // The repaint is requested in one call and the pixel read in the next, which lets the program
    // handle its paint message in between.
    hl::Call([] { InvalidateRect(MainHwnd, nullptr, TRUE); });
    hl::Call([&] { after_repaint = hl::ClientPixel(MainHwnd, kSquareX, kSquareY); });
    // Pixel 228 is logical 486, still row 60 and column 60 like pixel 227, so the square must come
    // back in the same black.
    hl::MouseMove(MainHwnd, 228, 228);
    hl::Call([&] { after_move = hl::ClientPixel(MainHwnd, kSquareX, kSquareY); });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(before, hl::kBlack);
  EXPECT_EQ(after_repaint, hl::kWhite);
  EXPECT_EQ(after_move, hl::kBlack);
}

}  // namespace
}  // namespace tessary::test_support
