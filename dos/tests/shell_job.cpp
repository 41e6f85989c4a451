/*
 * Forks a small shell onto a new pseudo-terminal, which in turn forks tessaryd into a process
 * group of its own. Two pipes join test and shell: one-byte reports of a stop or the end come
 * back, and the command to continue goes out. Waiting for a report also drains the master side
 * into output_, so that the program does not block on a full terminal buffer. Foreground belongs
 * after a successful WaitForStop, since the shell reads a command only then.
 */
#include "shell_job.h"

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

constexpr char kStopped = 'S', kEnded = 'E', kForeground = 'F';

// Never negative, because poll takes a negative timeout as no limit.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The shell, in the child: runs the job and tells the test when it stops
// or ends; continues it when told. Never returns.
[[noreturn]] void RunShell(int reports, int commands, const std::vector<std::string>& args,
                           const EnvChanges& env) {
  signal(SIGTTOU, SIG_IGN);  // a shell takes the terminal back from its jobs
  const pid_t job = fork();
  if (job == 0) {
    // Job and shell both set the group and hand over the terminal, so it is done whichever runs
    // first. SIGTTOU is still ignored here, as tcsetpgrp from a background group would otherwise
    // stop the caller; the default returns before exec, which keeps ignored signals ignored.
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    close(reports);
    close(commands);
    ExecTessaryd(args, env);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (WIFSTOPPED(status)) {
      // The terminal is taken back before the report goes out, so WaitForStop returns with that
      // already done.
      tcsetpgrp(STDIN_FILENO, getpgrp());
      if (write(reports, &kStopped, 1) != 1) _exit(126);
      char command = 0;
      if (read(commands, &command, 1) != 1 || command != kForeground) _exit(126);
      // Terminal first, then SIGCONT to the whole group: a job continued in the background would
      // stop again on reading the terminal.
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
      continue;
    }
    if (write(reports, &kEnded, 1) != 1) _exit(126);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // The shell dies of the job's own signal, so that WaitForEnd decodes the status the job had.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    _exit(126);
  }
}

}  // namespace

ShellJob::ShellJob(int columns, int rows, const EnvChanges& env,
                   const std::vector<std::string>& args) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int to_test[2], to_shell[2];
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 || pipe(to_test) != 0 ||
      pipe(to_shell) != 0)
    std::abort();
  shell_ = fork();
  if (shell_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing of it may outlive the test
    close(master_);
    close(to_test[0]);
    close(to_shell[1]);
    if (login_tty(slave_) != 0) _exit(126);
    RunShell(to_test[1], to_shell[0], args, env);
  }
  close(to_test[1]);
  close(to_shell[0]);
  reports_ = to_test[0];
  commands_ = to_shell[1];
}

ShellJob::~ShellJob() {
  if (shell_ > 0) {
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  for (int fd : {master_, slave_, reports_, commands_}) close(fd);
}

bool ShellJob::ReadSome(int timeout_ms) {
  struct pollfd pfd = {master_, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool ShellJob::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // With output "abab", two waits for "ab" match at 0 and 2 and leave matched_ at 2, then 4.
    std::size_t at = output_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (MillisecondsLeft(deadline) == 0) return false;
    ReadSome(MillisecondsLeft(deadline));
  }
}

void ShellJob::WaitQuiet(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (MillisecondsLeft(deadline) > 0 && ReadSome(quiet_ms)) {
  }
}

void ShellJob::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

char ShellJob::WaitForReport(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (MillisecondsLeft(deadline) > 0) {
    struct pollfd fds[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, 2, MillisecondsLeft(deadline)) <= 0) continue;
    if (fds[1].revents & POLLIN) ReadSome(0);
    char report = 0;
    if ((fds[0].revents & (POLLIN | POLLHUP)) && read(reports_, &report, 1) == 1) return report;
  }
  return 0;
}

bool ShellJob::WaitForStop(int timeout_ms) { return WaitForReport(timeout_ms) == kStopped; }

void ShellJob::Foreground() {
  if (write(commands_, &kForeground, 1) != 1) std::abort();
}

bool ShellJob::WaitForEnd(Outcome& outcome, int timeout_ms) {
  if (WaitForReport(timeout_ms) != kEnded) return false;
  int status = 0;
  waitpid(shell_, &status, 0);
  // The pid is reaped and may be reused, so the destructor must not signal it.
  shell_ = -1;
  // The last output may still sit in the terminal; 50 ms without any counts as its end.
  while (ReadSome(50)) {
  }
  Decode(status, outcome);
  outcome.out = output_;
  return true;
}

// Works after the job has ended too, since the test keeps slave_ open.
termios ShellJob::Settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace tessaryd_test
