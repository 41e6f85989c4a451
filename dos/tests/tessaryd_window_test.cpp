// Runs of tessaryd in a window on a virtual X server: ended with Escape
// typed into the window, and ended by the server going away.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
// After gtest: the X headers define macros such as None and Bool.
#include <X11/keysym.h>
#include "virtual_x_server.h"

namespace tessary::test_support {
namespace {

using namespace tessary::test_support;

void TypeKey(Display* display, Window window, KeySym key) {
  SendKey(display, window, key, true, 0);
  SendKey(display, window, key, false, 0);
  XFlush(display);
}

// tessaryd with the default drivers on the server, on a terminal as well:
// detection must still choose the window first. Its pictures come through
// a FIFO.
std::unique_ptr<TerminalRun> StartOn(const std::string& display) {
  return std::make_unique<TerminalRun>(120, 40,
                                       EnvChanges{{"DISPLAY", display},
                                                  {"WAYLAND_DISPLAY", std::nullopt},
                                                  {"TESSARY_GRAPHICS", std::nullopt},
                                                  {"BGIDIR", std::nullopt}},
                                       std::vector<std::string>{},
                                       TerminalRun::Pictures::kThroughFifo);
}

// The program's window once the program waits for a key, 0 when none came.
// The window is on the screen before the program is ready for keys; its
// first picture comes when the program waits for one.
Window WaitForWindow(WindowWatch& watch, TerminalRun& run) {
  if (run.WaitForPicture().empty()) return 0;
  Window window = 0;
  watch.WaitUntil(
      [&] {
        const std::vector<Window> found = ViewableWindows(watch.display(), "tessaryd");
        if (!found.empty()) window = found[0];
        return window != 0 || run.HasEnded();
      },
      run.EndFd());
  return window;
}

TEST(TessarydWindow, RunsInAWindowAndEndsWithEscape) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualXServer server(xvfb, "1280x1024x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  WindowWatch watch(server.Name());
  ASSERT_NE(watch.display(), nullptr);

  std::unique_ptr<TerminalRun> run = StartOn(server.Name());
  const Window window = WaitForWindow(watch, *run);
  ASSERT_NE(window, 0u) << "no window appeared; output: " << run->Output();
  TypeKey(watch.display(), window, XK_Escape);

  Outcome end;
  ASSERT_TRUE(run->WaitForEnd(end)) << "Escape in the window did not end the program";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0) << end.out;
  EXPECT_NE(end.out.find("There are 482 quadcodes in the region."), std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("\x1b[?1049h"), std::string::npos) << "not drawn in the terminal";
}

// The X server goes away while the window is up: one line says so, the
// terminal is as it was, and the status is not 0.
TEST(TessarydWindow, LostServerEndsTheProgramCleanly) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::optional<VirtualXServer> server(std::in_place, xvfb, "1280x1024x24");
  const std::string name = server->Name();
  ASSERT_FALSE(name.empty()) << "Xvfb did not start";
  std::optional<WindowWatch> watch(std::in_place, name);
  ASSERT_NE(watch->display(), nullptr);
  std::unique_ptr<TerminalRun> run = StartOn(name);
  ASSERT_NE(WaitForWindow(*watch, *run), 0u) << "no window appeared; output: " << run->Output();
  watch.reset();
  server.reset();

  Outcome end;
  ASSERT_TRUE(run->WaitForEnd(end)) << "the program did not end; output: " << run->Output();
  EXPECT_TRUE(end.exited) << "signal " << end.signal_number;
  EXPECT_EQ(end.exit_status, 1);
  const std::string message = "Graph Error: the connection to the display " + name + " was lost";
  const std::size_t at = end.out.find(message);
  EXPECT_NE(at, std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("Graph Error", at + 1), std::string::npos) << "said once: " << end.out;
  EXPECT_EQ(end.out.find("XIO"), std::string::npos) << "one message only: " << end.out;
  EXPECT_EQ(end.out.find("There are"), std::string::npos) << end.out;
  const termios before = run->InitialSettings(), after = run->Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

}  // namespace
}  // namespace tessary::test_support
