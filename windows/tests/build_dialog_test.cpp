// The real TessaryW's build dialog takes input during the build: the test,
// as the display's window manager, holds the dialog back until the input is
// queued for it, so that the program takes it in the build's first scan
// lines. Only the Cancel button stops the build (and ends the program
// without drawing); Escape and the window manager's Close do nothing, the
// build finishes and the region is drawn.
#include <functional>
#include <string>

#include "x_run.h"
// After x_run.h, which brings in Xlib.
#include <X11/keysym.h>

namespace tessary {
namespace {

// The Cancel button's middle in the dialog's pixels, from its place in the
// resource script (dialog units): x 45 + 30 / 2 of 119, y 34 + 18 / 2 of 57.
constexpr double kCancelX = 60.0 / 119.0, kCancelY = 43.0 / 57.0;

class BuildDialogInput;

struct InputCase {
  const char* name;
  // Queues the input for the build dialog before it shows.
  std::function<void(BuildDialogInput&, Window dialog)> queue;
  bool cancels;
};

class BuildDialogInput : public TessaryWOnX, public ::testing::WithParamInterface<InputCase> {
 public:
  void Escape(Window dialog) { SendKey(dialog, XK_Escape); }
  void CancelButton(Window dialog) {
    const ScreenArea area = tessary::test_support::AreaOf(display_, dialog);
    SendClick(dialog, static_cast<int>(area.width * kCancelX),
              static_cast<int>(area.height * kCancelY));
  }
  void WindowManagersClose(Window dialog) { SendClose(dialog); }
};

TEST_P(BuildDialogInput, OnlyTheCancelButtonStopsTheBuild) {
  bool queued = false;
  StartProgram(true, [&](Window window, const std::string& title) {
    if (title != kProgramTitle || queued) return;
    GetParam().queue(*this, window);
    queued = true;
  });

  if (GetParam().cancels) {
    // The program ends (its windows going wake the wait).
    EXPECT_TRUE(WaitUntil([&] { return program_->Ended().has_value(); }))
        << "the build was not cancelled: the program runs on";
    EXPECT_TRUE(queued);
    EXPECT_EQ(program_->Ended().value_or(-1), 0);
  } else {
    EXPECT_TRUE(WaitForDrawnRegion())
        << (program_->Ended() ? "the program ended: the build was cancelled"
                              : "the region was not drawn, or the build dialog stayed");
    EXPECT_TRUE(queued);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildDialogInput,
    ::testing::Values(InputCase{"CancelButton", &BuildDialogInput::CancelButton, true},
                      InputCase{"Escape", &BuildDialogInput::Escape, false},
                      InputCase{"WindowManagersClose", &BuildDialogInput::WindowManagersClose,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
