#include "child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tessary::test_support {
namespace {

using Clock = std::chrono::steady_clock;
using tessary::test_support::MillisecondsUntil;

constexpr const char* kFifoName = "picture.ppm";

// The size of a binary PPM file from its start ("P6\nW H\n255\n"), or 0
// while the header is not complete.
std::size_t PpmSize(const std::string& start) {
  int width = 0, height = 0, max_value = 0, header = 0;
  if (std::count(start.begin(), start.end(), '\n') < 3) return 0;
  if (std::sscanf(start.c_str(), "P6 %d %d %d%n", &width, &height, &max_value, &header) != 3)
    std::abort();
  return static_cast<std::size_t>(header) + 1 + static_cast<std::size_t>(width) * height * 3;
}

constexpr char kStopped = 'S', kForeground = 'F';

// The shell of a job-control run, in the child: starts the program as a job
// with the terminal, tells the test its process id and when it stops,
// takes the terminal back meanwhile and gives it again when told, and ends
// as the job ends. Never returns.
[[noreturn]] void RunShell(int reports, int commands, const std::vector<std::string>& args,
                           const EnvChanges& env) {
  signal(SIGTTOU, SIG_IGN);  // a shell moves the terminal between its jobs and itself
  const pid_t job = fork();
  if (job == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the shell
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    close(reports);
    close(commands);
    ExecTessaryd(args, env);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  if (write(reports, &job, sizeof job) != sizeof job) _exit(126);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (!WIFSTOPPED(status)) {
      if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
      _exit(126);
    }
    tcsetpgrp(STDIN_FILENO, getpgrp());
    char command = 0;
    if (write(reports, &kStopped, 1) != 1 || read(commands, &command, 1) != 1 ||
        command != kForeground)
      _exit(126);
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}

}  // namespace

void Decode(int status, Outcome& outcome) {
  outcome.exited = WIFEXITED(status);
  if (outcome.exited) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal_number = WTERMSIG(status);
}

[[noreturn]] void ExecTessaryd(const std::vector<std::string>& args, const EnvChanges& env) {
  // Run by the superuser, the program would write where its users cannot:
  // without this capability file permissions hold for it too. (An ordinary
  // user has no such capability to drop, and the call fails harmlessly.)
  prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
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
  while (open_streams > 0 && MillisecondsUntil(deadline) > 0) {
    if (poll(fds, 2, MillisecondsUntil(deadline)) <= 0) continue;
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
                         const std::vector<std::string>& args, Pictures pictures, Shell shell)
    : terminal_(columns, rows),
      // Taken before the program runs: it changes them as soon as it starts.
      initial_settings_(terminal_.Settings()) {
  EnvChanges child_env = env;
  if (pictures == Pictures::kThroughFifo) OpenPictureFifo(child_env);
  if (shell == Shell::kJobControl) {
    StartShell(args, child_env);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing of it may outlive the test
    if (!terminal_.BecomeChildsTerminal()) _exit(126);
    ExecTessaryd(args, child_env);
  }
  end_ = std::make_unique<tessary::test_support::ChildEnd>(child_);
}

void TerminalRun::StartShell(const std::vector<std::string>& args, const EnvChanges& env) {
  int to_test[2], to_shell[2];
  if (pipe(to_test) != 0 || pipe(to_shell) != 0) std::abort();
  child_ = fork();
  if (child_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(to_test[0]);
    close(to_shell[1]);
    if (!terminal_.BecomeChildsTerminal()) _exit(126);
    RunShell(to_test[1], to_shell[0], args, env);
  }
  close(to_test[1]);
  close(to_shell[0]);
  reports_ = to_test[0];
  commands_ = to_shell[1];
  end_ = std::make_unique<tessary::test_support::ChildEnd>(child_);
  if (read(reports_, &job_, sizeof job_) != sizeof job_) std::abort();
}

TerminalRun::~TerminalRun() {
  if (!HasEnded()) {
    kill(child_, SIGKILL);
    end_->WaitFor(std::chrono::milliseconds(kGenerousMs));
  }
  for (int fd : {fifo_, reports_, commands_})
    if (fd >= 0) close(fd);
  if (!fifo_dir_.empty()) {
    unlink((fifo_dir_ + "/" + kFifoName).c_str());
    rmdir(fifo_dir_.c_str());
  }
}

void TerminalRun::OpenPictureFifo(EnvChanges& env) {
  char dir[] = "/tmp/tessaryd-pictures-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  fifo_dir_ = dir;
  const std::string path = fifo_dir_ + "/" + kFifoName;
  if (mkfifo(path.c_str(), 0600) != 0) std::abort();
  // Open for writing too, so that the program's opening never waits and
  // its closing is no end of file here.
  fifo_ = open(path.c_str(), O_RDWR);
  if (fifo_ < 0) std::abort();
  env["TESSARY_GRAPHICS_DUMP"] = path;
}

bool TerminalRun::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t at = output_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (MillisecondsUntil(deadline) == 0) return false;
    terminal_.ReadSome(output_, MillisecondsUntil(deadline));
  }
}

std::string TerminalRun::WaitForPicture(int timeout_ms) {
  if (fifo_ < 0) return {};
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string picture;
  std::size_t expected = 0;  // known once the header has come
  while (expected == 0 || picture.size() < expected) {
    if (MillisecondsUntil(deadline) == 0) return {};
    struct pollfd fds[2] = {{terminal_.Controller(), POLLIN, 0}, {fifo_, POLLIN, 0}};
    if (poll(fds, 2, MillisecondsUntil(deadline)) <= 0) continue;
    if (fds[0].revents & POLLIN) terminal_.ReadSome(output_, 0);
    if (!(fds[1].revents & POLLIN)) continue;
    // Never past this picture: the next one may follow at once.
    char buffer[8192];
    const std::size_t wanted =
        expected == 0 ? 1 : std::min(sizeof buffer, expected - picture.size());
    ssize_t n = read(fifo_, buffer, wanted);
    if (n <= 0) return {};
    picture.append(buffer, static_cast<std::size_t>(n));
    if (expected == 0) expected = PpmSize(picture);
  }
  terminal_.ReadAvailable(output_);
  return picture;
}

void TerminalRun::DiscardPictureBytes() {
  char buffer[8192];
  if (read(fifo_, buffer, sizeof buffer) < 0) std::abort();
}

void TerminalRun::Type(const std::string& keys) { terminal_.Type(keys); }

void TerminalRun::Signal(int signal_number) { kill(job_ > 0 ? job_ : child_, signal_number); }

bool TerminalRun::WaitForStop(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (reports_ >= 0 && MillisecondsUntil(deadline) > 0) {
    struct pollfd fds[2] = {{terminal_.Controller(), POLLIN, 0}, {reports_, POLLIN, 0}};
    if (poll(fds, 2, MillisecondsUntil(deadline)) <= 0) continue;
    if (fds[0].revents & POLLIN) terminal_.ReadSome(output_, 0);
    char report = 0;
    if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
    if (read(reports_, &report, 1) != 1 || report != kStopped) return false;
    // All the program wrote came before it stopped; the same poll may have
    // found the report before that output.
    terminal_.ReadAvailable(output_);
    return true;
  }
  return false;
}

void TerminalRun::Foreground() {
  if (write(commands_, &kForeground, 1) != 1) std::abort();
}

bool TerminalRun::WaitForEnd(Outcome& outcome, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!HasEnded()) {
    if (MillisecondsUntil(deadline) == 0) {
      kill(child_, SIGKILL);
      end_->WaitFor(std::chrono::milliseconds(kGenerousMs));
      return false;
    }
    struct pollfd fds[3] = {
        {terminal_.Controller(), POLLIN, 0}, {EndFd(), POLLIN, 0}, {fifo_, POLLIN, 0}};
    if (poll(fds, fifo_ < 0 ? 2 : 3, MillisecondsUntil(deadline)) <= 0) continue;
    if (fds[0].revents & POLLIN) terminal_.ReadSome(output_, 0);
    // Pictures shown on the way out are not looked at, but must not hold
    // the program up.
    if (fifo_ >= 0 && (fds[2].revents & POLLIN)) DiscardPictureBytes();
  }
  // With the last other holder of the terminal closed, reading ends in an
  // error once everything the program wrote has been read.
  final_settings_ = terminal_.Settings();
  terminal_.CloseTerminal();
  while (MillisecondsUntil(deadline) > 0 &&
         terminal_.ReadSome(output_, MillisecondsUntil(deadline))) {
  }
  Decode(*end_->Ended(), outcome);
  outcome.out = output_;
  return true;
}

termios TerminalRun::Settings() const {
  return terminal_.Terminal() < 0 ? final_settings_ : terminal_.Settings();
}

}  // namespace tessary::test_support
