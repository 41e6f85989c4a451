// One run of the real TessaryW on the SDL2 backend under a virtual X server
// of its own: the window appears, the build ends, Alt+x asks the exit
// question and Enter answers OK, which ends the program with status 0.
// Every wait is woken by X events or by the program's end, never by a clock.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// After gtest: the X headers define macros such as None and Bool.
#include <X11/keysym.h>
#include "program_process.h"
#include "virtual_x_server.h"

namespace tessaryw_test {
namespace {

using namespace tessary_testing;

// TessaryW on the SDL2 backend, shown on the given display.
std::vector<EnvironmentChange> SdlEnvironment(const std::string& display) {
  return {{"DISPLAY", display},
          {"TESSARY_WINDOWING", "sdl"},
          {"SDL_VIDEODRIVER", "x11"},
          {"WAYLAND_DISPLAY", std::nullopt}};
}

void TypeAltX(Display* display, Window window) {
  SendKey(display, window, XK_Alt_L, true, 0);
  SendKey(display, window, XK_x, true, Mod1Mask);
  SendKey(display, window, XK_x, false, Mod1Mask);
  SendKey(display, window, XK_Alt_L, false, Mod1Mask);
  XFlush(display);
}

void TypeEnter(Display* display, Window window) {
  SendKey(display, window, XK_Return, true, 0);
  SendKey(display, window, XK_Return, false, 0);
  XFlush(display);
}

// A virtual X server of the test's own and a watch on its windows, made
// before the program starts so that no window comes or goes unseen.
class SdlRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<VirtualXServer>(xvfb, "1024x768x24");
    ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
    watch_ = std::make_unique<WindowWatch>(server_->Name());
    ASSERT_NE(watch_->display(), nullptr);
  }

  Display* display() const { return watch_->display(); }

  // The first viewable window with this title once it is on the screen,
  // or 0 when it did not come or the program ended first.
  Window WaitForWindow(ProgramProcess& program, const char* title) {
    Window found = 0;
    watch_->WaitUntil(
        [&] {
          auto windows = ViewableWindows(display(), title);
          if (!windows.empty()) found = windows[0];
          return found != 0 || program.Ended();
        },
        program.EndFd());
    return found;
  }

  std::unique_ptr<VirtualXServer> server_;
  std::unique_ptr<WindowWatch> watch_;
};

TEST_F(SdlRun, WindowAppearsAndAltXThenEnterEndsWithZero) {
  ProgramProcess program(TESSARYW_PATH, SdlEnvironment(server_->Name()));
  const Window main_window = WaitForWindow(program, "Tessary (Windows Version)");
  ASSERT_NE(main_window, 0u) << "no main window appeared";
  ASSERT_FALSE(program.Ended()) << "the program ended by itself, status " << *program.Ended();
  watch_->WatchDrawing(main_window);

  // The build dialog and the exit question are both called "TessaryW": wait
  // until the region is drawn and the dialog has gone, then press Alt+x once.
  ASSERT_TRUE(watch_->WaitUntil(
      [&] {
        return program.Ended() || (ShowsBlackPixels(display(), main_window, 1000) &&
                                   ViewableWindows(display(), "TessaryW").empty());
      },
      program.EndFd()))
      << "the region was not drawn, or the build dialog stayed";
  ASSERT_FALSE(program.Ended()) << "the program ended during the build";
  TypeAltX(display(), main_window);
  const Window question = WaitForWindow(program, "TessaryW");
  ASSERT_NE(question, 0u) << "Alt+x brought no exit question";
  ASSERT_FALSE(program.Ended()) << "ended before the question was answered";

  TypeEnter(display(), question);
  const std::optional<int> status = program.WaitForEnd(kGenerousWait);
  ASSERT_TRUE(status) << "Enter on the exit question did not end the program";
  EXPECT_EQ(*status, 0);
}

// SIGTERM from outside (a session ending, a kill) ends the program as usual.
TEST_F(SdlRun, SigtermEndsTheProgram) {
  ProgramProcess program(TESSARYW_PATH, SdlEnvironment(server_->Name()));
  ASSERT_NE(WaitForWindow(program, "Tessary (Windows Version)"), 0u) << "no main window appeared";
  program.Signal(SIGTERM);
  const std::optional<int> status = program.WaitForEnd(kGenerousWait);
  ASSERT_TRUE(status) << "the program went on after SIGTERM";
  EXPECT_EQ(*status, 128 + SIGTERM);
}

}  // namespace
}  // namespace tessaryw_test
