// What the user reads and sees of the running program: the main window's
// title and menu bar, the build dialog and the About box with their
// controls, and the cursor: the arrow during the build and the first
// drawing, the hourglass during every later repaint. The expected texts and
// numbers are written out here as the program's documented interface gives
// them, so that a change in the resource script or the code shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"

namespace tessary {

namespace headless {
void PrintTo(const MenuItemShown& item, std::ostream* os) {
  *os << "\"" << item.text << "\" " << item.command << (item.checked ? " checked" : "");
}
void PrintTo(const ControlShown& control, std::ostream* os) {
  *os << control.kind << " " << control.id << " \"" << control.text << "\"";
}
}  // namespace headless

namespace {

namespace hl = tessary::headless;
using hl::ControlShown;
using hl::MenuItemShown;
using hl::MenuPopupShown;
using tessary::test_support::AfterBuild;
using tessary::test_support::DrawnIntoMainWindow;
using tessary::test_support::RunProgram;
using tessary::test_support::StartRun;

// Ends the run through the exit question once the region is drawn.
void ThenExit() {
  hl::Type("x", true);
  hl::Key(VK_RETURN);
}

TEST(Texts, MainWindowTitleAndMenuBar) {
  StartRun();
  std::string title;
  std::vector<MenuPopupShown> menu;
  AfterBuild([&] {
    hl::Call([&] {
      title = tessary::test_support::Caption(MainHwnd);
      menu = hl::MenuBar(MainHwnd);
    });
    ThenExit();
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(title, "Tessary (Windows Version)");
  const std::vector<MenuPopupShown> expected = {
      {"&Files", {{"&About TessaryW", 104, false}, {"E&xit TessaryW (Alt-X)", 103, false}}},
      {"&Options", {{"&Shrinkage (Alt-S)", 201, true}}},
  };
  ASSERT_EQ(menu.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(menu[k].title, expected[k].title);
    EXPECT_EQ(menu[k].items, expected[k].items) << expected[k].title;
  }
}

TEST(Texts, BuildDialogWhileTheBuildRuns) {
  StartRun();
  std::string caption;
  std::vector<ControlShown> controls;
  hl::Call([&] {  // the first hook call
    caption = tessary::test_support::Caption(BuildHdlg);
    controls = hl::Controls(BuildHdlg);
    PostMessage(MainHwnd, WM_NULL, 0, 0);
  });
  AfterBuild(ThenExit);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(caption, "TessaryW");
  EXPECT_EQ(controls, (std::vector<ControlShown>{{"LTEXT", -1, "Building Quadcode Region..."},
                                                 {"PUSHBUTTON", 401, "Cancel"},
                                                 {"BLACKFRAME", 403, ""}}));
}

TEST(Texts, AboutBoxWithTheCountAndTheBuildTime) {
  StartRun();
  std::string caption;
  std::vector<ControlShown> controls;
  AfterBuild([&] {
    hl::ChooseMenuItem(MainHwnd, IDM_ABOUT);
    hl::Call([&] {
      caption = tessary::test_support::Caption(tessary::test_support::Active());
      controls = hl::Controls(tessary::test_support::Active());
    });
    hl::ClickButton("OK");
    ThenExit();
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(caption, "About TessaryW");
  const std::string result =
      "482 Quadcodes Built in " + std::to_string(RegionBuildTime) + " Seconds";
  EXPECT_EQ(controls, (std::vector<ControlShown>{{"LTEXT", -1, "Tessary Program for Windows"},
                                                 {"LTEXT", -1, "Tessary quadcode demo"},
                                                 {"LTEXT", -1, "(c) 2026"},
                                                 {"LTEXT", -1, "by the Tessary developers"},
                                                 {"PUSHBUTTON", 402, "OK"},
                                                 {"CTEXT", 601, result}}));
}

// The count line as the resource script holds it, before the About box's
// procedure replaces it: the box opened with a procedure that handles
// nothing.
TEST(Texts, AboutBoxCountLineBeforeItIsFilledIn) {
  StartRun();
  std::vector<ControlShown> controls;
  AfterBuild([&] {
    hl::Call([&] {
      const HWND box = CreateDialog(tessary::test_support::kInstance, "ABOUT_BOX", MainHwnd,
                                    [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; });
      controls = hl::Controls(box);
      DestroyWindow(box);
    });
    ThenExit();
  });
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(controls.size(), 6u);
  EXPECT_EQ(controls[5], (ControlShown{"CTEXT", 601, "0 Quadcodes Built in 0 Seconds"}));
}

TEST(Cursor, ArrowDuringTheBuildAndTheFirstDrawingHourglassWhileRepainting) {
  StartRun();
  HCURSOR during_build = 0, after_first_paint = 0, after_repaint = 0;
  std::vector<std::vector<hl::RectangleCall>> drawings;
  hl::Call([&] {  // the first hook call
    during_build = hl::CurrentCursor();
    PostMessage(MainHwnd, WM_NULL, 0, 0);
  });
  AfterBuild([&] {
    // By now the build dialog has gone, and the window has repainted what
    // it uncovered.
    hl::Call([&] {
      after_first_paint = hl::CurrentCursor();
      InvalidateRect(MainHwnd, nullptr, TRUE);
    });
    hl::Call([&] {
      after_repaint = hl::CurrentCursor();
      drawings = DrawnIntoMainWindow().drawings;
    });
    ThenExit();
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_NE(ArrowCursor, WaitCursor);
  EXPECT_EQ(during_build, ArrowCursor);
  EXPECT_EQ(after_first_paint, ArrowCursor);
  EXPECT_EQ(after_repaint, ArrowCursor);
  // The first paint, the repaint when the build dialog went, and ours.
  ASSERT_EQ(drawings.size(), 3u);
  for (size_t k = 0; k < drawings.size(); ++k) {
    const HCURSOR expected = k == 0 ? ArrowCursor : WaitCursor;
    for (const hl::RectangleCall& cell : drawings[k]) ASSERT_EQ(cell.cursor, expected) << k;
  }
}

}  // namespace
}  // namespace tessary
