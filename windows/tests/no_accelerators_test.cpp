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
    boxes_when_noticed = hl::message_boxes();
    hl::click_button("OK");
    hl::type("s", true);
    hl::call([&] { shrink_after_alt_s = Shrink; });
    hl::choose_menu_item(MainHwnd, IDM_SHRINK);
    hl::call([&] { shrink_after_menu = Shrink; });
    hl::type("x", true);
    hl::choose_menu_item(MainHwnd, IDM_EXIT);
    hl::click_button("OK");
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::script_exhausted());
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
  auto boxes = hl::message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Are You Sure You Want To Exit?");
}

TEST(NoAccelerators, NoNoticeWhenTheBuildWasCancelled) {
  StartRun();
  hl::key(VK_SPACE);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(hl::script_exhausted());
  EXPECT_EQ(RegionNumQC, 0);
  EXPECT_TRUE(hl::message_boxes().empty());
}

}  // namespace
}  // namespace tessary::test_support
