// A whole run at the default 640 x 480 client area: the build behind its
// dialog, the first drawing, the About box, and the end through Alt+x.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

namespace tessary::test_support {
namespace {

namespace hl = tessary::headless;

struct FirstPaint {
  std::vector<RectangleCall> cells;
  size_t drawings = 0;
  bool drawn_again_alike = false;
  std::vector<RectangleCall> bar;
  int16_t frame_right = 0, frame_bottom = 0;
  bool dialog_was_shown = false;
};

TEST(FullRun, BuildsDrawsAndReportsAt640x480) {
  StartRun();
  FirstPaint seen;
  std::string about_text, about_caption;
  bool about_open_after_escape = false, about_open_after_close = false;
  bool about_closed_by_ok = false;

  // Taken by the first hook call: the build dialog with its frame is up.
  bool first_step_during_build = false;
  hl::Call([&] {
    first_step_during_build = TheRegion == nullptr;
    seen.dialog_was_shown = IsWindowVisible(BuildHdlg) && Caption(BuildHdlg) == "TessaryW";
    RECT frame;
    GetClientRect(ProgressFrame(), &frame);
    seen.frame_right = frame.right;
    seen.frame_bottom = frame.bottom;
    PostMessage(MainHwnd, WM_NULL, 0, 0);
  });
  QueueBuildProbes(200);
  AfterBuild([&] {
    // The first paint's drawing, and the same again once the build dialog
    // has closed and uncovered it.
    const MainWindowDrawing drawn = DrawnIntoMainWindow();
    seen.drawings = drawn.drawings.size();
    if (!drawn.drawings.empty()) seen.cells = drawn.drawings.front();
    seen.drawn_again_alike =
        drawn.drawings.size() == 2 && AllShow(drawn.drawings, drawn.drawings[0]);
    for (const RectangleCall& call : hl::RectangleCalls())
      if (call.hwnd != MainHwnd) seen.bar.push_back(call);
    hl::ChooseMenuItem(MainHwnd, IDM_ABOUT);
    hl::Call([&] {
      about_caption = Caption(Active());
      about_text = ItemText(Active(), IDC_ABOUT_RESULT);
    });
    // Neither Escape nor the system menu's Close ends the About box.
    hl::Key(VK_ESCAPE);
    hl::Call([&] { about_open_after_escape = Caption(Active()) == "About TessaryW"; });
    hl::CloseWindow(0);
    hl::Call([&] { about_open_after_close = Caption(Active()) == "About TessaryW"; });
    hl::ClickButton("OK");
    hl::Call([&] { about_closed_by_ok = Active() == MainHwnd; });
    hl::Type("x", true);
    hl::Key(VK_RETURN);
  });

  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());

  // Build: one hook call per scan line (rows 124 down to 6), each passing on
  // exactly one waiting message.
  EXPECT_TRUE(seen.dialog_was_shown);
  ASSERT_TRUE(first_step_during_build);
  EXPECT_EQ(BuildProbesTakenDuringBuild() + 1, 119);
  EXPECT_EQ(RegionNumQC, 482);
  EXPECT_TRUE(RegionBuildTime == 0 || RegionBuildTime == 1) << RegionBuildTime;
  EXPECT_FALSE(IsWindow(BuildHdlg)) << "the build dialog closes after the build";

  // The progress bar grows inside the frame and fills it at 100 %.
  ASSERT_FALSE(seen.bar.empty());
  HBRUSH black = GetStockObject(BLACK_BRUSH);
  for (size_t k = 0; k < seen.bar.size(); ++k) {
    const RectangleCall& bar = seen.bar[k];
    EXPECT_EQ(bar.brush, black);
    EXPECT_EQ(bar.left, 1);
    EXPECT_EQ(bar.top, 1);
    EXPECT_EQ(bar.bottom, seen.frame_bottom - 1);
    EXPECT_GE(bar.right, 2);
    if (k > 0) {
      EXPECT_GE(bar.right, seen.bar[k - 1].right);
    }
  }
  EXPECT_EQ(seen.bar.back().right, seen.frame_right - 1);
  // After scan line k of 119 the bar reaches (k * 100 / 119) % of the
  // frame's inside; while that is under 2 pixels it stays empty.
  std::vector<int16_t> expected_rights, rights;
  for (int k = 1; k <= 119; ++k) {
    int pct = k * 100 / 119;
    auto right = static_cast<int16_t>(pct * (seen.frame_right - 1) / 100.0f);
    if (right >= 2) expected_rights.push_back(right);
  }
  for (const RectangleCall& bar : seen.bar) rights.push_back(bar.right);
  EXPECT_EQ(rights, expected_rights);

  // Drawing: one black rectangle per quadcode, nothing else; repainted the
  // same when the build dialog goes.
  EXPECT_EQ(seen.drawings, 2u);
  EXPECT_TRUE(seen.drawn_again_alike);
  EXPECT_EQ(seen.cells.size(), 482u);
  EXPECT_TRUE(std::all_of(seen.cells.begin(), seen.cells.end(),
                          [black](const RectangleCall& c) { return c.brush == black; }));
  EXPECT_EQ(XShrinkage, 2);
  EXPECT_EQ(YShrinkage, 3);
  EXPECT_EQ(QCsize, 8);
  EXPECT_EQ(Nquits, 7);

  // Every lent context was given back, the hook's included.
  EXPECT_EQ(LentContexts(), 0);
  EXPECT_LE(MostLentContexts(), 1);

  // About box.
  EXPECT_EQ(about_caption, "About TessaryW");
  EXPECT_TRUE(about_text == "482 Quadcodes Built in 0 Seconds" ||
              about_text == "482 Quadcodes Built in 1 Seconds")
      << about_text;
  EXPECT_TRUE(about_open_after_escape);
  EXPECT_TRUE(about_open_after_close);
  EXPECT_TRUE(about_closed_by_ok);

  // The only box shown was the exit question.
  auto boxes = hl::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Are You Sure You Want To Exit?");
  EXPECT_EQ(boxes[0].caption, "TessaryW");
  EXPECT_EQ(boxes[0].style, MB_OKCANCEL);
  EXPECT_EQ(boxes[0].answer, IDOK);
}

}  // namespace
}  // namespace tessary::test_support
