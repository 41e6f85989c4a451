// Runs of tessaryd in a window on a virtual X server: the window shows the
// program's picture and is ended with Escape typed into it; stopped with
// Ctrl+Z in the terminal and taken to the foreground again; and ended by
// the server going away.
#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
// After gtest: the X headers define macros such as None and Bool.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include "screen_watch.h"
#include "virtual_x_server.h"

namespace tessary::test_support {
namespace {

using namespace tessary::test_support;

void TypeKey(Display* display, Window window, KeySym key) {
  SendKey(display, window, key, true, 0);
  SendKey(display, window, key, false, 0);
  XFlush(display);
}

// tessaryd with the default drivers (none forced by a setting, SDL's
// included) on the server, on a terminal as well: detection must still
// choose the window first. Its pictures come through a FIFO.
std::unique_ptr<TerminalRun> StartOn(const std::string& display,
                                     TerminalRun::Shell shell = TerminalRun::Shell::kNone) {
  return std::make_unique<TerminalRun>(120, 40,
                                       EnvChanges{{"DISPLAY", display},
                                                  {"WAYLAND_DISPLAY", std::nullopt},
                                                  {"SDL_VIDEODRIVER", std::nullopt},
                                                  {"TESSARY_GRAPHICS", std::nullopt},
                                                  {"BGIDIR", std::nullopt}},
                                       std::vector<std::string>{},
                                       TerminalRun::Pictures::kThroughFifo, shell);
}

// The program's window once the program waits for a key, 0 when none came;
// `picture` gets the program's first picture. The window is on the screen
// before the program is ready for keys; its first picture comes when the
// program waits for one.
Window WaitForWindow(WindowWatch& watch, TerminalRun& run, std::string& picture) {
  picture = run.WaitForPicture();
  if (picture.empty()) return 0;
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

constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr unsigned long kWhite = 0xFFFFFF, kBlack = 0x000000;

// A pixel of the program's screen, as 0xRRGGBB, from its binary PPM picture.
unsigned long PicturePixel(const std::string& ppm, int x, int y) {
  std::size_t pixels = 0;
  for (int line = 0; line < 3; ++line) pixels = ppm.find('\n', pixels) + 1;
  const std::size_t at = pixels + 3 * (static_cast<std::size_t>(y) * kScreenWidth + x);
  const auto byte = [&](std::size_t k) { return static_cast<unsigned long>(ppm[at + k] & 0xFF); };
  return byte(0) << 16 | byte(1) << 8 | byte(2);
}

// What the window shows, read back from the X server: each pixel of the
// program's 640 x 480 screen is a square of whole screen pixels.
class WindowPicture {
 public:
  WindowPicture(Display* display, Window window) {
    const ScreenArea area = AreaOf(display, window);
    scale_ = area.width / kScreenWidth;
    if (scale_ < 1 || area.width != scale_ * kScreenWidth || area.height != scale_ * kScreenHeight)
      return;
    image_ = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                       static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                       AllPlanes, ZPixmap);
  }
  ~WindowPicture() {
    if (image_) XDestroyImage(image_);
  }
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  // The middle of the square that shows the program's pixel (x, y).
  unsigned long Pixel(int x, int y) const {
    if (!image_) return ~0ul;
    return XGetPixel(image_, x * scale_ + scale_ / 2, y * scale_ + scale_ / 2) & kWhite;
  }
  // True when every pixel shows the picture's colour.
  bool Shows(const std::string& ppm) const {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (Pixel(x, y) != PicturePixel(ppm, x, y)) return false;
    return true;
  }

 private:
  int scale_ = 0;
  XImage* image_ = nullptr;
};

// Points of the program's screen whose colour is known: the membership box
// in the top-left corner (the cursor starts on a cell of the region, so it
// is full) and the margin left of the drawing.
struct NamedPoint {
  const char* name;
  int x, y;
  unsigned long rgb;
};
constexpr NamedPoint kNamedPoints[] = {{"inside the full membership box", 4, 4, kWhite},
                                       {"left margin", 50, 240, kBlack}};

TEST(TessarydWindow, RunsInAWindowAndEndsWithEscape) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualXServer server(xvfb, "1280x1024x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  WindowWatch watch(server.Name());
  ASSERT_NE(watch.display(), nullptr);

  std::unique_ptr<TerminalRun> run = StartOn(server.Name());
  std::string picture;
  const Window window = WaitForWindow(watch, *run, picture);
  ASSERT_NE(window, 0u) << "no window appeared; output: " << run->Output();
  // The window shows the program's picture, pixel for pixel, once the
  // server has drawn it.
  watch.WatchDrawing(window);
  const bool shown = watch.WaitUntil(
      [&] { return WindowPicture(watch.display(), window).Shows(picture); }, run->EndFd());
  EXPECT_TRUE(shown) << "the window does not show the program's picture";
  const WindowPicture shows(watch.display(), window);
  for (const NamedPoint& point : kNamedPoints) {
    EXPECT_EQ(PicturePixel(picture, point.x, point.y), point.rgb) << point.name;
    EXPECT_EQ(shows.Pixel(point.x, point.y), point.rgb) << point.name;
  }
  TypeKey(watch.display(), window, XK_Escape);

  Outcome end;
  ASSERT_TRUE(run->WaitForEnd(end)) << "Escape in the window did not end the program";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0) << end.out;
  EXPECT_NE(end.out.find("There are 482 quadcodes in the region."), std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("\x1b[?1049h"), std::string::npos) << "not drawn in the terminal";
}

bool SameKeyHandling(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag;
}

// Ctrl+Z typed in the terminal while the window is up: the terminal is
// handed back as it was found for as long as the program is stopped; after
// `fg` the program takes it again, shows its picture afresh and answers
// keys in its window.
TEST(TessarydWindow, StoppedProgramHandsTheTerminalBack) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualXServer server(xvfb, "1280x1024x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  WindowWatch watch(server.Name());
  ASSERT_NE(watch.display(), nullptr);

  std::unique_ptr<TerminalRun> job = StartOn(server.Name(), TerminalRun::Shell::kJobControl);
  std::string picture;
  const Window window = WaitForWindow(watch, *job, picture);
  ASSERT_NE(window, 0u) << "no window appeared; output: " << job->Output();
  job->Type("\x1a");  // Ctrl+Z
  ASSERT_TRUE(job->WaitForStop()) << "Ctrl+Z did not stop the program";
  EXPECT_TRUE(SameKeyHandling(job->InitialSettings(), job->Settings()))
      << "the terminal is not handed back while the program is stopped";

  job->Foreground();
  const std::string again = job->WaitForPicture();
  ASSERT_FALSE(again.empty()) << "the picture was not shown afresh";
  EXPECT_EQ(again, picture);
  EXPECT_EQ(job->Settings().c_lflag & (ICANON | ECHO), 0u) << "keys without echo again";
  watch.WatchDrawing(window);
  EXPECT_TRUE(watch.WaitUntil([&] { return WindowPicture(watch.display(), window).Shows(again); },
                              job->EndFd()));
  TypeKey(watch.display(), window, XK_Escape);

  Outcome end;
  ASSERT_TRUE(job->WaitForEnd(end)) << "Escape in the window did not end the program";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0) << end.out;
  EXPECT_NE(end.out.find("There are 482 quadcodes in the region."), std::string::npos) << end.out;
  EXPECT_TRUE(SameKeyHandling(job->InitialSettings(), job->Settings()));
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
  std::string picture;
  ASSERT_NE(WaitForWindow(*watch, *run, picture), 0u)
      << "no window appeared; output: " << run->Output();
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
  EXPECT_TRUE(SameKeyHandling(run->InitialSettings(), run->Settings()));
}

}  // namespace
}  // namespace tessary::test_support
