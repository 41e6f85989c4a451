/*
 * Waits for a child process with a time limit by sleeping in poll() on its pidfd and collecting
 * its status with waitpid().
 */
#include "process_wait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessary_testing {

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Through syscall(): the C library's header for it lacks C++ linkage.
ChildEnd::ChildEnd(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

ChildEnd::~ChildEnd() {
  if (pidfd_ >= 0) close(pidfd_);
}

std::optional<int> ChildEnd::Ended() {
  // A successful waitpid reaps the child, so its raw wait status is kept and the pid is not asked
  // about again.
  if (status_) return status_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_;
}

std::optional<int> ChildEnd::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Ended()) {
    if (MillisecondsUntil(deadline) == 0) return std::nullopt;
    pollfd ended{pidfd_, POLLIN, 0};
    // The result is ignored because Ended decides. With a negative pidfd_, poll just sleeps out
    // the time.
    poll(&ended, 1, MillisecondsUntil(deadline));
  }
  return status_;
}

}  // namespace tessary_testing
