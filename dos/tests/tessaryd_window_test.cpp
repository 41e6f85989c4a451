// One run of tessaryd in a window on a virtual X server, ended with Escape
// typed into the window.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "child_process.h"
// After gtest: the X headers define macros such as None and Bool.
#include <X11/keysym.h>
#include "virtual_x_server.h"

namespace tessaryd_test {
namespace {

using namespace tessary_testing;

void TypeKey(Display* display, Window window, KeySym key) {
  SendKey(display, window, key, true, 0);
  SendKey(display, window, key, false, 0);
  XFlush(display);
}

// The environment of a run on the server, with the default drivers.
EnvChanges WindowEnv(const std::string& display) {
  return {{"DISPLAY", display},
          {"ASAN_OPTIONS", AsanOptionsForDisplayRuns()},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"TESSARY_GRAPHICS", std::nullopt},
          {"TESSARY_GRAPHICS_DUMP", std::nullopt},
          {"BGIDIR", std::nullopt}};
}

// Waits for the program's window; 0 when none appeared.
Window WaitForWindow(Display* display, TerminalRun& run) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    run.WaitQuiet(20, 100);
    const std::vector<Window> found = ViewableWindows(display, "tessaryd");
    if (!found.empty()) return found[0];
  }
  return 0;
}

TEST(TessarydWindow, RunsInAWindowAndEndsWithEscape) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualXServer server(xvfb, "1280x1024x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  Display* display = OpenDisplayIgnoringErrors(server.Name());
  ASSERT_NE(display, nullptr);

  // On a terminal as well: detection must still choose the window first.
  TerminalRun run(120, 40, WindowEnv(server.Name()));
  Window window = WaitForWindow(display, run);
  ASSERT_NE(window, 0u) << "no window appeared; output: " << run.Output();
  TypeKey(display, window, XK_Escape);

  Outcome end;
  ASSERT_TRUE(run.WaitForEnd(end)) << "Escape in the window did not end the program";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0) << end.out;
  EXPECT_NE(end.out.find("There are 482 quadcodes in the region."), std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("\x1b[?1049h"), std::string::npos) << "not drawn in the terminal";
  XCloseDisplay(display);
}

// The X server goes away while the window is up: one line says so, the
// terminal is as it was, and the status is not 0.
TEST(TessarydWindow, LostServerEndsTheProgramCleanly) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::optional<VirtualXServer> server(std::in_place, xvfb, "1280x1024x24");
  const std::string name = server->Name();
  ASSERT_FALSE(name.empty()) << "Xvfb did not start";
  Display* display = OpenDisplayIgnoringErrors(name);
  ASSERT_NE(display, nullptr);
  TerminalRun run(120, 40, WindowEnv(name));
  termios before{};
  ASSERT_EQ(tcgetattr(run.SlaveFd(), &before), 0);
  ASSERT_NE(WaitForWindow(display, run), 0u) << "no window appeared; output: " << run.Output();
  XCloseDisplay(display);
  server.reset();

  Outcome end;
  ASSERT_TRUE(run.WaitForEnd(end)) << "the program did not end; output: " << run.Output();
  EXPECT_TRUE(end.exited) << "signal " << end.signal_number;
  EXPECT_EQ(end.exit_status, 1);
  const std::string message = "Graph Error: the connection to the display " + name + " was lost";
  const std::size_t at = end.out.find(message);
  EXPECT_NE(at, std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("Graph Error", at + 1), std::string::npos) << "said once: " << end.out;
  EXPECT_EQ(end.out.find("XIO"), std::string::npos) << "one message only: " << end.out;
  EXPECT_EQ(end.out.find("There are"), std::string::npos) << end.out;
  termios after{};
  ASSERT_EQ(tcgetattr(run.SlaveFd(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

}  // namespace
}  // namespace tessaryd_test
