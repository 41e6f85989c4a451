// The real TessaryW under a virtual X server of its own: the window
// appears, the build ends, Alt+x asks the exit question and Enter answers
// OK, which ends the program with status 0; the menus open by their access
// keys; SIGTERM from outside ends it.
#include <signal.h>

#include <chrono>

#include "x_run.h"
// After x_run.h, which brings in Xlib.
#include <X11/keysym.h>

namespace tessary {
namespace {

constexpr std::chrono::seconds kEndLimit{30};

using SdlRun = TessaryWOnX;

TEST_F(SdlRun, WindowAppearsAndAltXThenEnterEndsWithZero) {
  StartProgram();
  ASSERT_TRUE(WaitForDrawnRegion()) << "the region was not drawn, or the build dialog stayed";

  SendAltKey(main_window_, XK_x);
  const Window question = WaitForWindow(kProgramTitle);
  ASSERT_NE(question, 0u) << "Alt+x brought no exit question";
  ASSERT_FALSE(program_->Ended()) << "ended before the question was answered";

  SendKey(question, XK_Return);
  const auto status = program_->WaitForEnd(kEndLimit);
  ASSERT_TRUE(status.has_value()) << "Enter on the exit question did not end the program";
  EXPECT_EQ(*status, 0);
}

// The menus by the access keys that their texts mark: Alt+o, s ("&Options",
// "&Shrinkage (Alt-S)") draws the cells without insets, so more of the
// client area turns black; Alt+f, x ("&Files", "E&xit TessaryW (Alt-X)")
// asks the exit question.
TEST_F(SdlRun, MenusOpenByTheAccessKeysOfTheirTexts) {
  StartProgram();
  ASSERT_TRUE(WaitForDrawnRegion()) << "the region was not drawn, or the build dialog stayed";
  ASSERT_TRUE(WaitUntil([&] { return ColoursIn(ClientArea()).other == 0; }))
      << "the client area never showed only the drawing";
  const int black_with_insets = ColoursIn(ClientArea()).black;

  SendAltKey(main_window_, XK_o);
  SendKey(main_window_, XK_s);
  EXPECT_TRUE(WaitUntil([&] {
    const AreaColours colours = ColoursIn(ClientArea());
    return colours.other == 0 && colours.black > black_with_insets;
  })) << "Alt+o, s did not draw the cells without insets";

  SendAltKey(main_window_, XK_f);
  SendKey(main_window_, XK_x);
  const Window question = WaitForWindow(kProgramTitle);
  ASSERT_NE(question, 0u) << "Alt+f, x brought no exit question";
  SendKey(question, XK_Return);
  EXPECT_EQ(program_->WaitForEnd(kEndLimit).value_or(-1), 0)
      << "standard error: " << program_->ErrorOutput();
}

// SIGTERM from outside (a session ending, a kill) ends the program as usual.
TEST_F(SdlRun, SigtermEndsTheProgram) {
  StartProgram();
  ASSERT_NE(WaitForWindow(kMainTitle), 0u) << "no main window appeared";
  program_->Signal(SIGTERM);
  EXPECT_EQ(program_->WaitForEnd(kEndLimit).value_or(-1), 128 + SIGTERM)
      << "the program went on after SIGTERM";
}

}  // namespace
}  // namespace tessary
