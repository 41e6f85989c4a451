// Runs the real tessary program for the tests: to its end with pipes, or
// step by step (waiting for what it writes, then interrupting it), with its
// standard error on pipes or on a pseudo-terminal.
#ifndef TESSARY_CLI_TESTS_PROGRAM_RUN_H_
#define TESSARY_CLI_TESTS_PROGRAM_RUN_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program_process.h"
#include "pseudo_terminal.h"

namespace tessary {

struct ProgramResult {
  bool exited = false;   // false: ended by a signal, or killed at the deadline
  int exit_status = -1;  // when exited
  std::string out, err;  // on a terminal everything is in err
};

inline constexpr int kProgramDeadlineMs = 120000;

// Runs tessary with `args`, standard input reading `input`, to its end.
ProgramResult RunTessary(const std::vector<std::string>& args, const std::string& input = "",
                         int deadline_ms = kProgramDeadlineMs);

// How a watched run on pipes is set up: its standard input and output,
// unless the test gives descriptors of its own, and the limits and ignored
// signals it starts with.
struct RunSetup {
  int standard_input = -1;                          // -1: /dev/null
  int standard_output = -1;                         // -1: a pipe that the run reads
  std::vector<std::pair<int, rlim_t>> limits = {};  // setrlimit(resource, value)
  std::vector<int> ignored_signals = {};            // ignored from the start, as exec keeps them
};

// A run that the test watches while it goes on. Standard input is empty
// unless the setup gives one; standard output is discarded on a terminal run.
class RunningTessary {
 public:
  enum class StandardError { kPipe, kTerminal };

  RunningTessary(const std::vector<std::string>& args, StandardError standard_error);
  // Standard error on a pipe.
  RunningTessary(const std::vector<std::string>& args, const RunSetup& setup);
  ~RunningTessary();
  RunningTessary(const RunningTessary&) = delete;
  RunningTessary& operator=(const RunningTessary&) = delete;

  pid_t Pid() const { return child_; }

  // Waits until standard error has shown `text`; false at the deadline.
  bool WaitForError(const std::string& text, int deadline_ms = kProgramDeadlineMs);
  // Waits until `reached` holds, looking again whenever the program writes
  // and at least every millisecond; false when the program ended first or
  // at the deadline.
  bool WaitUntil(const std::function<bool()>& reached, int deadline_ms = kProgramDeadlineMs);
  // Ctrl+C: typed on the terminal, or SIGINT sent to the program.
  void Interrupt();
  // Waits for the end and reads all the program wrote; kills the program
  // and returns false at the deadline.
  bool WaitForEnd(ProgramResult& result, int deadline_ms = kProgramDeadlineMs);

 private:
  void StartOnPipes(const std::vector<std::string>& args, const RunSetup& setup);
  // Waits up to timeout_ms for output or the program's end, and reads what
  // standard error and output hold.
  void ReadSome(int timeout_ms);

  pid_t child_ = -1;
  std::unique_ptr<tessary::test_support::ChildEnd> end_;
  std::unique_ptr<tessary::test_support::PseudoTerminal> terminal_;  // on a terminal run
  int err_fd_ = -1;  // a pipe or the terminal's controlling side
  int out_fd_ = -1;  // a pipe, or -1 on a terminal run
  ProgramResult result_;
};

}  // namespace tessary

#endif  // TESSARY_CLI_TESTS_PROGRAM_RUN_H_
