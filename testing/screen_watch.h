// Test support for runs of the real programs in a window: waiting for what
// the X server shows, woken by its events instead of polling, and, when
// asked, the window manager's part, so that a test can act at the moment a
// program's window is about to appear.
#ifndef TESSARY_TESTING_SCREEN_WATCH_H_
#define TESSARY_TESTING_SCREEN_WATCH_H_

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// After the standard headers: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace tessary::test_support {

// A point on the screen, in pixels from its top-left corner.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The screen's pixel at a point as 0xRRGGBB (a 24-bit TrueColor screen).
unsigned long ScreenPixel(Display* display, ScreenPoint point);

// The window's client area on the screen: its origin and size.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  // The point at these fractions of the width and height.
  ScreenPoint At(double x_fraction, double y_fraction) const;
};
ScreenArea AreaOf(Display* display, Window window);

class ScreenWatch {
 public:
  // Runs for a top-level window that a program has asked to show, before it
  // is shown; the window's title is given.
  using BeforeMap = std::function<void(Window window, const std::string& title)>;

  // With `manage_windows` the watch is the display's window manager: the
  // requests to show, move and size top-level windows come to it, and it
  // grants each after `before_map` has run.
  explicit ScreenWatch(Display* display, bool manage_windows = false,
                       BeforeMap before_map = nullptr);
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // False when the server lacks the DAMAGE extension or another client
  // manages the windows already.
  bool Usable() const { return usable_; }

  // Asks `ready` now and again whenever something on the screen may have
  // changed (a window drawn into, shown, hidden, moved, sized, created or
  // destroyed), and when `also_wake_on` (a file descriptor, or -1) turns
  // readable, until it holds or `limit` has passed; its last answer.
  bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
                 int also_wake_on = -1);

  // Follows the cursor that the screen shows (the XFixes extension): from
  // now on every change of it is noted, with the serial number of the
  // cursor shown. False when the server lacks XFixes.
  bool FollowCursor();
  // The cursors shown since FollowCursor, oldest first, by serial number.
  const std::vector<unsigned long>& CursorsShown() const { return cursors_shown_; }
  // How many cursor changes had been noted when the window was first hidden
  // or destroyed; -1 while it is neither.
  int CursorsShownBeforeHidden(Window window) const;

 private:
  void Track(Window window);
  // Handles every event that has arrived.
  void HandleEvents();
  void Handle(const XEvent& event);
  void NoteHidden(Window window);
  std::string TitleOf(Window window);

  Display* display_;
  bool manage_windows_;
  BeforeMap before_map_;
  bool usable_ = false;
  int damage_event_base_ = 0;
  std::map<Window, Damage> damages_;
  int fixes_event_base_ = -1;
  std::vector<unsigned long> cursors_shown_;
  std::map<Window, int> cursors_shown_before_hidden_;
};

}  // namespace tessary::test_support

#endif  // TESSARY_TESTING_SCREEN_WATCH_H_
