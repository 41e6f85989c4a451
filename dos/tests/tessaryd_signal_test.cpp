// tessaryd on a terminal with its output in a pipe, as in `tessaryd | head`:
// ended by a signal while its build is under way, continued in the middle
// of a write, or run on where graphics cannot start. The terminal must come
// back as it was.
//
// The build takes well under a millisecond, so the test holds it up: the
// program's output goes to a one-page pipe that the test has filled so that
// the heading and two progress lines fit and the third does not. The first
// progress line comes before the build hook puts the terminal into key mode,
// the second after it; the test waits for the second to arrive, so the
// program is in key mode and about to block, and then sends the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "program_process.h"
#include "pseudo_terminal.h"

namespace {

using tessary::test_support::MillisecondsUntil;

constexpr int kPipeBytes = 4096;
constexpr int kTerminalColumns = 120;
constexpr int kTerminalRows = 40;
constexpr std::size_t kHeadingBytes =
    sizeof "Building quadcode region (press Escape to Abort)\n" - 1;
constexpr std::size_t kProgressLineBytes = sizeof "\r100% Complete" - 1;
constexpr std::size_t kLinesThatFit = 2;
constexpr auto kGenerousWait = std::chrono::seconds(60);

class HeldBuild {
 public:
  // With picture_fifo the program runs on to the end, on the memory driver,
  // writing its picture into that FIFO before it waits for a key.
  explicit HeldBuild(const std::string& picture_fifo = "") : picture_fifo_(picture_fifo) {
    before_ = terminal_.Settings();
    int out[2];
    if (pipe(out) != 0) return;
    fcntl(out[1], F_SETPIPE_SZ, kPipeBytes);
    pipe_bytes_ = static_cast<std::size_t>(fcntl(out[1], F_GETPIPE_SZ));
    // One write that fills the page but for the room the program may use;
    // the program's short writes are added to the same page.
    const std::string filler(pipe_bytes_ - kHeadingBytes - kLinesThatFit * kProgressLineBytes, '.');
    if (write(out[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) return;
    // Linux wakes an edge-triggered epoll waiter on every write to a pipe.
    // Watched before the program starts, so that no write goes unseen.
    writes_ = epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLET;
    epoll_ctl(writes_, EPOLL_CTL_ADD, out[0], &event);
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
    for (int fd : {out_, writes_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Waits until the program has filled the pipe: it has written the second
  // progress line, after switching the terminal to key mode, and blocks on
  // the third.
  bool WaitForFullPipe() {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    for (;;) {
      int queued = 0;
      if (ioctl(out_, FIONREAD, &queued) != 0) return false;
      if (static_cast<std::size_t>(queued) == pipe_bytes_) return true;
      if (MillisecondsUntil(deadline) == 0) return false;
      epoll_event event;
      epoll_wait(writes_, &event, 1, MillisecondsUntil(deadline));
    }
  }

  // After WaitForFullPipe: waits until the program sleeps in its write to
  // standard output, which the full pipe holds up (asleep, then in write: a
  // program preempted on its way out of the write before is in write too,
  // but not asleep). False if it is not there in time.
  bool WaitUntilBlockedInWrite() {
    const std::string writing_to_stdout = std::to_string(SYS_write) + " 0x1 ";
    return SpinUntil([&] {
      const std::string status = ProcFileLine("stat");
      const std::size_t name_end = status.rfind(')');
      const bool asleep = name_end != std::string::npos && status.compare(name_end, 3, ") S") == 0;
      return asleep && ProcFileLine("syscall").starts_with(writing_to_stdout);
    });
  }

  // Sends SIGCONT and waits until the program has taken it: its write has
  // then been interrupted, or restarted, while the pipe was still full.
  bool ContinueAndWaitForDelivery() {
    kill(child_, SIGCONT);
    const uint64_t continue_bit = uint64_t{1} << (SIGCONT - 1);
    return SpinUntil([&] {
      const std::string status = ProcFile("status");
      for (const char* pending : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
        const std::size_t at = status.find(pending);
        if (at == std::string::npos) return false;
        if (std::stoull(status.substr(at + std::strlen(pending)), nullptr, 16) & continue_bit)
          return false;
      }
      return true;
    });
  }

  void TypeCtrlC() { terminal_.Type("\x03"); }
  // As when the output goes to `head`, which has read what it wanted.
  void CloseOutput() {
    close(out_);
    out_ = -1;
  }
  void Terminate() { kill(child_, SIGTERM); }
  void TypeEscape() { terminal_.Type("\x1b"); }

  // Reads the program's output while waiting for a picture of `bytes` bytes
  // on fifo; false if it does not come in time.
  bool WaitForPicture(int fifo, std::size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    std::size_t received = 0;
    char buffer[65536];
    while (received < bytes && MillisecondsUntil(deadline) > 0) {
      pollfd fds[2] = {{out_, POLLIN, 0}, {fifo, POLLIN, 0}};
      if (poll(fds, 2, MillisecondsUntil(deadline)) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = read(fifo, buffer, std::min(sizeof buffer, bytes - received));
        if (n > 0) received += static_cast<std::size_t>(n);
      }
    }
    return received == bytes;
  }

  // Reads the program's output to its end and waits for the program.
  // Returns the signal that ended it, or 0 when it exited.
  int WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    char buffer[4096];
    while (out_ >= 0) {
      pollfd readable{out_, POLLIN, 0};
      if (poll(&readable, 1, MillisecondsUntil(deadline)) <= 0) break;
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    if (MillisecondsUntil(deadline) == 0) kill(child_, SIGKILL);
    waitpid(child_, &status, 0);
    ended_ = true;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // The exit status after WaitForEnd, -1 when a signal ended the program.
  int ExitStatus() const { return exit_status_; }

  // What the program wrote on the terminal (its standard error), once it
  // has ended.
  std::string TerminalText() {
    std::string text;
    terminal_.ReadAvailable(text);
    return text;
  }

  const termios& Before() const { return before_; }
  termios Now() const { return terminal_.Settings(); }
  const std::string& Output() const { return output_; }

 private:
  std::string ProcFile(const char* name) const {
    std::ifstream file("/proc/" + std::to_string(child_) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::string ProcFileLine(const char* name) const {
    const std::string text = ProcFile(name);
    return text.substr(0, text.find('\n'));
  }
  // Waits for what the kernel tells in /proc. The program gets there within
  // moments, so this gives the processor away rather than sleeping. False
  // if it does not hold in time.
  static bool SpinUntil(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    while (MillisecondsUntil(deadline) > 0) {
      if (holds()) return true;
      sched_yield();
    }
    return false;
  }

  [[noreturn]] void StartProgram(int out) {
    if (!terminal_.BecomeChildsTerminal()) _exit(127);
    dup2(out, 1);
    for (int fd : {out, out_, writes_}) close(fd);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("TESSARY_GRAPHICS");
    unsetenv("TESSARY_GRAPHICS_DUMP");
    unsetenv("BGIDIR");
    if (!picture_fifo_.empty()) {
      setenv("TESSARY_GRAPHICS", "memory", 1);
      setenv("TESSARY_GRAPHICS_DUMP", picture_fifo_.c_str(), 1);
    }
    setenv("TERM", "xterm", 1);
    execl(TESSARYD_PATH, "tessaryd", static_cast<char*>(nullptr));
    _exit(127);
  }

  std::string picture_fifo_;
  tessary::test_support::PseudoTerminal terminal_{kTerminalColumns, kTerminalRows};
  int out_ = -1, writes_ = -1;
  int exit_status_ = -1;
  std::size_t pipe_bytes_ = 0;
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
    ASSERT_TRUE(run.WaitForFullPipe()) << "the build never reached its hook";
    ASSERT_EQ(run.Now().c_lflag & ICANON, 0u) << "the terminal is not in key mode";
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
  ASSERT_TRUE(run.WaitForFullPipe()) << "the build never reached its hook";
  run.CloseOutput();
  EXPECT_EQ(run.WaitForEnd(), SIGPIPE);
  ExpectSameSettings(run.Before(), run.Now());
}

// The output piped on (into `head`, say) where there is no display: the
// terminal is standard input only, so graphics cannot start. One Graph
// Error line on the terminal, status 1, and the terminal as it was.
TEST(TessarydSignals, PipedOutputWithoutDisplayEndsWithGraphError) {
  HeldBuild run;
  EXPECT_EQ(run.WaitForEnd(), 0);
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_NE(run.Output().find("100% Complete"), std::string::npos) << "built first";
  EXPECT_EQ(run.Output().find("There are"), std::string::npos) << "no report";
  EXPECT_EQ(run.TerminalText(),
            "Graph Error: no graphics display found: no display can be reached (none is named), "
            "and standard output is not a terminal; run it in a terminal or on a desktop, or pick "
            "a driver with TESSARY_GRAPHICS=window|terminal|memory");
  ExpectSameSettings(run.Before(), run.Now());
}

// The program continued (SIGCONT) while it waits to write a progress line:
// the write goes on, and the run ends as if nothing had happened.
TEST(TessarydSignals, ContinuedWriteIsNotLost) {
  char folder[] = "/tmp/tessaryd-continued-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo_path = std::string(folder) + "/picture.ppm";
  ASSERT_EQ(mkfifo(fifo_path.c_str(), 0600), 0);
  // Open for writing too, so that the program's opening never waits.
  const int fifo = open(fifo_path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  {
    HeldBuild run(fifo_path);
    ASSERT_TRUE(run.WaitForFullPipe()) << "the build never reached its hook";
    ASSERT_TRUE(run.WaitUntilBlockedInWrite()) << "the program is not held up in its write";
    ASSERT_TRUE(run.ContinueAndWaitForDelivery()) << "SIGCONT was not taken";
    constexpr std::size_t kPictureBytes = sizeof "P6\n640 480\n255\n" - 1 + 640 * 480 * 3;
    ASSERT_TRUE(run.WaitForPicture(fifo, kPictureBytes)) << "no picture: " << run.Output();
    run.TypeEscape();
    EXPECT_EQ(run.WaitForEnd(), 0);
    EXPECT_EQ(run.ExitStatus(), 0) << run.Output();
    EXPECT_NE(run.Output().find("100% Complete\nThere are 482 quadcodes in the region.\n"),
              std::string::npos)
        << run.Output();
  }
  close(fifo);
  unlink(fifo_path.c_str());
  rmdir(folder);
}

}  // namespace
