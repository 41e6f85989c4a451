// Waiting for child processes of a test with a deadline, woken by the
// kernel when the child ends (a pidfd) rather than by looking again.
#ifndef TESSARY_TESTING_PROCESS_WAIT_H_
#define TESSARY_TESTING_PROCESS_WAIT_H_

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace tessary_testing {

// Milliseconds from now to the deadline, 0 once it has passed.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

// A child process, reaped once. Its pidfd is readable once it has ended.
class ChildEnd {
 public:
  explicit ChildEnd(pid_t pid);
  ~ChildEnd();
  ChildEnd(const ChildEnd&) = delete;
  ChildEnd& operator=(const ChildEnd&) = delete;

  int PidFd() const { return pidfd_; }
  // The wait status once the child has ended (reaping it), else nullopt.
  std::optional<int> Ended();
  // Waits up to `timeout` for the end; the wait status, or nullopt.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);

 private:
  pid_t pid_;
  int pidfd_ = -1;
  std::optional<int> status_;
};

}  // namespace tessary_testing

#endif  // TESSARY_TESTING_PROCESS_WAIT_H_
