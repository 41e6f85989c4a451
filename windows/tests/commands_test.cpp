// Menu commands and accelerators once the region exists, and their being
// ignored while the build runs.
#include <gtest/gtest.h>

#include <functional>

#include "program_run.h"

namespace tessary::test_support {
namespace {

namespace hl = tessary::headless;

// Each test queues its input and callbacks first, and then RunProgram plays them against the
// program from start to exit. What is queued before AfterBuild can be taken by the build hook,
// while the callback given to AfterBuild queues the rest once the region is there. Callbacks store
// what they see in locals captured by reference, and the expectations read these after the run.
// Most runs end with Alt+x and Return, which accepts the exit question, so that question adds one
// message box to those still to be counted.
struct Toggle {
  const char* how;
  std::function<void()> queue;
  int16_t shrink;      // setting afterwards
  int16_t menu_state;  // check mark afterwards
};

TEST(Commands, AltSAndTheShrinkageItemFlipTheSameSettingAndRepaint) {
  StartRun();
  // The setting starts at 1, so the rows expect 0, 1, 0, 1. The order makes the accelerator and
  // the menu item each switch it both off and on, which works out only if they share one setting.
  const Toggle toggles[] = {
      {"Alt+s", [] { hl::Type("s", true); }, 0, MF_UNCHECKED},
      {"menu item", [] { hl::ChooseMenuItem(MainHwnd, IDM_SHRINK); }, 1, MF_CHECKED},
      {"menu item", [] { hl::ChooseMenuItem(MainHwnd, IDM_SHRINK); }, 0, MF_UNCHECKED},
      {"Alt+s", [] { hl::Type("s", true); }, 1, MF_CHECKED},
  };
  struct Seen {
    int16_t shrink, menu_state, xinset;
    std::vector<RectangleCall> cells;
  };
  std::vector<Seen> seen;
  std::vector<RectangleCall> first_picture;
  int16_t first_menu_state = -1;
  AfterBuild([&] {
    // The first paint is taken, as the window is painted again when the build dialog goes.
    first_picture = DrawnIntoMainWindow().drawings.front();
    first_menu_state = ShrinkageMenuState();
    for (const Toggle& toggle : toggles) {
      // Clearing is queued ahead of the toggle, so the cells read afterwards come from this flip's
      // repaint alone.
      hl::Call([] { hl::ClearRectangleCalls(); });
      toggle.queue();
      hl::Call([&] {
        seen.push_back({Shrink, ShrinkageMenuState(), XShrinkage, RectanglesOf(MainHwnd)});
      });
    }
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  EXPECT_EQ(first_menu_state, MF_CHECKED);
  ASSERT_EQ(first_picture.size(), 482u);
  ASSERT_EQ(seen.size(), std::size(toggles));
  for (size_t k = 0; k < std::size(toggles); ++k) {
    SCOPED_TRACE(testing::Message() << "toggle " << k << " by " << toggles[k].how);
    EXPECT_EQ(seen[k].shrink, toggles[k].shrink);
    EXPECT_EQ(seen[k].menu_state, toggles[k].menu_state);
    // At 640 pixels across, the inset is 1024 / 640 + 1 = 2 in whole numbers.
    EXPECT_EQ(seen[k].xinset, toggles[k].shrink ? 2 : 0);
    // Each flip repaints every cell.
    ASSERT_EQ(seen[k].cells.size(), 482u);
    // The one cell of 2 quits fills its 256-unit square without insets.
    size_t c = 0;
    // Rectangles are recorded in list order, so the node's position c also finds its rectangle.
    // The walk has no end test and relies on the demo region holding a cell of 2 quits.
    QCNode* qcn = TheRegion->first_qcnode;
    while (qcn->nquits != 2) qcn = qcn->next, ++c;
    const RectangleCall& r = seen[k].cells[c];
    // Both sides lose their inset: 256 - 2 * 2 = 252 across, and 256 - 2 * 3 = 250 down, where the
    // inset is 1024 / 480 + 1 = 3.
    EXPECT_EQ(r.right - r.left, toggles[k].shrink ? 252 : 256);
    EXPECT_EQ(r.bottom - r.top, toggles[k].shrink ? 250 : 256);
  }
  // Two flips give the first picture back.
  const auto& again = seen[1].cells;
  // Both lists were asserted to hold 482 rectangles, so one index serves for both.
  for (size_t c = 0; c < first_picture.size(); ++c) {
    EXPECT_EQ(again[c].left, first_picture[c].left);
    EXPECT_EQ(again[c].top, first_picture[c].top);
    EXPECT_EQ(again[c].right, first_picture[c].right);
    EXPECT_EQ(again[c].bottom, first_picture[c].bottom);
  }
}

struct ExitWay {
  const char* name;
  void (*queue)();
};

// The cancelling test below loops over this table too and expects two results and two boxes, so a
// new row changes its counts.
const ExitWay kExitWays[] = {
    {"AltX", [] { hl::Type("x", true); }},
    {"MenuItem", [] { hl::ChooseMenuItem(MainHwnd, IDM_EXIT); }},
};

// GoogleTest finds this by argument type and prints the name in place of the struct's bytes.
void PrintTo(const ExitWay& way, std::ostream* os) { *os << way.name; }

class ExitQuestion : public testing::TestWithParam<ExitWay> {};

TEST_P(ExitQuestion, OkEndsTheProgramWithZero) {
  StartRun();
  bool went_on = false;
  std::string asked;
  AfterBuild([&] {
    GetParam().queue();
    // Runs while the box is still open, so the text comes from the box itself and not only from
    // the record of it.
    hl::Call([&] { asked = ItemText(Active(), -1); });
    hl::ClickButton("OK");
    // Taken only if the program goes on asking for input after OK.
    hl::Call([&] { went_on = true; });
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(went_on) << "the message loop went on after OK";
  EXPECT_FALSE(hl::ScriptExhausted());
  // The quit comes without destroying the window first.
  EXPECT_TRUE(IsWindow(MainHwnd));
  auto boxes = hl::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, MainHwnd);
  EXPECT_EQ(boxes[0].text, "Are You Sure You Want To Exit?");
  EXPECT_EQ(boxes[0].caption, "TessaryW");
  EXPECT_EQ(boxes[0].style, MB_OKCANCEL);
  EXPECT_EQ(boxes[0].answer, IDOK);
  EXPECT_EQ(asked, "Are You Sure You Want To Exit?");
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, ExitQuestion, testing::ValuesIn(kExitWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, CancellingTheExitQuestionChangesNothing) {
  StartRun();
  struct Seen {
    bool window, shrink, checked, same_picture;
  };
  std::vector<Seen> seen;
  std::vector<RectangleCall> picture;
  AfterBuild([&] {
    picture = DrawnIntoMainWindow().drawings.front();
    for (const ExitWay& way : kExitWays) {
      // Without this, the count of exactly one drawing below would include earlier paints.
      hl::Call([] { hl::ClearRectangleCalls(); });
      way.queue();
      hl::ClickButton("Cancel");
      hl::Call([&] {
        seen.push_back({IsWindow(MainHwnd) != 0 && Active() == MainHwnd, Shrink == 1,
                        ShrinkageMenuState() == MF_CHECKED,
                        // The question uncovered the window when it went.
                        DrawnIntoMainWindow().drawings.size() == 1 &&
                            AllShow(DrawnIntoMainWindow().drawings, picture)});
      });
    }
    // Closing the window through its system menu asks nothing.
    hl::CloseWindow(MainHwnd);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  // Closing destroys the window, whereas the exit command leaves its handle valid.
  EXPECT_FALSE(IsWindow(MainHwnd));
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.window);
    EXPECT_TRUE(s.shrink);
    EXPECT_TRUE(s.checked);
    EXPECT_TRUE(s.same_picture);
  }
  auto boxes = hl::MessageBoxes();
  // One box for each exit way; a third would mean that closing the window had asked as well.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, "Are You Sure You Want To Exit?");
    EXPECT_EQ(box.answer, IDCANCEL);
  }
}

TEST(Commands, AnotherCommandNumberGivesAWarning) {
  StartRun();
  // 65535 is the largest 16-bit command number and must appear in the warning as such, not as -1.
  const WPARAM others[] = {0, 2, 105, 202, 503, 777, 65535};
  std::vector<RectangleCall> picture;
  AfterBuild([&] {
    hl::Call([&] {
      picture = DrawnIntoMainWindow().drawings.front();
      hl::ClearRectangleCalls();
    });
    for (WPARAM command : others) {
      // The number is captured by value because the call runs after the loop has moved on. Posting
      // returns at once, so the script can go on to click OK in the modal box.
      hl::Call([command] { PostMessage(MainHwnd, WM_COMMAND, command, 0); });
      hl::ClickButton("OK");
    }
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Shrink, 1);
  // Each box uncovers the window when it goes, which then shows the same.
  EXPECT_EQ(DrawnIntoMainWindow().drawings.size(), std::size(others));
  EXPECT_TRUE(AllShow(DrawnIntoMainWindow().drawings, picture));
  auto boxes = hl::MessageBoxes();
  // Seven warnings and the closing exit question make eight.
  ASSERT_EQ(boxes.size(), std::size(others) + 1);
  for (size_t k = 0; k < std::size(others); ++k) {
    EXPECT_EQ(boxes[k].text, "Unknown Selection #" + std::to_string(others[k]));
    EXPECT_EQ(boxes[k].caption, "WARNING");
    EXPECT_EQ(boxes[k].style, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[k].owner, MainHwnd);
  }
}

TEST(Commands, AreIgnoredUntilTheBuildHasFinished) {
  StartRun();
  bool delivered_during_build = false;
  // The starting values differ from the expected ones, so a callback that never ran fails the
  // test.
  size_t boxes_after_build = 99;
  bool menu_used_during_build = false;
  int16_t shrink_after_build = -1, menu_after_build = -1;
  HWND active_after_build = 0;
  size_t squares = 99, drawings = 0;
  // Every command the program knows, and one it does not, posted while the
  // build runs; the build hook hands them to the window procedure.
  hl::Call([] {
    // The braced list needs a single element type, hence WPARAM{777} beside the command constants.
    for (WPARAM command : {IDM_EXIT, IDA_EXIT, IDM_ABOUT, IDM_SHRINK, IDA_SHRINK, WPARAM{777}})
      PostMessage(MainHwnd, WM_COMMAND, command, 0);
  });
  // Taken only once every posted message is gone.
  hl::Call([&] { delivered_during_build = TheRegion == nullptr; });
  hl::ChooseMenuItem(MainHwnd, IDM_SHRINK);
  hl::Call([&] { menu_used_during_build = TheRegion == nullptr; });
  hl::Type("x", true);
  hl::Type("s", true);
  // At 640 x 480 the 1024 units span 480 pixels, so pixel 227 is about unit 484, in grid cell 60
  // of 128, where a handled move would draw a square.
  hl::MouseMove(MainHwnd, 227, 227);
  AfterBuild([&] {
    // Counted here, before the exit question that ends the run adds its own box.
    boxes_after_build = hl::MessageBoxes().size();
    shrink_after_build = Shrink;
    menu_after_build = ShrinkageMenuState();
    active_after_build = Active();
    squares = DrawnIntoMainWindow().squares.size();
    drawings = DrawnIntoMainWindow().drawings.size();
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(delivered_during_build);
  EXPECT_TRUE(menu_used_during_build);
  EXPECT_EQ(boxes_after_build, 0u) << "not even the exit question";
  EXPECT_EQ(shrink_after_build, 1);
  EXPECT_EQ(menu_after_build, MF_CHECKED);
  EXPECT_EQ(active_after_build, MainHwnd) << "no About box";
  EXPECT_EQ(squares, 0u) << "the mouse move drew no status square";
  EXPECT_EQ(drawings, 2u) << "the first paint, and again when the build dialog went";
  EXPECT_EQ(RegionNumQC, 482);
}

TEST(Commands, MovingTheWindowRepaintsItAll) {
  StartRun();
  size_t cells = 0;
  HCURSOR cursor = 0;
  AfterBuild([&] {
    hl::Call([] { hl::ClearRectangleCalls(); });
    hl::DragWindow(MainHwnd, 120, 90);
    hl::Call([&] {
      cells = RectanglesOf(MainHwnd).size();
      // Read after the repaint, when the arrow must have replaced the wait cursor.
      cursor = hl::CurrentCursor();
    });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(cells, 482u);
  EXPECT_EQ(cursor, ArrowCursor);
}

}  // namespace
}  // namespace tessary::test_support
