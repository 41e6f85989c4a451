// Runs of the real TessaryW as a person starts it: under a virtual X server
// of the test's own, with the default drivers (nothing forced by a
// setting), read back from the screen at named points.
#ifndef TESSARY_WINDOWS_TESTS_X_RUN_H_
#define TESSARY_WINDOWS_TESTS_X_RUN_H_

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// After gtest: the X headers define macros such as None and Bool.
#include "program_process.h"
#include "screen_watch.h"
#include "virtual_x_server.h"

namespace tessary {

using tessary::test_support::ScreenArea;
using tessary::test_support::ScreenPoint;
using tessary::test_support::ScreenWatch;

constexpr unsigned long kScreenBlack = 0x000000;
constexpr unsigned long kScreenWhite = 0xFFFFFF;

// Window titles of the program.
constexpr const char* kMainTitle = "Tessary (Windows Version)";
// The build dialog and the exit question.
constexpr const char* kProgramTitle = "TessaryW";
constexpr const char* kAboutTitle = "About TessaryW";

// A cell of the demo grid, by row and column.
struct GridCell {
  int row = 0;
  int column = 0;
};
// The middle of the region's largest quadcode (rows and columns 64 to 95):
// black in every drawing, shrunk or not.
constexpr GridCell kInsideRegion{80, 80};
// Near the grid's top-right corner, far from the outline: always white.
constexpr GridCell kOutsideRegion{2, 120};

// How many pixels of an area of the screen show each colour.
struct AreaColours {
  int black = 0;
  int white = 0;
  int other = 0;
};

class TessaryWOnX : public ::testing::Test {
 protected:
  // What the screen takes at most to show what a test waits for.
  static constexpr std::chrono::seconds kScreenLimit{30};

  void SetUp() override;
  void TearDown() override;

  // Starts the program. With `manage_windows` the test is the display's
  // window manager, and `before_map` runs for each of the program's windows
  // before it shows (the program waits for that).
  void StartProgram(bool manage_windows = false, ScreenWatch::BeforeMap before_map = nullptr);

  // Waits until `ready` holds, the program has ended or kScreenLimit has
  // passed; the last answer of `ready`.
  bool WaitUntil(const std::function<bool()>& ready);
  // The viewable top-level window with this title, or 0 when none came or
  // the program ended first.
  Window WaitForWindow(const char* title);
  bool WaitUntilGone(const char* title);
  // Waits until the main window shows the region and the build dialog has
  // gone; sets main_window_.
  bool WaitForDrawnRegion();

  // The main window's client area on the screen, below its menu bar.
  ScreenArea ClientArea();
  // The middle of a grid cell in the main window's drawing, which is square
  // and as large as the client area's shorter side.
  ScreenPoint PointOf(GridCell cell);
  AreaColours ColoursIn(const ScreenArea& area);
  // Black inside the region and white outside, at the named points.
  bool ShowsTheRegion();

  // A key pressed and let go, alone or with Alt held.
  void SendKey(Window window, KeySym key);
  void SendAltKey(Window window, KeySym key);
  // The pointer moved to a point of the window (in its pixels) and the left
  // button pressed and let go there.
  void SendClick(Window window, int x, int y);
  // The window manager's request to close the window, as its title bar's
  // close button sends it.
  void SendClose(Window window);

  std::unique_ptr<tessary::test_support::VirtualXServer> server_;
  Display* display_ = nullptr;
  std::unique_ptr<ScreenWatch> watch_;
  std::unique_ptr<tessary::test_support::ProgramProcess> program_;
  Window main_window_ = 0;
  int menu_bar_height_ = 0;
};

}  // namespace tessary

#endif  // TESSARY_WINDOWS_TESTS_X_RUN_H_
