// One run of tessaryd in a window on a virtual X server, ended with Escape
// typed into the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
// After gtest: the X headers define macros such as None and Bool.
#include "virtual_x_server.h"
#include <X11/keysym.h>

namespace tessaryd_test {
namespace {

using namespace tessary_testing;

void TypeKey(Display* display, Window window, KeySym key) {
  SendKey(display, window, key, true, 0);
  SendKey(display, window, key, false, 0);
  XFlush(display);
}

TEST(TessarydWindow, RunsInAWindowAndEndsWithEscape) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualXServer server(xvfb, "1280x1024x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  WindowWatch watch(server.Name());
  ASSERT_NE(watch.display(), nullptr);

  // On a terminal as well: detection must still choose the window first.
  TerminalRun run(120, 40,
                  {{"DISPLAY", server.Name()},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"TESSARY_GRAPHICS", std::nullopt},
                   {"BGIDIR", std::nullopt}},
                  {}, TerminalRun::Pictures::kThroughFifo);
  // The window is on the screen before the program is ready for keys; its
  // first picture comes when the program waits for one.
  ASSERT_FALSE(run.WaitForPicture().empty()) << "no picture; output: " << run.Output();
  Window window = 0;
  watch.WaitUntil(
      [&] {
        const std::vector<Window> found = ViewableWindows(watch.display(), "tessaryd");
        if (!found.empty()) window = found[0];
        return window != 0 || run.HasEnded();
      },
      run.EndFd());
  ASSERT_NE(window, 0u) << "no window appeared; output: " << run.Output();
  TypeKey(watch.display(), window, XK_Escape);

  Outcome end;
  ASSERT_TRUE(run.WaitForEnd(end)) << "Escape in the window did not end the program";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0) << end.out;
  EXPECT_NE(end.out.find("There are 482 quadcodes in the region."), std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("\x1b[?1049h"), std::string::npos) << "not drawn in the terminal";
}

}  // namespace
}  // namespace tessaryd_test
