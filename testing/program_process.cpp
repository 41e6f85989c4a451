#include "program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tessary_testing {
namespace {

constexpr int kReadChunk = 4096;

void ApplyEnvironment(const std::vector<EnvironmentChange>& environment) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
  for (const EnvironmentChange& change : environment) {
    if (change.value)
      setenv(change.name.c_str(), change.value->c_str(), 1);
    else
      unsetenv(change.name.c_str());
  }
}

int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

void DieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

ProgramProcess::ProgramProcess(const std::string& path,
                               const std::vector<EnvironmentChange>& environment) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    DieWithParent();
    dup2(fds[1], STDERR_FILENO);
    ApplyEnvironment(environment);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  error_pipe_ = fds[0];
  fcntl(error_pipe_, F_SETFL, O_NONBLOCK);
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (error_pipe_ >= 0) close(error_pipe_);
}

void ProgramProcess::Signal(int signal_number) {
  if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

std::optional<int> ProgramProcess::Ended() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) Reap(status);
  return status_;
}

std::optional<int> ProgramProcess::WaitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Ended() && pidfd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watched[] = {{pidfd_, POLLIN, 0}, {error_pipe_, POLLIN, 0}};
    if (poll(watched, 2, static_cast<int>(left.count())) < 0) break;
    ReadErrorOutput();
  }
  return status_;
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

void ProgramProcess::Reap(int status) {
  status_ = StatusOf(status);
  ReadErrorOutput();
}

}  // namespace tessary_testing
