/*
 * Starts the tessary executable in a child process with its standard streams redirected, and
 * gathers what it writes and how it ended. One path is a single call that feeds the input, polls
 * both output pipes until they end and reaps the child. The other is an object whose waiting
 * methods share one growing result: each of them pumps output through ReadSome while it waits, so
 * the program does not stall on a full pipe between checks. Waits turn their timeout into a fixed
 * point in time first, so repeated polls do not extend it.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace tessary {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCtrlC = '\x03';
constexpr int kExecFailedStatus = 127;
constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 24;
constexpr std::size_t kReadChunk = 65536;
constexpr int kLookAgainMs = 1;

int MillisecondsLeft(Clock::time_point deadline) {
  return tessary::test_support::MillisecondsUntil(deadline);
}

// In the child: exec tessary; never returns.
[[noreturn]] void ExecTessary(const std::vector<std::string>& args) {
  tessary::test_support::DieWithParent();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(TESSARY_PATH));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(TESSARY_PATH, argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from the
  // test process, and the parent sees 127 as the exit status.
  _exit(kExecFailedStatus);
}

// After a signal the status keeps its earlier value, -1 in a fresh result.
void Decode(int status, ProgramResult& result) {
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
}

// Appends what fd holds to text; false at its end.
bool Drain(int fd, std::string& text) {
  char buffer[kReadChunk];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  // A failed read counts as the end too: on Linux a pseudo-terminal's controlling side gives EIO,
  // not 0, once the other side is closed.
  if (got <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// Once the program has ended nothing else writes to fd: reads all it still
// holds, up to the deadline.
void ReadToTheEnd(int fd, std::string& text, Clock::time_point deadline) {
  // A negative fd, as for standard output on a terminal run, reads nothing.
  while (fd >= 0 && MillisecondsLeft(deadline) > 0) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, MillisecondsLeft(deadline)) <= 0 || !Drain(fd, text)) return;
  }
}

void MoveTo(int fd, int target) {
  // If fd already is the target, dup2 would change nothing and the close would then shut the
  // stream just set up.
  if (fd != target) {
    dup2(fd, target);
    close(fd);
  }
}

}  // namespace

ProgramResult RunTessary(const std::vector<std::string>& args, const std::string& input,
                         int deadline_ms) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    // If the child kept this writing end, its own standard input would never reach its end.
    close(in[1]);
    close(out[0]);
    close(err[0]);
    MoveTo(in[0], STDIN_FILENO);
    MoveTo(out[1], STDOUT_FILENO);
    MoveTo(err[1], STDERR_FILENO);
    ExecTessary(args);
  }
  close(in[0]);
  // The parent must drop its writing ends, or the reads below would never see the end of the
  // output.
  close(out[1]);
  close(err[1]);
  // The input goes in from a thread of its own, so that a program that
  // writes much before it has read everything cannot block the test.
  std::thread feeder([fd = in[1], &input] {
    // Makes a write to a program that has stopped reading fail with EPIPE, which ends the loop,
    // instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < input.size()) {
      const ssize_t done = write(fd, input.data() + written, input.size() - written);
      if (done <= 0) break;
      written += static_cast<std::size_t>(done);
    }
    close(fd);
  });
  ProgramResult result;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0 && MillisecondsLeft(deadline) > 0) {
    if (poll(fds, 2, MillisecondsLeft(deadline)) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP)) == 0) continue;
      if (!Drain(fds[k].fd, k == 0 ? result.out : result.err)) {
        close(fds[k].fd);
        // poll skips negative descriptors, so the stream that is still open can be waited for
        // alone.
        fds[k].fd = -1;
        --open_streams;
      }
    }
  }
  if (open_streams > 0) kill(child, SIGKILL);
  for (const pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Joined only after the child is reaped: its death closes the reading end, which releases a
  // feeder blocked on a full pipe.
  feeder.join();
  Decode(status, result);
  return result;
}

RunningTessary::RunningTessary(const std::vector<std::string>& args, StandardError standard_error) {
  if (standard_error == StandardError::kPipe) {
    StartOnPipes(args, RunSetup{});
    return;
  }
  terminal_ =
      std::make_unique<tessary::test_support::PseudoTerminal>(kTerminalColumns, kTerminalRows);
  child_ = fork();
  if (child_ == 0) {
    if (!terminal_->BecomeChildsTerminal()) _exit(kExecFailedStatus);
    MoveTo(open("/dev/null", O_RDWR), STDOUT_FILENO);
    ExecTessary(args);
  }
  terminal_->CloseTerminal();
  err_fd_ = terminal_->Controller();
  end_ = std::make_unique<tessary::test_support::ChildEnd>(child_);
}

RunningTessary::RunningTessary(const std::vector<std::string>& args, const RunSetup& setup) {
  StartOnPipes(args, setup);
}

void RunningTessary::StartOnPipes(const std::vector<std::string>& args, const RunSetup& setup) {
  // Stays -1 when the setup gives its own standard output; the closes below and out_fd_ rely on
  // that.
  int out[2] = {-1, -1};
  int err[2];
  if ((setup.standard_output < 0 && pipe(out) != 0) || pipe(err) != 0) std::abort();
  child_ = fork();
  if (child_ == 0) {
    if (out[0] >= 0) close(out[0]);
    close(err[0]);
    // MoveTo closes its source, so a duplicate is moved; the same given descriptor can then still
    // serve as standard output.
    MoveTo(setup.standard_input >= 0 ? dup(setup.standard_input) : open("/dev/null", O_RDONLY),
           STDIN_FILENO);
    MoveTo(setup.standard_output >= 0 ? dup(setup.standard_output) : out[1], STDOUT_FILENO);
    MoveTo(err[1], STDERR_FILENO);
    for (const auto& [resource, value] : setup.limits) {
      // Soft and hard limit are both set, so an unprivileged program cannot raise it again.
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) _exit(kExecFailedStatus);
    }
    for (const int signal_number : setup.ignored_signals) signal(signal_number, SIG_IGN);
    ExecTessary(args);
  }
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  end_ = std::make_unique<tessary::test_support::ChildEnd>(child_);
}

RunningTessary::~RunningTessary() {
  // The check for a positive pid matters: kill with -1 would signal every process it may reach.
  if (child_ > 0 && !end_->Ended()) {
    kill(child_, SIGKILL);
    end_->WaitFor(std::chrono::milliseconds(kProgramDeadlineMs));
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (!terminal_) close(err_fd_);  // the terminal closes its own side
}

void RunningTessary::ReadSome(int timeout_ms) {
  // The first entry only wakes the poll when the program ends. Standard output comes last, so that
  // a count of 2 leaves it out.
  pollfd fds[3] = {{end_->PidFd(), POLLIN, 0}, {err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
  if (poll(fds, out_fd_ >= 0 ? 3 : 2, timeout_ms) <= 0) return;
  if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) Drain(err_fd_, result_.err);
  if (out_fd_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP)) != 0) Drain(out_fd_, result_.out);
}

bool RunningTessary::WaitForError(const std::string& text, int deadline_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  while (result_.err.find(text) == std::string::npos) {
    if (end_->Ended()) {
      // It writes no more: what it wrote is all there is to look at.
      ReadToTheEnd(err_fd_, result_.err, deadline);
      return result_.err.find(text) != std::string::npos;
    }
    if (MillisecondsLeft(deadline) == 0) return false;
    ReadSome(MillisecondsLeft(deadline));
  }
  return true;
}

bool RunningTessary::WaitUntil(const std::function<bool()>& reached, int deadline_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!reached()) {
    if (end_->Ended() || MillisecondsLeft(deadline) == 0) return false;
    // The condition may depend on something other than output, so the wait is cut short: with 300
    // ms left it lasts at most 1 ms.
    ReadSome(std::min(kLookAgainMs, MillisecondsLeft(deadline)));
  }
  return true;
}

void RunningTessary::Interrupt() {
  if (terminal_) {
    // The length is given because a single char has no terminating null.
    terminal_->Type(std::string_view(&kCtrlC, 1));
  } else {
    kill(child_, SIGINT);
  }
}

bool RunningTessary::WaitForEnd(ProgramResult& result, int deadline_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!end_->Ended()) {
    if (MillisecondsLeft(deadline) == 0) {
      kill(child_, SIGKILL);
      // Gives the kill its own time to take effect, so a call with 1000 ms can last about 2000.
      // The caller's result is left untouched.
      end_->WaitFor(std::chrono::milliseconds(deadline_ms));
      return false;
    }
    ReadSome(MillisecondsLeft(deadline));  // woken by output or by the end
  }
  // The end can be noticed while the pipes still hold output, so the rest is read before the
  // result is copied.
  ReadToTheEnd(err_fd_, result_.err, deadline);
  ReadToTheEnd(out_fd_, result_.out, deadline);
  Decode(*end_->Ended(), result_);
  result = result_;
  return true;
}

}  // namespace tessary
