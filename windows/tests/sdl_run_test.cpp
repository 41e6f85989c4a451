// One run of the real TessaryW on the SDL2 backend under a virtual X server
// of its own: the window appears, the build ends, Alt+x asks the exit
// question and Enter answers OK, which ends the program with status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// After gtest: the X headers define macros such as None and Bool.
#include <X11/keysym.h>
#include "virtual_x_server.h"

namespace tessaryw_test {
namespace {

using namespace tessary_testing;
using Clock = std::chrono::steady_clock;

// The program, started with its own environment; killed if still running
// when this goes.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& path, const std::string& display) {
    pid_ = fork();
    if (pid_ == 0) {
      DieWithParent();
      // Under LeakSanitizer the run would fail on what libdbus and the X
      // libraries that SDL loads keep until exit; they are not ours to free.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("TESSARY_WINDOWING", "sdl", 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      unsetenv("WAYLAND_DISPLAY");
      execl(path.c_str(), "TessaryW", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Signal(int signal_number) { kill(pid_, signal_number); }
  // The exit status once the program has ended, polled; 128 + the signal
  // when a signal ended it.
  std::optional<int> Ended() {
    if (ended_) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

void TypeAltX(Display* display, Window window) {
  SendKey(display, window, XK_Alt_L, true, 0);
  SendKey(display, window, XK_x, true, Mod1Mask);
  SendKey(display, window, XK_x, false, Mod1Mask);
  SendKey(display, window, XK_Alt_L, false, Mod1Mask);
  XFlush(display);
}

void TypeEnter(Display* display, Window window) {
  SendKey(display, window, XK_Return, true, 0);
  SendKey(display, window, XK_Return, false, 0);
  XFlush(display);
}

// Polls `ready` every 100 ms until it holds or `seconds` have passed.
template <typename Ready>
bool WaitUntil(Ready ready, int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A virtual X server of the test's own and a connection to it.
class SdlRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<VirtualXServer>(xvfb, "1024x768x24");
    ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
    display_ = OpenDisplayIgnoringErrors(server_->Name());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // The program's main window once it is on the screen, or 0 when it did
  // not come or the program ended first.
  Window WaitForMainWindow(ProgramProcess& program) {
    Window main_window = 0;
    WaitUntil(
        [&] {
          auto found = ViewableWindows(display_, "Tessary (Windows Version)");
          if (!found.empty()) main_window = found[0];
          return main_window != 0 || program.Ended();
        },
        30);
    return main_window;
  }

  std::unique_ptr<VirtualXServer> server_;
  Display* display_ = nullptr;
};

TEST_F(SdlRun, WindowAppearsAndAltXThenEnterEndsWithZero) {
  ProgramProcess program(TESSARYW_PATH, server_->Name());
  const Window main_window = WaitForMainWindow(program);
  ASSERT_NE(main_window, 0u) << "no main window appeared";
  ASSERT_FALSE(program.Ended()) << "the program ended by itself, status " << *program.Ended();

  // The build dialog and the exit question are both called "TessaryW": wait
  // until the region is drawn and the dialog has gone, then press Alt+x
  // until the question is up.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return program.Ended() || (ShowsBlackPixels(display_, main_window, 1000) &&
                                   ViewableWindows(display_, "TessaryW").empty());
      },
      60))
      << "the region was not drawn, or the build dialog stayed";
  ASSERT_FALSE(program.Ended()) << "the program ended during the build";
  Window question = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        TypeAltX(display_, main_window);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto found = ViewableWindows(display_, "TessaryW");
        if (!found.empty()) question = found[0];
        return question != 0 || program.Ended();
      },
      30))
      << "Alt+x brought no exit question";
  ASSERT_FALSE(program.Ended()) << "ended before the question was answered";

  ASSERT_TRUE(WaitUntil(
      [&] {
        TypeEnter(display_, question);
        return WaitUntil([&] { return program.Ended().has_value(); }, 2);
      },
      30))
      << "Enter on the exit question did not end the program";
  EXPECT_EQ(*program.Ended(), 0);
}

// SIGTERM from outside (a session ending, a kill) ends the program as usual.
TEST_F(SdlRun, SigtermEndsTheProgram) {
  ProgramProcess program(TESSARYW_PATH, server_->Name());
  ASSERT_NE(WaitForMainWindow(program), 0u) << "no main window appeared";
  program.Signal(SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return program.Ended().has_value(); }, 20))
      << "the program went on after SIGTERM";
  EXPECT_EQ(program.Ended().value_or(-1), 128 + SIGTERM);
}

}  // namespace
}  // namespace tessaryw_test
