// tessaryd as a job of an interactive shell on a pseudo-terminal: the job
// has a process group of its own in the terminal's session, with the
// terminal in its hands, so that Ctrl+Z stops it and the test can bring it
// back as `fg` does.
#ifndef TESSARY_DOS_TESTS_SHELL_JOB_H_
#define TESSARY_DOS_TESTS_SHELL_JOB_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace tessaryd_test {

class ShellJob {
 public:
  ShellJob(int columns, int rows, const EnvChanges& env, const std::vector<std::string>& args = {});
  ~ShellJob();
  ShellJob(const ShellJob&) = delete;
  ShellJob& operator=(const ShellJob&) = delete;

  // Waits until the output holds `text` after what was matched before.
  bool WaitFor(const std::string& text, int timeout_ms = 20000);
  // Reads until no output comes for quiet_ms.
  void WaitQuiet(int quiet_ms = 300, int timeout_ms = 5000);
  void Type(const std::string& keys);
  // Waits until the job has stopped and the shell has the terminal back.
  bool WaitForStop(int timeout_ms = 20000);
  // Gives the job the terminal and continues it.
  void Foreground();
  // Waits for the job's end; its status as the shell saw it.
  bool WaitForEnd(Outcome& outcome, int timeout_ms = 20000);

  termios Settings() const;
  const std::string& Output() const { return output_; }

 private:
  // Reads what the terminal has within timeout_ms; false when nothing came.
  bool ReadSome(int timeout_ms);
  // Waits for one report of the shell, reading the terminal meanwhile.
  char WaitForReport(int timeout_ms);

  int master_ = -1, slave_ = -1;
  int reports_ = -1, commands_ = -1;  // from and to the shell
  pid_t shell_ = -1;
  std::string output_;
  std::size_t matched_ = 0;
};

}  // namespace tessaryd_test

#endif  // TESSARY_DOS_TESTS_SHELL_JOB_H_
