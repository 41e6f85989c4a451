// Runs the real tessaryd for the tests: with pipes, or on a pseudo-terminal.
#ifndef TESSARY_DOS_TESTS_CHILD_PROCESS_H_
#define TESSARY_DOS_TESTS_CHILD_PROCESS_H_

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "pseudo_terminal.h"

namespace tessary::test_support {

// How long a wait may take before it fails: generous, for a machine busy
// with other work; a wait that succeeds returns as soon as it can.
constexpr int kGenerousMs = 60000;

// Environment changes for a child: a value sets, nullopt removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A DISPLAY that names no X server: a socket path that does not exist.
std::string NoServerDisplay();

// In a child process: the environment changed, then tessaryd with the
// arguments, bound by file permissions as an ordinary user is, also when
// the test runs as the superuser; never returns.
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
                     const std::string& input, int timeout_ms = kGenerousMs,
                     const std::string& stdout_file = "");

// tessaryd on a pseudo-terminal of columns x rows, as the user's terminal.
// Every wait is woken by the program: by its output, the picture it shows,
// or its end; a deadline only bounds how long a wait that fails takes.
class TerminalRun {
 public:
  // With `pictures`, the graphics layer writes each picture it shows before
  // it waits for a key into a FIFO that WaitForPicture reads; a test that
  // asks for them must read every one.
  enum class Pictures { kNone, kThroughFifo };
  // With `kJobControl` the program runs as a job of a shell with job
  // control: in a process group of its own that has the terminal, in the
  // terminal's session, so that Ctrl+Z stops it; WaitForStop and Foreground
  // follow it as the shell's user would, and its end is the shell's.
  enum class Shell { kNone, kJobControl };

  TerminalRun(int columns, int rows, const EnvChanges& env,
              const std::vector<std::string>& args = {}, Pictures pictures = Pictures::kNone,
              Shell shell = Shell::kNone);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Waits until the output holds `text` (after what was already matched).
  bool WaitFor(const std::string& text, int timeout_ms = kGenerousMs);
  // Waits for the next picture; the output written before it has been read
  // when this returns. The picture as a binary PPM file, empty if none came.
  std::string WaitForPicture(int timeout_ms = kGenerousMs);
  void Type(const std::string& keys);
  void Signal(int signal_number);
  // Under a shell: waits until the program has stopped and the shell has
  // taken the terminal back; false if it did not stop in time. All the
  // program wrote before it stopped has been read when this returns.
  bool WaitForStop(int timeout_ms = kGenerousMs);
  // Under a shell: gives the stopped program the terminal and continues it.
  void Foreground();
  // Readable once the program has ended.
  int EndFd() const { return end_->PidFd(); }
  bool HasEnded() { return end_->Ended().has_value(); }
  // Waits for the end of the program and reads all it wrote; false if it
  // has not ended in time (it is killed then).
  bool WaitForEnd(Outcome& outcome, int timeout_ms = kGenerousMs);

  const std::string& Output() const { return output_; }
  // The terminal's settings before the program started, and now (once the
  // program has ended: as it left them).
  const termios& InitialSettings() const { return initial_settings_; }
  termios Settings() const;

 private:
  void OpenPictureFifo(EnvChanges& env);
  void StartShell(const std::vector<std::string>& args, const EnvChanges& env);
  void DiscardPictureBytes();

  PseudoTerminal terminal_;
  pid_t child_ = -1;
  pid_t job_ = -1;                    // the program, when a shell runs it
  int reports_ = -1, commands_ = -1;  // from and to the shell
  std::unique_ptr<tessary::test_support::ChildEnd> end_;
  termios initial_settings_{}, final_settings_{};
  std::string fifo_dir_;
  int fifo_ = -1;
  std::string output_;
  std::size_t matched_ = 0;
};

}  // namespace tessary::test_support

#endif  // TESSARY_DOS_TESTS_CHILD_PROCESS_H_
