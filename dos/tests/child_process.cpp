#include "child_process.h"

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

namespace tessaryd_test {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void Decode(int status, Outcome& outcome) {
  outcome.exited = WIFEXITED(status);
  if (outcome.exited) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal_number = WTERMSIG(status);
}

[[noreturn]] void ExecTessaryd(const std::vector<std::string>& args, const EnvChanges& env) {
  for (const auto& [name, value] : env) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(TESSARYD_PATH));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(TESSARYD_PATH, argv.data());
  _exit(127);
}

std::string NoServerDisplay() { return "/nonexistent/tessaryd-test/x11-socket:0"; }

std::string AsanOptionsForDisplayRuns() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string(asan ? asan : "") + ":detect_leaks=0";
}

Outcome RunWithPipes(const std::vector<std::string>& args, const EnvChanges& env,
                     const std::string& input, int timeout_ms, const std::string& stdout_file) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) std::abort();
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing of it may outlive the test
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!stdout_file.empty()) {
      int file = open(stdout_file.c_str(), O_WRONLY);
      if (file < 0 || dup2(file, 1) < 0) _exit(126);
      if (file > 2) close(file);
    }
    // With the test's own standard streams closed a pipe may be one of 0-2.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd > 2) close(fd);
    ExecTessaryd(args, env);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The input is small enough for the pipe; write it all and close.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  close(in[1]);
  Outcome outcome;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0 && MillisecondsLeft(deadline) > 0) {
    if (poll(fds, 2, MillisecondsLeft(deadline)) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_streams;
      } else {
        (k == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  if (open_streams > 0) kill(child, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(child, &status, 0);
  Decode(status, outcome);
  return outcome;
}

TerminalRun::TerminalRun(int columns, int rows, const EnvChanges& env,
                         const std::vector<std::string>& args) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
  child_ = fork();
  if (child_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing of it may outlive the test
    close(master_);
    if (login_tty(slave_) != 0) _exit(126);
    ExecTessaryd(args, env);
  }
}

TerminalRun::~TerminalRun() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
  close(slave_);
}

bool TerminalRun::ReadSome(int timeout_ms) {
  struct pollfd pfd = {master_, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool TerminalRun::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t at = output_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (MillisecondsLeft(deadline) == 0) return false;
    ReadSome(MillisecondsLeft(deadline));
  }
}

void TerminalRun::WaitQuiet(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (MillisecondsLeft(deadline) > 0 && ReadSome(quiet_ms)) {
  }
}

void TerminalRun::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

void TerminalRun::Signal(int signal_number) { kill(child_, signal_number); }

bool TerminalRun::WaitForEnd(Outcome& outcome, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    ReadSome(20);
    pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) break;
    if (MillisecondsLeft(deadline) == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
      child_ = -1;
      return false;
    }
  }
  child_ = -1;
  while (ReadSome(50)) {
  }
  Decode(status, outcome);
  outcome.out = output_;
  return true;
}

}  // namespace tessaryd_test
