#include "virtual_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include <X11/Xutil.h>

namespace tessary_testing {
namespace {

constexpr int kStartLimitMs = 60000;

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
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent();
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes its display number once it accepts clients (a loaded
  // machine can take a while), and then a newline in a second write: the
  // pipe stays open until that has come, as Xvfb ends when it cannot write.
  std::string text;
  char bytes[16];
  pollfd ready{fds[0], POLLIN, 0};
  while (text.find('\n') == std::string::npos && poll(&ready, 1, kStartLimitMs) > 0) {
    const ssize_t count = read(fds[0], bytes, sizeof bytes);
    if (count <= 0) break;
    text.append(bytes, static_cast<size_t>(count));
  }
  if (text.find('\n') != std::string::npos) name_ = ":" + text.substr(0, text.find('\n'));
  close(fds[0]);
}

VirtualXServer::~VirtualXServer() {
  if (pid_ > 0) {
    // SIGTERM, so that the server removes its lock file and socket.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Display* OpenDisplayIgnoringErrors(const std::string& name) {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return XOpenDisplay(name.c_str());
}

bool ShowsBlackPixels(Display* display, Window window, int count) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  int black = 0;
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
  event.keycode = XKeysymToKeycode(display, key);
  event.state = state;
  event.type = press ? KeyPress : KeyRelease;
  XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask,
             reinterpret_cast<XEvent*>(&event));
}

}  // namespace tessary_testing
