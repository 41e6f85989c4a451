// One run of tessaryd in a window on a virtual X server, ended with Escape
// typed into the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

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
  Display* display = OpenDisplayIgnoringErrors(server.Name());
  ASSERT_NE(display, nullptr);

  // Under LeakSanitizer the run would fail on what libdbus, loaded by SDL,
  // keeps until exit; that is not this program's to free.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = std::string(asan ? asan : "") + ":detect_leaks=0";
  // On a terminal as well: detection must still choose the window first.
  TerminalRun run(120, 40,
                  {{"DISPLAY", server.Name()},
                   {"ASAN_OPTIONS", asan_options},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"TESSARY_GRAPHICS", std::nullopt},
                   {"TESSARY_GRAPHICS_DUMP", std::nullopt},
                   {"BGIDIR", std::nullopt}});
  Window window = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!window && std::chrono::steady_clock::now() < deadline) {
    run.WaitQuiet(20, 100);
    const std::vector<Window> found = ViewableWindows(display, "tessaryd");
    if (!found.empty()) window = found[0];
  }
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

}  // namespace
}  // namespace tessaryd_test
