/*
 * Runs a program in a child process with its standard error on a pipe, and reports when and how it
 * ended. The ProgramProcess constructor forks and gives the child's pid to a ChildEnd, which holds
 * the pidfd and the one wait status reaped. WaitForEnd sleeps on both the pidfd and the pipe and
 * drains the pipe at each wake, so a program that writes much does not block on a full one.
 */
#include "program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tessary::test_support {
namespace {

constexpr int kReadChunk = 4096;

void ApplyEnvironment(const std::vector<EnvironmentChange>& environment) {
  for (const EnvironmentChange& change : environment) {
    if (change.value)
      setenv(change.name.c_str(), change.value->c_str(), 1);
    else
      unsetenv(change.name.c_str());
  }
}

// As a shell reports it: exit status 3 gives 3, an end by SIGKILL (9) gives 137.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  // The cast above cuts off fractions, so 0.6 ms left already counts as 0 and ends the wait loops.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Through syscall(): the C library's header for it lacks C++ linkage.
ChildEnd::ChildEnd(pid_t pid)
    : pid_(pid), pidfd_(pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1) {}

ChildEnd::~ChildEnd() {
  if (pidfd_ >= 0) close(pidfd_);
}

std::optional<int> ChildEnd::Ended() {
  // A status once reaped is kept and given again: a second waitpid would find no such child, or a
  // later one with the same pid.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_;
}

std::optional<int> ChildEnd::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // poll may return early, on a signal for one, so each turn looks again and waits only for what
  // is left.
  while (!Ended() && pidfd_ >= 0 && MillisecondsUntil(deadline) > 0) {
    pollfd ended{pidfd_, POLLIN, 0};
    poll(&ended, 1, MillisecondsUntil(deadline));
  }
  return status_;
}

void DieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

ProgramProcess::ProgramProcess(const std::string& path,
                               const std::vector<EnvironmentChange>& environment) {
  int fds[2];
  // The copy that dup2 makes on standard error does not inherit O_CLOEXEC, so the program keeps
  // that one and neither of the original ends.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent();
    dup2(fds[1], STDERR_FILENO);
    ApplyEnvironment(environment);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // _exit leaves alone the exit handlers and unwritten stdio buffers that the child copied from
    // the test.
    _exit(127);
  }
  close(fds[1]);
  error_pipe_ = fds[0];
  // ReadErrorOutput reads until nothing is left; on a blocking pipe it would hang while the
  // program runs.
  fcntl(error_pipe_, F_SETFL, O_NONBLOCK);
  end_ = std::make_unique<ChildEnd>(pid_);
}

ProgramProcess::~ProgramProcess() {
  if (end_ && !end_->Ended()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (error_pipe_ >= 0) close(error_pipe_);
}

void ProgramProcess::Signal(int signal_number) {
  if (end_ && !end_->Ended()) kill(pid_, signal_number);
}

std::optional<int> ProgramProcess::Ended() {
  if (!end_) return std::nullopt;
  const std::optional<int> status = end_->Ended();
  if (!status) return std::nullopt;
  // Output written just before the end may still be in the pipe.
  ReadErrorOutput();
  return StatusOf(*status);
}

std::optional<int> ProgramProcess::WaitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (end_ && !end_->Ended() && MillisecondsUntil(deadline) > 0) {
    pollfd watched[] = {{end_->PidFd(), POLLIN, 0}, {error_pipe_, POLLIN, 0}};
    if (poll(watched, 2, MillisecondsUntil(deadline)) < 0) break;
    ReadErrorOutput();
  }
  return Ended();
}

const std::string& ProgramProcess::ErrorOutput() {
  ReadErrorOutput();
  return error_output_;
}

void ProgramProcess::ReadErrorOutput() {
  char chunk[kReadChunk];
  ssize_t got = 0;
  while (error_pipe_ >= 0 && (got = read(error_pipe_, chunk, sizeof chunk)) > 0)
    error_output_.append(chunk, static_cast<size_t>(got));
}

}  // namespace tessary::test_support
