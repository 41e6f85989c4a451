// What a closing or moving window uncovers on the real TessaryW's main
// window repaints by itself, with no mouse passing over it; so does the
// window when it is shown again after being minimised, and when it is sized.
// Read from the screen: the uncovered area shows the drawing (black cells on
// white) and nothing of what covered it, and the named points of the region
// show black inside and white outside.
#include <functional>
#include <optional>
#include <string>

#include "x_run.h"
// After x_run.h, which brings in Xlib.
#include <X11/keysym.h>

namespace tessary {
namespace {

// The light grey of the test's own window.
constexpr unsigned long kOtherWindowGrey = 0xC0C0C0;
constexpr int kResizedWidth = 800, kResizedClientHeight = 600;
// Off the main window: the About box is moved there.
constexpr ScreenPoint kAwayFromTheMainWindow{700, 560};

class RepaintWithoutInput;

struct RepaintCase {
  const char* name;
  // Once the region is drawn: uncovers part of the main window, or shows or
  // sizes it anew, and gives the area of the screen that must repaint.
  std::function<ScreenArea(RepaintWithoutInput&)> uncover;
};

class RepaintWithoutInput : public TessaryWOnX, public ::testing::WithParamInterface<RepaintCase> {
 protected:
  void SetUp() override {
    TessaryWOnX::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The build dialog's place, seen as the program asks to show it.
    StartProgram(true, [this](Window window, const std::string& title) {
      if (title == kProgramTitle && !build_dialog_area_)
        build_dialog_area_ = tessary::test_support::AreaOf(display_, window);
    });
  }

  // Shows the drawing there and at the named points, nothing else.
  bool ShowsTheDrawingIn(const ScreenArea& area) {
    const AreaColours colours = ColoursIn(area);
    return colours.other == 0 && colours.black > 0 && ShowsTheRegion();
  }

  // A dialog or message box there is drawn: its grey button and frame show.
  bool ShowsItsOwnPixels(const ScreenArea& area) {
    return WaitUntil([&] { return ColoursIn(area).other > 0; });
  }

  // Waits until all of the client area shows the drawing: what the build
  // dialog uncovered has repainted, so that no repaint still on its way can
  // stand in for the one that a later step must bring.
  void WaitForTheWholeDrawing() {
    EXPECT_TRUE(WaitUntil([&] { return ShowsTheDrawingIn(ClientArea()); }))
        << "the client area never showed the whole drawing after the build";
  }

  std::optional<ScreenArea> build_dialog_area_;

 public:
  // The steps of the cases, with the fixture's members at hand.
  ScreenArea BuildDialogClosed() {
    EXPECT_TRUE(build_dialog_area_.has_value()) << "the build dialog never asked to be shown";
    return build_dialog_area_.value_or(ScreenArea{});
  }

  ScreenArea ExitQuestionCancelled() {
    WaitForTheWholeDrawing();
    SendAltKey(main_window_, XK_x);
    const Window question = WaitForWindow(kProgramTitle);
    EXPECT_NE(question, 0u) << "no exit question";
    const ScreenArea area = tessary::test_support::AreaOf(display_, question);
    EXPECT_TRUE(ShowsItsOwnPixels(area)) << "the exit question was not drawn";
    SendKey(question, XK_Escape);
    EXPECT_TRUE(WaitUntilGone(kProgramTitle)) << "Escape left the exit question open";
    return area;
  }

  ScreenArea AboutBoxMovedAway() {
    WaitForTheWholeDrawing();
    SendAltKey(main_window_, XK_f);
    SendKey(main_window_, XK_a);
    const Window about = WaitForWindow(kAboutTitle);
    EXPECT_NE(about, 0u) << "Alt+f, a brought no About box";
    const ScreenArea area = tessary::test_support::AreaOf(display_, about);
    EXPECT_TRUE(ShowsItsOwnPixels(area)) << "the About box was not drawn";
    XMoveWindow(display_, about, kAwayFromTheMainWindow.x, kAwayFromTheMainWindow.y);
    return area;
  }

  // A window of another program over the main window's drawing, gone again.
  ScreenArea OtherWindowClosed() {
    WaitForTheWholeDrawing();
    const ScreenArea client = ClientArea();
    const ScreenArea area{client.x + client.width / 4, client.y + client.height / 4,
                          client.width / 2, client.height / 2};
    const Window other = XCreateSimpleWindow(
        display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
        static_cast<unsigned>(area.height), 0, kScreenBlack, kOtherWindowGrey);
    XMapWindow(display_, other);
    EXPECT_TRUE(WaitUntil([&] { return ColoursIn(area).other == area.width * area.height; }))
        << "the other window did not show";
    XDestroyWindow(display_, other);
    return area;
  }

  // What a window manager does to minimise a window and restore it.
  ScreenArea MinimisedAndRestored() {
    WaitForTheWholeDrawing();
    XUnmapWindow(display_, main_window_);
    EXPECT_TRUE(WaitUntilGone(kMainTitle));
    XMapWindow(display_, main_window_);
    EXPECT_NE(WaitForWindow(kMainTitle), 0u);
    return ClientArea();
  }

  ScreenArea Resized() {
    WaitForTheWholeDrawing();
    XResizeWindow(display_, main_window_, kResizedWidth, kResizedClientHeight + menu_bar_height_);
    EXPECT_TRUE(WaitUntil([&] { return ClientArea().width == kResizedWidth; }));
    return ClientArea();
  }
};

TEST_P(RepaintWithoutInput, ShowsTheDrawingAgain) {
  ASSERT_TRUE(WaitForDrawnRegion()) << "the region was not drawn, or the build dialog stayed";
  const ScreenArea area = GetParam().uncover(*this);
  ASSERT_GT(area.width * area.height, 0);

  EXPECT_TRUE(WaitUntil([&] { return ShowsTheDrawingIn(area); }))
      << "still not repainted after " << kScreenLimit.count() << " s: " << ColoursIn(area).other
      << " pixels of " << area.width << " x " << area.height << " at " << area.x << ", " << area.y
      << " show neither black nor white; the named points "
      << (ShowsTheRegion() ? "are right" : "are wrong");
  EXPECT_FALSE(program_->Ended()) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepaintWithoutInput,
    ::testing::Values(
        RepaintCase{"BuildDialogCloses", &RepaintWithoutInput::BuildDialogClosed},
        RepaintCase{"ExitQuestionCancelled", &RepaintWithoutInput::ExitQuestionCancelled},
        RepaintCase{"AboutBoxMovedAway", &RepaintWithoutInput::AboutBoxMovedAway},
        RepaintCase{"OtherProgramsWindowCloses", &RepaintWithoutInput::OtherWindowClosed},
        RepaintCase{"MinimisedAndRestored", &RepaintWithoutInput::MinimisedAndRestored},
        RepaintCase{"Resized", &RepaintWithoutInput::Resized}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
