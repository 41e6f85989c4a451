// Test support for runs of the real programs: a program started in a
// process of its own with a changed environment, its standard error kept,
// and its end waited for without polling.
#ifndef TESSARY_TESTING_PROGRAM_PROCESS_H_
#define TESSARY_TESTING_PROGRAM_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::test_support {

// One change of the program's environment: `value` set, or the variable
// removed when there is none.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

// Milliseconds from now to the deadline, 0 once it has passed.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

// A child process, reaped once. Its pidfd is readable once it has ended, so
// a wait for it is woken by the kernel rather than by looking again.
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

// Makes the calling child process die with the test that forked it, so
// that nothing it holds (the test's output, a display) outlives the test.
void DieWithParent();

// The program, started with the test's environment and the changes; killed
// if still running when this goes.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& path, const std::vector<EnvironmentChange>& environment);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  void Signal(int signal_number);
  // The exit status once the program has ended, without waiting; 128 + the
  // signal when a signal ended it.
  std::optional<int> Ended();
  // Waits at most `limit` for the end; the status as Ended() gives it.
  std::optional<int> WaitForEnd(std::chrono::milliseconds limit);
  // A file descriptor that turns readable when the program ends.
  int EndNotice() const { return end_ ? end_->PidFd() : -1; }
  // What the program wrote on standard error so far.
  const std::string& ErrorOutput();

 private:
  void ReadErrorOutput();

  pid_t pid_ = -1;
  std::unique_ptr<ChildEnd> end_;
  int error_pipe_ = -1;
  std::string error_output_;
};

}  // namespace tessary::test_support

#endif  // TESSARY_TESTING_PROGRAM_PROCESS_H_
