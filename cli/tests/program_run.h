// Runs the real tessary program for the tests: to its end with pipes, or
// step by step (waiting for what it writes, then interrupting it), with its
// standard error on pipes or on a pseudo-terminal.
#ifndef TESSARY_CLI_TESTS_PROGRAM_RUN_H_
#define TESSARY_CLI_TESTS_PROGRAM_RUN_H_

#include <sys/types.h>

#include <memory>
#include <string>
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

// A run that the test watches while it goes on. Standard input is empty;
// standard output is discarded on a terminal run.
class RunningTessary {
 public:
  enum class StandardError { kPipe, kTerminal };

  RunningTessary(const std::vector<std::string>& args, StandardError standard_error);
  ~RunningTessary();
  RunningTessary(const RunningTessary&) = delete;
  RunningTessary& operator=(const RunningTessary&) = delete;

  // Waits until standard error has shown `text`; false at the deadline.
  bool WaitForError(const std::string& text, int deadline_ms = kProgramDeadlineMs);
  // Ctrl+C: typed on the terminal, or SIGINT sent to the program.
  void Interrupt();
  // Waits for the end and reads all the program wrote; kills the program
  // and returns false at the deadline.
  bool WaitForEnd(ProgramResult& result, int deadline_ms = kProgramDeadlineMs);

 private:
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
