/*
 * Starts and ends a private Xvfb process and observes its windows through Xlib. The server's
 * display name leads to a WindowWatch, whose WaitUntil alternates between draining events, asking
 * the caller's condition and sleeping in poll. ShowsBlackPixels and ViewableWindows are queries
 * suited to such a condition, and SendKey supplies input. The X error handler set on opening a
 * display is shared by the whole process.
 */
#include "virtual_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "program_process.h"

namespace tessary::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what Xvfb writes to its -displayfd pipe: the display number and a
// newline, in two writes. The pipe stays open until the newline has come,
// since Xvfb gives up when the second write fails.
std::string ReadDisplayNumber(int fd) {
  // One deadline covers all the reads together, so output arriving in pieces cannot extend the
  // wait.
  const auto deadline = Clock::now() + kGenerousWait;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, MillisecondsUntil(deadline)) <= 0) return {};
    char bytes[16];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    // A count of 0 means that every write end is closed, as when the server exits early; the wait
    // then ends at once.
    if (count <= 0) return {};
    text.append(bytes, static_cast<std::size_t>(count));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

VirtualXServer::VirtualXServer(const std::string& xvfb, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // If fork fails, pid_ stays -1: the parent's path below reads end of file, the name stays empty
  // and the destructor has nothing to end. On Linux the death signal set in the child fires when
  // the forking thread ends, so that thread must outlive the use of the server.
  pid_ = fork();
  if (pid_ == 0) {
    // SIGTERM rather than SIGKILL: the server then removes its lock file
    // and socket, which other servers starting meanwhile would trip over.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // The descriptor stays open across execl under the same number, so the number can be passed as
    // text.
    std::string fd = std::to_string(fds[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and the buffered output copied
    // from the test process.
    _exit(127);
  }
  // Without this the parent would itself hold a write end, and a server that died would not show
  // as end of file.
  close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualXServer::~VirtualXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waiting lets the server finish its cleanup before the destructor returns, and leaves no
    // zombie.
    waitpid(pid_, nullptr, 0);
  }
}

Display* OpenDisplayIgnoringErrors(const std::string& name) {
  // Covers protocol errors only: a lost connection still ends the process through Xlib's separate
  // I/O error handler.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return XOpenDisplay(name.c_str());
}

WindowWatch::WindowWatch(const std::string& display_name) {
  display_ = OpenDisplayIgnoringErrors(display_name);
  if (display_ == nullptr) return;
  int damage_error_base = 0;
  if (!XDamageQueryExtension(display_, &damage_event_base_, &damage_error_base))
    damage_event_base_ = -1;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // Once the server has processed the selection, no window created after the constructor returns
  // is missed.
  XSync(display_, False);
}

WindowWatch::~WindowWatch() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void WindowWatch::WatchDrawing(Window window) {
  if (damage_event_base_ < 0) return;
  // An event comes only when the damage goes from empty to non-empty, so HandlePendingEvents has
  // to clear it each time.
  XDamageCreate(display_, window, XDamageReportNonEmpty);
  XSync(display_, False);
}

void WindowWatch::HandlePendingEvents() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == CreateNotify) {
      // A title set from now on sends an event; one set before is seen by
      // the check that follows every batch.
      XSelectInput(display_, event.xcreatewindow.window, PropertyChangeMask);
    } else if (damage_event_base_ >= 0 && event.type == damage_event_base_ + XDamageNotify) {
      // Acknowledged, so that the next drawing is reported again.
      XDamageSubtract(display_, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, 0, 0);
    }
  }
  // The new selections must be in force before the caller checks its condition; otherwise a title
  // set between the two would go unnoticed.
  XSync(display_, False);
}

bool WindowWatch::WaitUntil(const std::function<bool()>& ready, int also_fd,
                            std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    HandlePendingEvents();
    // Asked before the deadline is tested, so even a zero timeout gets one check, and a poll that
    // times out is followed by a last one.
    if (ready()) return true;
    if (MillisecondsUntil(deadline) == 0) return false;
    // Replies read while checking may have brought events along.
    if (XQLength(display_) > 0) continue;
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {also_fd, POLLIN, 0}};
    // The result is not needed: whatever ended the sleep, the loop drains and checks again. With
    // no also_fd the second entry is left out.
    poll(fds, also_fd < 0 ? 1 : 2, MillisecondsUntil(deadline));
  }
}

bool ShowsBlackPixels(Display* display, Window window, int count) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  // No image comes back when, for instance, the window has gone or is not viewable; that counts as
  // not black.
  if (image == nullptr) return false;
  int black = 0;
  // Both loops stop once enough pixels are found, so a mostly black window is decided early.
  for (int y = 0; y < attributes.height && black < count; ++y) {
    for (int x = 0; x < attributes.width && black < count; ++x) {
      if (XGetPixel(image, x, y) == 0) ++black;
    }
  }
  XDestroyImage(image);
  return black >= count;
}

std::vector<Window> ViewableWindows(Display* display, const char* title) {
  std::vector<Window> found;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned int k = 0; k < count; ++k) {
    char* name = nullptr;
    XWindowAttributes attributes;
    // A window may vanish between these calls; a failed call then just skips it.
    if (XFetchName(display, children[k], &name) && name && std::strcmp(name, title) == 0 &&
        XGetWindowAttributes(display, children[k], &attributes) &&
        attributes.map_state == IsViewable)
      found.push_back(children[k]);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

void SendKey(Display* display, Window window, KeySym key, bool press, unsigned int state) {
  XKeyEvent event{};
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.subwindow = 0;
  event.time = CurrentTime;
  event.same_screen = True;
  // Only the keycode and `state` travel, not the keysym, so a shifted symbol needs ShiftMask in
  // `state`.
  event.keycode = XKeysymToKeycode(display, key);
  event.state = state;
  event.type = press ? KeyPress : KeyRelease;
  // The event goes to the window whatever has the focus. It may sit in Xlib's output buffer until
  // a flush, which WaitUntil on the same connection brings about.
  XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask,
             reinterpret_cast<XEvent*>(&event));
}

}  // namespace tessary::test_support
