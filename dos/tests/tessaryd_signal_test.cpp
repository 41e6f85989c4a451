// tessaryd ended by SIGINT (Ctrl+C) or SIGTERM while its build is under way.
// The build takes well under a millisecond, so the test holds it up: the
// program's output goes to a pipe that is full but for a few bytes, and the
// progress line of the second row blocks inside the build hook, after the
// hook has put the terminal into key mode. The terminal must come back as it
// was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kPipeBytes = 4096;
// "Building quadcode region (press Escape to Abort)\n" and one progress line
// fit; the next progress line does not.
constexpr int kFreeBytes = 64;

class HeldBuild {
 public:
  HeldBuild() {
    winsize size{40, 120, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    int out[2];
    if (pipe(out) != 0) return;
    fcntl(out[1], F_SETPIPE_SZ, kPipeBytes);
    const std::string filler(static_cast<size_t>(fcntl(out[1], F_GETPIPE_SZ) - kFreeBytes), '.');
    if (write(out[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) return;
    out_ = out[0];
    child_ = fork();
    if (child_ == 0) StartProgram(out[1]);
    close(out[1]);
  }

  ~HeldBuild() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_, out_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Waits until the program has put the terminal into key mode and then
  // a little longer, so that it sits in the blocked write.
  bool WaitForKeyMode() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      termios now{};
      if (tcgetattr(slave_, &now) == 0 && (now.c_lflag & ICANON) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void TypeCtrlC() { (void)!write(master_, "\x03", 1); }
  // As when the output goes to `head`, which has read what it wanted.
  void CloseOutput() {
    close(out_);
    out_ = -1;
  }
  void Terminate() { kill(child_, SIGTERM); }

  // Reads the program's output to its end and waits for the program.
  // Returns the signal that ended it, or 0 when it exited.
  int WaitForEnd() {
    char buffer[4096];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0)
      output_.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(child_, &status, 0);
    ended_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  const termios& Before() const { return before_; }
  termios Now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const std::string& Output() const { return output_; }

 private:
  [[noreturn]] void StartProgram(int out) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(out, 1);
    dup2(slave_, 2);
    for (int fd : {master_, slave_, out, out_}) close(fd);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TESSARY_GRAPHICS");
    unsetenv("BGIDIR");
    setenv("TERM", "xterm", 1);
    execl(TESSARYD_PATH, "tessaryd", static_cast<char*>(nullptr));
    _exit(127);
  }

  int master_ = -1, slave_ = -1, out_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  termios before_{};
  std::string output_;
};

void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  for (int k = 0; k < NCCS; ++k) EXPECT_EQ(before.c_cc[k], after.c_cc[k]) << "c_cc[" << k << "]";
}

TEST(TessarydSignals, DuringTheBuildTheTerminalIsRestored) {
  struct Case {
    const char* name;
    int signal_number;
  };
  for (const Case& c : {Case{"ctrl-c", SIGINT}, Case{"sigterm", SIGTERM}}) {
    SCOPED_TRACE(c.name);
    HeldBuild run;
    ASSERT_TRUE(run.WaitForKeyMode()) << "the build never reached its hook";
    if (c.signal_number == SIGINT) {
      run.TypeCtrlC();
    } else {
      run.Terminate();
    }
    EXPECT_EQ(run.WaitForEnd(), c.signal_number);
    EXPECT_NE(run.Output().find("% Complete"), std::string::npos);
    EXPECT_EQ(run.Output().find("100% Complete"), std::string::npos) << "the build was not held up";
    ExpectSameSettings(run.Before(), run.Now());
  }
}

// The output piped into a program that stops reading, such as `head`: the
// next progress line meets a closed pipe, and SIGPIPE ends the program.
TEST(TessarydSignals, ClosedOutputDuringTheBuildRestoresTheTerminal) {
  HeldBuild run;
  ASSERT_TRUE(run.WaitForKeyMode()) << "the build never reached its hook";
  run.CloseOutput();
  EXPECT_EQ(run.WaitForEnd(), SIGPIPE);
  ExpectSameSettings(run.Before(), run.Now());
}

}  // namespace
