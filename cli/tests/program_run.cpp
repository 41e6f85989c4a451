#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tessary {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCtrlC = '\x03';
constexpr int kExecFailedStatus = 127;
constexpr std::size_t kReadChunk = 65536;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// In the child: exec tessary; never returns.
[[noreturn]] void ExecTessary(const std::vector<std::string>& args) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing of it may outlive the test
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(TESSARY_PATH));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(TESSARY_PATH, argv.data());
  _exit(kExecFailedStatus);
}

void Decode(int status, ProgramResult& result) {
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
}

// Appends what fd holds to text; false at its end.
bool Drain(int fd, std::string& text) {
  char buffer[kReadChunk];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(got));
  return true;
}

void MoveTo(int fd, int target) {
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
    close(in[1]);
    close(out[0]);
    close(err[0]);
    MoveTo(in[0], STDIN_FILENO);
    MoveTo(out[1], STDOUT_FILENO);
    MoveTo(err[1], STDERR_FILENO);
    ExecTessary(args);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The input goes in from a thread of its own, so that a program that
  // writes much before it has read everything cannot block the test.
  std::thread feeder([fd = in[1], &input] {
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
  feeder.join();
  Decode(status, result);
  return result;
}

RunningTessary::RunningTessary(const std::vector<std::string>& args, StandardError standard_error)
    : standard_error_(standard_error) {
  if (standard_error == StandardError::kTerminal) {
    int terminal = -1;
    if (openpty(&err_fd_, &terminal, nullptr, nullptr, nullptr) != 0) std::abort();
    child_ = fork();
    if (child_ == 0) {
      close(err_fd_);
      if (login_tty(terminal) != 0) _exit(kExecFailedStatus);
      MoveTo(open("/dev/null", O_RDWR), STDOUT_FILENO);
      ExecTessary(args);
    }
    close(terminal);
    return;
  }
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  child_ = fork();
  if (child_ == 0) {
    close(out[0]);
    close(err[0]);
    MoveTo(open("/dev/null", O_RDONLY), STDIN_FILENO);
    MoveTo(out[1], STDOUT_FILENO);
    MoveTo(err[1], STDERR_FILENO);
    ExecTessary(args);
  }
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

RunningTessary::~RunningTessary() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  close(err_fd_);
}

void RunningTessary::ReadSome(int timeout_ms) {
  pollfd fds[2] = {{err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}};
  if (poll(fds, out_fd_ >= 0 ? 2 : 1, timeout_ms) <= 0) return;
  if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) Drain(err_fd_, result_.err);
  if (out_fd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) Drain(out_fd_, result_.out);
}

bool RunningTessary::WaitForError(const std::string& text, int deadline_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  while (result_.err.find(text) == std::string::npos) {
    if (MillisecondsLeft(deadline) == 0) return false;
    ReadSome(MillisecondsLeft(deadline));
  }
  return true;
}

void RunningTessary::Interrupt() {
  if (standard_error_ == StandardError::kTerminal) {
    if (write(err_fd_, &kCtrlC, 1) != 1) std::abort();
  } else {
    kill(child_, SIGINT);
  }
}

bool RunningTessary::WaitForEnd(ProgramResult& result, int deadline_ms) {
  constexpr int kPollMs = 20;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  int status = 0;
  while (waitpid(child_, &status, WNOHANG) != child_) {
    if (MillisecondsLeft(deadline) == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
      child_ = -1;
      return false;
    }
    ReadSome(kPollMs);
  }
  child_ = -1;
  Decode(status, result_);
  result = result_;
  return true;
}

}  // namespace tessary
