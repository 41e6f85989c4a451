/*
 * Drives the real program on an X server made for each test: input goes in as synthetic X events,
 * and the result is read back as pixels of the root window. SetUp provides the server and the
 * connection, then StartProgram sets up the screen and the watch before it starts the process. The
 * waits all go through that watch and stop early when the program ends. WaitForDrawnRegion has to
 * succeed before the client area or a grid cell is asked for, because it finds the main window and
 * measures its menu bar.
 */
#include "x_run.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace tessary {
namespace {

using tessary::test_support::EnvironmentChange;

// The client area that the main window gets at its default size.
constexpr int kDefaultClientHeight = 480;
// Logical units along each side of the drawing, and per grid unit.
constexpr int kDrawingUnits = 1024;
// 1024 / 8 gives 128 rows and columns.
constexpr int kUnitsPerCell = 8;
// Neither kScreenBlack nor kScreenWhite, so ColoursIn counts bare screen as other.
constexpr unsigned long kScreenGrey = 0x808080;
// Three pixels in from the last column and row of the 1024 x 768 screen.
constexpr ScreenPoint kPointerCorner{1020, 764};

}  // namespace

void TessaryWOnX::SetUp() {
  const std::string xvfb = tessary::test_support::FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  server_ = std::make_unique<tessary::test_support::VirtualXServer>(xvfb, "1024x768x24");
  ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
  display_ = tessary::test_support::OpenDisplayIgnoringErrors(server_->Name());
  ASSERT_NE(display_, nullptr);
}

// GoogleTest calls this after a skipped or failed SetUp too, hence the null check. The program and
// the watch go before the connection that the watch was given is closed; the server goes last,
// with the fixture.
void TessaryWOnX::TearDown() {
  program_.reset();
  watch_.reset();
  if (display_ != nullptr) XCloseDisplay(display_);
}

void TessaryWOnX::StartProgram(bool manage_windows, ScreenWatch::BeforeMap before_map) {
  // Where no window is the screen shows mid grey, which no drawing of the
  // program's main window has; the pointer waits in a corner, away from all
  // windows, so that no mouse passes over them.
  const Window root = DefaultRootWindow(display_);
  XSetWindowBackground(display_, root, kScreenGrey);
  // A new background attribute does not repaint what is already on the screen; clearing does.
  XClearWindow(display_, root);
  XWarpPointer(display_, 0, root, 0, 0, 0, 0, kPointerCorner.x, kPointerCorner.y);
  // In place before the program starts, so that its very first window is already watched.
  watch_ = std::make_unique<ScreenWatch>(display_, manage_windows, std::move(before_map));
  ASSERT_TRUE(watch_->Usable()) << "the X server lacks DAMAGE, or its windows are managed";
  ASSERT_TRUE(watch_->FollowCursor()) << "the X server lacks XFIXES";
  // DISPLAY names the test's own server. The entries without a value are settings that could
  // otherwise steer the program to another driver.
  const std::vector<EnvironmentChange> environment = {{"DISPLAY", server_->Name()},
                                                      {"WAYLAND_DISPLAY", std::nullopt},
                                                      {"TESSARY_WINDOWING", std::nullopt},
                                                      {"SDL_VIDEODRIVER", std::nullopt}};
  program_ = std::make_unique<tessary::test_support::ProgramProcess>(TESSARYW_PATH, environment);
}

bool TessaryWOnX::WaitUntil(const std::function<bool()>& ready) {
  // Nothing more comes once the program has ended. The answer is the one
  // that ended the wait: asked again, a passing state might be gone.
  bool answer = false;
  watch_->WaitUntil(
      [&] {
        // Asked before the check for the program's end, so a state that holds at that moment still
        // counts.
        answer = ready();
        return answer || program_->Ended().has_value();
      },
      kScreenLimit, program_->EndNotice());
  return answer;
}

// The wait also stops when the program ends, so the window found is the answer and not the result
// of the wait. With several matches the first one is taken.
Window TessaryWOnX::WaitForWindow(const char* title) {
  Window found = 0;
  WaitUntil([&] {
    const std::vector<Window> windows = tessary::test_support::ViewableWindows(display_, title);
    if (!windows.empty()) found = windows.front();
    return found != 0 || program_->Ended().has_value();
  });
  return found;
}

// Also true when no such window has appeared yet, so wait for the window first.
bool TessaryWOnX::WaitUntilGone(const char* title) {
  return WaitUntil([&] { return tessary::test_support::ViewableWindows(display_, title).empty(); });
}

bool TessaryWOnX::WaitForDrawnRegion() {
  main_window_ = WaitForWindow(kMainTitle);
  if (main_window_ == 0) return false;
  // Holds only while the window has its default size, so it is measured once here, before a test
  // resizes anything. A window 500 pixels high would give a bar of 20.
  menu_bar_height_ =
      tessary::test_support::AreaOf(display_, main_window_).height - kDefaultClientHeight;
  // The program's end stops the wait as well, and the last check turns that case into false.
  return WaitUntil([&] {
           return program_->Ended().has_value() ||
                  (tessary::test_support::ViewableWindows(display_, kProgramTitle).empty() &&
                   ShowsTheRegion());
         }) &&
         !program_->Ended();
}

ScreenArea TessaryWOnX::ClientArea() {
  ScreenArea area = tessary::test_support::AreaOf(display_, main_window_);
  area.y += menu_bar_height_;
  area.height -= menu_bar_height_;
  return area;
}

// Multiplies before dividing, as side / kDrawingUnits alone would be 0 in integers. With a 640 x
// 480 client area, cell {80, 80} lies (80 * 8 + 4) * 480 / 1024 = 301 pixels from its left and top
// edges.
ScreenPoint TessaryWOnX::PointOf(GridCell cell) {
  const ScreenArea client = ClientArea();
  const int side = std::min(client.width, client.height);
  const int half_cell = kUnitsPerCell / 2;
  return {client.x + (cell.column * kUnitsPerCell + half_cell) * side / kDrawingUnits,
          client.y + (cell.row * kUnitsPerCell + half_cell) * side / kDrawingUnits};
}

AreaColours TessaryWOnX::ColoursIn(const ScreenArea& area) {
  AreaColours colours;
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return colours;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      // Keeps the 24 colour bits, so anything above them cannot spoil the comparison.
      const unsigned long pixel = XGetPixel(image, x, y) & kScreenWhite;
      if (pixel == kScreenBlack)
        ++colours.black;
      else if (pixel == kScreenWhite)
        ++colours.white;
      else
        ++colours.other;
    }
  }
  XDestroyImage(image);
  return colours;
}

// Both points are needed: a blank white window would pass the second check alone, and an all black
// one the first.
bool TessaryWOnX::ShowsTheRegion() {
  return (tessary::test_support::ScreenPixel(display_, PointOf(kInsideRegion)) & kScreenWhite) ==
             kScreenBlack &&
         (tessary::test_support::ScreenPixel(display_, PointOf(kOutsideRegion)) & kScreenWhite) ==
             kScreenWhite;
}

// Xlib buffers requests, and nothing here waits for a reply, so the flush is what sends the events
// off.
void TessaryWOnX::SendKey(Window window, KeySym key) {
  tessary::test_support::SendKey(display_, window, key, true, 0);
  tessary::test_support::SendKey(display_, window, key, false, 0);
  XFlush(display_);
}

// An X event's state gives the modifiers as they were just before it. Alt's own press therefore
// carries none, while its release still carries Mod1Mask.
void TessaryWOnX::SendAltKey(Window window, KeySym key) {
  tessary::test_support::SendKey(display_, window, XK_Alt_L, true, 0);
  tessary::test_support::SendKey(display_, window, key, true, Mod1Mask);
  tessary::test_support::SendKey(display_, window, key, false, Mod1Mask);
  tessary::test_support::SendKey(display_, window, XK_Alt_L, false, Mod1Mask);
  XFlush(display_);
}

// The real pointer stays in its corner; the motion event only tells the window where the click
// will be. As with keys, the state is the one before the event, so only the release carries
// Button1Mask.
void TessaryWOnX::SendClick(Window window, int x, int y) {
  XEvent event{};
  event.xmotion = XMotionEvent{};
  event.xmotion.type = MotionNotify;
  event.xmotion.display = display_;
  event.xmotion.window = window;
  event.xmotion.root = DefaultRootWindow(display_);
  event.xmotion.x = x;
  event.xmotion.y = y;
  event.xmotion.same_screen = True;
  XSendEvent(display_, window, True, PointerMotionMask, &event);
  for (int type : {ButtonPress, ButtonRelease}) {
    event.xbutton = XButtonEvent{};
    event.xbutton.type = type;
    event.xbutton.display = display_;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display_);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    event.xbutton.same_screen = True;
    XSendEvent(display_, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               &event);
  }
  XFlush(display_);
}

// With an empty event mask the X server delivers the message to the client that created the
// window, whatever events it selected.
void TessaryWOnX::SendClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace tessary
