// Runs the real tessaryd for the tests: with pipes, or on a pseudo-terminal.
#ifndef TESSARY_DOS_TESTS_CHILD_PROCESS_H_
#define TESSARY_DOS_TESTS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaryd_test {

// Environment changes for a child: a value sets, nullopt removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A DISPLAY that names no X server: a socket path that does not exist.
std::string NoServerDisplay();

// ASAN_OPTIONS for a run that tries a display: under LeakSanitizer the run
// would fail on what libdbus, loaded by SDL, keeps until exit, which is not
// this program's to free.
std::string AsanOptionsForDisplayRuns();

// In a child process: the environment changed, then tessaryd with the
// arguments; never returns.
[[noreturn]] void ExecTessaryd(const std::vector<std::string>& args, const EnvChanges& env);

struct Outcome {
  bool exited = false;    // false: ended by a signal
  int exit_status = -1;   // when exited
  int signal_number = 0;  // when not exited
  std::string out, err;
};

// Fills the outcome's end from a wait status.
void Decode(int status, Outcome& outcome);

// Runs tessaryd with the arguments, its standard input reading `input` and
// then end of file, its output collected. Killed after timeout_ms. With
// stdout_file its standard output goes to that file instead (out stays empty).
Outcome RunWithPipes(const std::vector<std::string>& args, const EnvChanges& env,
                     const std::string& input, int timeout_ms = 20000,
                     const std::string& stdout_file = "");

// tessaryd on a pseudo-terminal of columns x rows, as the user's terminal.
class TerminalRun {
 public:
  TerminalRun(int columns, int rows, const EnvChanges& env,
              const std::vector<std::string>& args = {});
  ~TerminalRun();

  // Waits until the output holds `text` (after what was already matched).
  bool WaitFor(const std::string& text, int timeout_ms = 20000);
  // Reads until no output comes for quiet_ms.
  void WaitQuiet(int quiet_ms = 300, int timeout_ms = 5000);
  void Type(const std::string& keys);
  void Signal(int signal_number);
  // Waits for the end of the child; false if it has not ended in time
  // (it is killed then).
  bool WaitForEnd(Outcome& outcome, int timeout_ms = 20000);

  const std::string& Output() const { return output_; }
  int SlaveFd() const { return slave_; }

 private:
  // Reads what is there within timeout_ms; false when nothing came.
  bool ReadSome(int timeout_ms);

  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  std::string output_;
  std::size_t matched_ = 0;
};

}  // namespace tessaryd_test

#endif  // TESSARY_DOS_TESTS_CHILD_PROCESS_H_
