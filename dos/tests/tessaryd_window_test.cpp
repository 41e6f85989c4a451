// One run of tessaryd in a window on a virtual X server, ended with Escape
// typed into the window.
#include <gtest/gtest.h>
// After gtest: the X headers define macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"

namespace tessaryd_test {
namespace {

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

// A virtual X server on a free display number, stopped at the end.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      // Nothing of the server's may hold the test's output open after it.
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    struct pollfd pfd = {fds[0], POLLIN, 0};
    char number[16] = {};
    if (poll(&pfd, 1, 60000) > 0 && read(fds[0], number, sizeof number - 1) > 0)
      name_ = ":" + std::string(number, std::strcspn(number, "\n"));
    close(fds[0]);
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The viewable top-level window called "tessaryd", or 0.
Window FindProgramWindow(Display* display) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int k = 0; k < count && !found; ++k) {
    char* title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[k], &title) && title && std::strcmp(title, "tessaryd") == 0 &&
        XGetWindowAttributes(display, children[k], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[k];
    if (title) XFree(title);
  }
  if (children) XFree(children);
  return found;
}

void TypeKey(Display* display, Window window, KeySym key) {
  XKeyEvent event{};
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.subwindow = None;
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = XKeysymToKeycode(display, key);
  for (int type : {KeyPress, KeyRelease}) {
    event.type = type;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
  }
  XFlush(display);
}

TEST(TessarydWindow, RunsInAWindowAndEndsWithEscape) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay server(xvfb);
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  Display* display = XOpenDisplay(server.Name().c_str());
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
    window = FindProgramWindow(display);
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
