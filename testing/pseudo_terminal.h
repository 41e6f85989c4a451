// Test support for programs that run on a terminal: a pseudo-terminal that
// stands in for the user's. The test keeps the controlling side, types into
// it and reads what the program writes; the program's side becomes a child
// process's controlling terminal, or is handed to code under test as is.
#ifndef TESSARY_TESTING_PSEUDO_TERMINAL_H_
#define TESSARY_TESTING_PSEUDO_TERMINAL_H_

#include <termios.h>

#include <string>
#include <string_view>

namespace tessary::test_support {

class PseudoTerminal {
 public:
  // A terminal of columns x rows characters; aborts when the system has
  // none to give, since no terminal test can go on without one.
  PseudoTerminal(int columns, int rows);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The test's side.
  int Controller() const { return controller_; }
  // The program's side; -1 once closed here.
  int Terminal() const { return terminal_; }

  // In a child process after fork: drops the test's side and makes the
  // terminal the child's controlling terminal in a session of its own and
  // its standard input, output and error. False when that fails.
  bool BecomeChildsTerminal();
  // Closes the test's copy of the program's side, so that the terminal
  // hangs up once the program has ended.
  void CloseTerminal();

  // The terminal's settings now, as a program on it would see them.
  termios Settings() const;
  // Types the bytes as a user would; aborts on a short write.
  void Type(std::string_view bytes);
  // Appends to `into` what the program writes within timeout_ms; false
  // when nothing came (or the terminal has hung up).
  bool ReadSome(std::string& into, int timeout_ms);
  // Appends to `into` all that the program has written so far, without
  // waiting for more.
  void ReadAvailable(std::string& into);

 private:
  int controller_ = -1;
  int terminal_ = -1;
};

}  // namespace tessary::test_support

#endif  // TESSARY_TESTING_PSEUDO_TERMINAL_H_
