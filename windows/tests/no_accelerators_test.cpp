// A run whose resources lack the accelerator table: a notice once the
// region has been drawn, then the menu alone works.
#include <gtest/gtest.h>

#include "program_run.h"

namespace tessary::test_support {
namespace {

namespace hl = tessary::headless;

TEST(NoAccelerators, NoticeAfterTheDrawingThenTheMenuWorks) {
  StartRun();
  size_t cells_when_noticed = 0;
  std::vector<tessary::headless::MessageBoxShown> boxes_when_noticed;
  int16_t shrink_after_alt_s = -1, shrink_after_menu = -1;
  AfterBuild([&] {
    // Taken by the notice's own message loop.
    cells_when_noticed = DrawnIntoMainWindow().drawings.front().size();
    boxes_when_noticed = hl::MessageBoxes();
    hl::ClickButton("OK");
    hl::Type("s", true);
    hl::Call([&] { shrink_after_alt_s = Shrink; });
    hl::ChooseMenuItem(MainHwnd, IDM_SHRINK);
    hl::Call([&] { shrink_after_menu = Shrink; });
    hl::Type("x", true);
    hl::ChooseMenuItem(MainHwnd, IDM_EXIT);
    hl::ClickButton("OK");
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  EXPECT_EQ(Haccel, 0);
  EXPECT_EQ(cells_when_noticed, 482u);
  ASSERT_EQ(boxes_when_noticed.size(), 1u);
  EXPECT_EQ(boxes_when_noticed[0].text, "Can't Load Acelerators");
  EXPECT_EQ(boxes_when_noticed[0].caption, "NOTICE");
  EXPECT_EQ(boxes_when_noticed[0].style, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes_when_noticed[0].owner, MainHwnd);
  EXPECT_EQ(shrink_after_alt_s, 1) << "Alt+s does nothing without the table";
  EXPECT_EQ(shrink_after_menu, 0);
  // The notice once, then the exit question from the menu only.
  auto boxes = hl::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Are You Sure You Want To Exit?");
}

TEST(NoAccelerators, NoNoticeWhenTheBuildWasCancelled) {
  StartRun();
  hl::Key(VK_SPACE);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::ScriptExhausted());
  EXPECT_EQ(RegionNumQC, 0);
  EXPECT_TRUE(hl::MessageBoxes().empty());
}

}  // namespace
}  // namespace tessary::test_support
