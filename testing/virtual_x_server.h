// Test support for runs of the real programs in a window: a virtual X
// server of the test's own, a watch on its top-level windows that waits for
// X events instead of looking again and again, and typing into windows.
#ifndef TESSARY_TESTING_VIRTUAL_X_SERVER_H_
#define TESSARY_TESTING_VIRTUAL_X_SERVER_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "program_process.h"

// After the standard headers: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace tessary::test_support {

// Generous: a machine busy with other work may take this long to start a
// server or a program; a wait that succeeds returns as soon as it can.
constexpr std::chrono::seconds kGenerousWait{60};

// The full path of an executable found on PATH, or empty.
std::string FindOnPath(const std::string& program);

// Xvfb on a display number it picks itself. The constructor returns once
// the server has written that number to the pipe given by -displayfd, which
// it does when it accepts clients. Ended with SIGTERM when this goes, so it
// removes its lock file and socket. Its output goes to /dev/null, so nothing
// of it holds the test's output open.
class VirtualXServer {
 public:
  VirtualXServer(const std::string& xvfb, const std::string& screen);
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  // ":N", or empty when the server did not come up in time.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Opens the display with errors ignored: a window found a moment ago may be
// gone by the time a key is sent to it, and Xlib's default answer to that
// is to end the test process.
Display* OpenDisplayIgnoringErrors(const std::string& name);

// A connection that follows the server's top-level windows: every window
// created on the root is watched for title changes, and chosen windows for
// drawing (the DAMAGE extension). X errors are ignored: a window found a
// moment ago may be gone by the time a key is sent to it, and Xlib's
// default answer to that is to end the test process.
class WindowWatch {
 public:
  explicit WindowWatch(const std::string& display_name);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Null when the display could not be opened.
  Display* display() const { return display_; }

  // Reports drawing into the window as events, so that WaitUntil looks
  // again at what it shows.
  void WatchDrawing(Window window);

  // Checks `ready` now and again after every batch of X events, and when
  // `also_fd` (if not -1: a process's pidfd, say) becomes readable. True
  // once `ready` holds; false when `timeout` passed first.
  bool WaitUntil(const std::function<bool()>& ready, int also_fd = -1,
                 std::chrono::milliseconds timeout = kGenerousWait);

 private:
  void HandlePendingEvents();

  Display* display_ = nullptr;
  int damage_event_base_ = -1;
};

// True when the window shows at least `count` black pixels.
bool ShowsBlackPixels(Display* display, Window window, int count);

// Viewable top-level windows with this title.
std::vector<Window> ViewableWindows(Display* display, const char* title);

// Sends one key press or release (keysym, modifier state) to the window.
void SendKey(Display* display, Window window, KeySym key, bool press, unsigned int state);

}  // namespace tessary::test_support

#endif  // TESSARY_TESTING_VIRTUAL_X_SERVER_H_
