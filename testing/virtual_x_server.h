// Test support for runs of the real programs in a window: a virtual X
// server of the test's own, and finding and typing into the program's
// top-level windows through Xlib.
#ifndef TESSARY_TESTING_VIRTUAL_X_SERVER_H_
#define TESSARY_TESTING_VIRTUAL_X_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "program_process.h"

// After the standard headers: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace tessary_testing {

// The full path of an executable found on PATH, or empty.
std::string FindOnPath(const std::string& program);

// Xvfb on a display number it picks itself, killed when this goes. Its
// output goes to /dev/null, so nothing of it holds the test's output open.
class VirtualXServer {
 public:
  VirtualXServer(const std::string& xvfb, const std::string& screen);
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  // ":N", or empty when the server did not come up within a minute.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Opens the display with errors ignored: a window found a moment ago may be
// gone by the time a key is sent to it, and Xlib's default answer to that
// is to end the test process.
Display* OpenDisplayIgnoringErrors(const std::string& name);

// True when the window shows at least `count` black pixels.
bool ShowsBlackPixels(Display* display, Window window, int count);

// Viewable top-level windows with this title.
std::vector<Window> ViewableWindows(Display* display, const char* title);

// Sends one key press or release (keysym, modifier state) to the window.
void SendKey(Display* display, Window window, KeySym key, bool press, unsigned int state);

}  // namespace tessary_testing

#endif  // TESSARY_TESTING_VIRTUAL_X_SERVER_H_
