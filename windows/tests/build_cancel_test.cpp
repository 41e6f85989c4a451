// Stopping the build: the Cancel button, and closing the main window while
// the build runs. Each ends the program with 0 and draws nothing. Escape and
// the build dialog's Close do not stop it.
#include <gtest/gtest.h>

#include "program_run.h"

namespace tessary::test_support {
namespace {

namespace hl = tessary::headless;

struct CancelWay {
  const char* name;
  int probes_before;  // hook calls that pass before the way starts
  void (*queue)();
  int rows_scanned;  // scan lines built before the build stops
};

const CancelWay kCancelWays[] = {
    // Space on the focused Cancel button acts within the first hook call.
    {"SpaceOnCancelAtFirstLine", 0, [] { hl::Key(VK_SPACE); }, 1},
    {"EnterOnCancelAtFirstLine", 0, [] { hl::Key(VK_RETURN); }, 1},
    // A click: the button goes down in the first call and up in the second.
    {"ClickOnCancelAtFirstLine", 0, [] { hl::ClickButton("Cancel"); }, 2},
    {"ClickOnCancelLater", 40, [] { hl::ClickButton("Cancel"); }, 42},
    {"CloseTheMainWindow", 0, [] { hl::Call([] { hl::CloseWindow(MainHwnd); }); }, 1},
    {"CloseTheMainWindowLater", 80, [] { hl::Call([] { hl::CloseWindow(MainHwnd); }); }, 81},
};

void PrintTo(const CancelWay& way, std::ostream* os) { *os << way.name; }

class CancelBuild : public testing::TestWithParam<CancelWay> {};

TEST_P(CancelBuild, EndsTheProgramWithoutDrawing) {
  const CancelWay& way = GetParam();
  StartRun();
  QueueBuildProbes(way.probes_before);
  way.queue();

  EXPECT_EQ(RunProgram(), 0);
  // Ended by the program itself, not by the script running out.
  EXPECT_FALSE(hl::ScriptExhausted());
  EXPECT_EQ(BuildCancelled, 1);
  EXPECT_EQ(RegionNumQC, 0);
  ASSERT_NE(TheRegion, nullptr);
  EXPECT_EQ(TheRegion->aborted, 1);
  EXPECT_EQ(TheRegion->max_i - TheRegion->current_i, way.rows_scanned);
  EXPECT_EQ(BuildProbesTakenDuringBuild(), way.probes_before);
  // Nothing drawn into the main window, which outlived the build.
  EXPECT_TRUE(RectanglesOf(MainHwnd).empty());
  EXPECT_EQ(hl::ClientPixel(MainHwnd, 240, 240), hl::kWhite);
  EXPECT_TRUE(IsWindow(MainHwnd));
  EXPECT_FALSE(IsWindow(BuildHdlg));
  EXPECT_TRUE(hl::MessageBoxes().empty()) << hl::MessageBoxes()[0].text;
  EXPECT_EQ(LentContexts(), 0);
  EXPECT_EQ(QCsize, 0) << "Display never ran";
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelBuild, testing::ValuesIn(kCancelWays),
                         [](const auto& info) { return std::string(info.param.name); });

struct IgnoredWay {
  const char* name;
  void (*queue)();
};

const IgnoredWay kIgnoredWays[] = {
    {"EscapeInTheDialog", [] { hl::Key(VK_ESCAPE); }},
    {"CloseTheBuildDialog", [] { hl::CloseWindow(0); }},
};

void PrintTo(const IgnoredWay& way, std::ostream* os) { *os << way.name; }

class BuildGoesOn : public testing::TestWithParam<IgnoredWay> {};

TEST_P(BuildGoesOn, TheDialogStaysAndTheRegionIsDrawn) {
  StartRun();
  bool dialog_stayed = false;
  GetParam().queue();  // taken by the first hook call
  hl::Call([&] {
    dialog_stayed = TheRegion == nullptr && IsWindowVisible(BuildHdlg);
    PostMessage(MainHwnd, WM_NULL, 0, 0);
  });
  AfterBuild([] {
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  EXPECT_TRUE(dialog_stayed);
  EXPECT_EQ(BuildCancelled, 0);
  EXPECT_EQ(RegionNumQC, 482);
  EXPECT_FALSE(DrawnIntoMainWindow().drawings.empty());
  EXPECT_FALSE(IsWindow(BuildHdlg)) << "the build dialog closes after the build";
}

INSTANTIATE_TEST_SUITE_P(Ways, BuildGoesOn, testing::ValuesIn(kIgnoredWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Build, ASizeChangeDuringTheBuildReachesTheNextPaint) {
  StartRun();
  int16_t xmax = 0, ymax = 0, xinset = 0, yinset = 0;
  size_t cells = 0;
  bool resized_during_build = false;
  int16_t xmax_during_build = 0;
  // Taken by the build hook: the window exists by then.
  hl::Call([&] {
    resized_during_build = TheRegion == nullptr;
    hl::ResizeWindow(MainHwnd, 800, 600);
  });
  hl::Call([&] {
    xmax_during_build = TheRegion == nullptr ? Xmax : -1;
    PostMessage(MainHwnd, WM_NULL, 0, 0);
  });
  AfterBuild([&] {
    hl::Call([] {
      hl::ClearRectangleCalls();
      // One more repaint, at the size that the paints after the build read.
      InvalidateRect(MainHwnd, nullptr, TRUE);
    });
    hl::Call([&] {
      xmax = Xmax;
      ymax = Ymax;
      xinset = XShrinkage;
      yinset = YShrinkage;
      cells = RectanglesOf(MainHwnd).size();
    });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(resized_during_build);
  EXPECT_EQ(xmax_during_build, 640) << "the first paint read the size before the build";
  EXPECT_EQ(xmax, 800);
  EXPECT_EQ(ymax, 600);
  EXPECT_EQ(xinset, 2);
  EXPECT_EQ(yinset, 2);
  EXPECT_EQ(cells, 482u);
}

}  // namespace
}  // namespace tessary::test_support
